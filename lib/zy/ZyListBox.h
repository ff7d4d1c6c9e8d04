#pragma once

// A list box whose horizontal scroll range follows the widest row it has
// held: the range grows with wider rows and never shrinks.

#include <QListWidget>

namespace zy {

class TZyListBox : public QListWidget {
  Q_OBJECT
public:
  explicit TZyListBox(QWidget *parent = nullptr);

  // The widest row so far in pixels (its text followed by "X"), capped at
  // 65535.
  quint16 MaxExtent() const { return maxExtent_; }

protected:
  void rowsInserted(const QModelIndex &parent, int start, int end) override;
  void updateGeometries() override;

private:
  quint16 maxExtent_ = 0;
};

} // namespace zy
