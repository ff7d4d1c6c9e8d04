#pragma once

// Accepting files and text dragged from other programs. A window creates a
// TDropTarget with the formats it takes; the target answers the drag with
// the effect the held keys ask for and hands the data to the window's
// handlers, which may lower that effect.
//
// Formats are MIME types. kDropFormatFiles stands for a list of local files,
// kDropFormatText for text. File managers put text beside every file list,
// so data that carries local files never counts as text.

#include <QMimeData>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace zy {

inline const QString kDropFormatText = QStringLiteral("text/plain");
inline const QString kDropFormatFiles = QStringLiteral("text/uri-list");

// Whether the data offers the format, with files taking precedence over text.
bool DataOffers(const QMimeData *data, const QString &format);

// No Ctrl: move; Ctrl with Shift: link; Ctrl alone: copy.
Qt::DropAction DropEffectOf(Qt::KeyboardModifiers keyState);

// The local files of the data, in the order of the drag; empty when it
// carries none.
QStringList GetDroppedFileNames(const QMimeData *data);

// Sets text to the data's text and answers true; leaves it as the caller set
// it and answers false when the data offers no text.
bool GetDroppedText(const QMimeData *data, QString &text);

// data, key state, the effect to answer (in and out), the point in the window.
using TZyDropEvent = std::function<void(const QMimeData *data, Qt::KeyboardModifiers keyState,
                                        Qt::DropAction &effect, const QPoint &point)>;

class TDropTarget : public QObject {
  Q_OBJECT
public:
  // Registers with the window (accepting drops) until destroyed.
  TDropTarget(QWidget *window, const QStringList &formats);
  ~TDropTarget() override;

  const QStringList &Formats() const { return formats_; }
  // The data of the drag in progress; nullptr outside a drag.
  const QMimeData *DataObject() const { return data_; }

  TZyDropEvent OnDragEnter;
  TZyDropEvent OnDragOver;
  TZyDropEvent OnDrop;

  // The drag steps; each answers the effect, IgnoreAction for none.
  Qt::DropAction DragEnter(const QMimeData *data, Qt::KeyboardModifiers keyState,
                           const QPoint &point);
  Qt::DropAction DragOver(Qt::KeyboardModifiers keyState, const QPoint &point);
  void DragLeave();
  Qt::DropAction Drop(const QMimeData *data, Qt::KeyboardModifiers keyState, const QPoint &point);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPointer<QWidget> window_;
  QStringList formats_;
  QPointer<QMimeData> data_;
};

// Makes a widget that shows content inside a drop target's window hand every
// drag and drop over it on to its parent, as if it took none: so do all
// widgets inside it, also those made later (a web view makes and remakes its
// own). Their drag events are ignored before any handler of theirs sees
// them, whatever drops they accept, and Qt passes an ignored one on up. Off
// leaves them their own handling.
void SetPassDropsToParent(QWidget *widget, bool on = true);
bool PassesDropsToParent(const QWidget *widget);

} // namespace zy
