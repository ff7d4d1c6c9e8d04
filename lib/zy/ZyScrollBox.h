#pragma once

// A scroll box that scrolls from the keyboard and reports scrolling.

#include <QScrollArea>

namespace zy {

class TZyScrollBox : public QScrollArea {
  Q_OBJECT
public:
  explicit TZyScrollBox(QWidget *parent = nullptr);

signals:
  // A scroll bar action (QAbstractSlider::SliderAction) and the position it
  // leads to.
  void OnHScroll(zy::TZyScrollBox *sender, int action, int position);
  void OnVScroll(zy::TZyScrollBox *sender, int action, int position);

protected:
  // Arrows move by the scroll bar's step, Ctrl+arrows and Page Up/Down by a
  // third of the scrolled extent; Home and End go to the left and right edge,
  // with Ctrl to the top and bottom.
  void keyPressEvent(QKeyEvent *event) override;
};

} // namespace zy
