/*
 * Turns the drag events of one widget into enter, over, leave and drop steps with optional
 * handlers, and lets marked widgets leave such events to their parents. DragEnter keeps the data
 * when it offers one of the target's formats; DragOver and Drop act only while data is kept, and
 * DragLeave or Drop lets it go. The effect starts from the modifier keys, goes through the handler
 * and reaches the event by Answer. Passing drops on is separate from this: a property marks the
 * widget, and one filter on the application looks for it.
 */
#include "ZyDropTarget.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace zy {

namespace {

bool HasLocalFiles(const QMimeData *data) {
  if (!data->hasUrls())
    return false;
  const QList<QUrl> urls = data->urls();
  // One local file is enough; GetDroppedFileNames later leaves out the other URLs.
  return std::any_of(urls.begin(), urls.end(), [](const QUrl &u) { return u.isLocalFile(); });
}

// The answer a drag event gets: effects the source does not allow count as
// none, as the platform masks them.
void Answer(QDropEvent *event, Qt::DropAction effect) {
  if (effect != Qt::IgnoreAction && (event->possibleActions() & effect)) {
    event->setDropAction(effect);
    event->accept();
  } else {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
  }
}

const char kPassDrops[] = "zyPassDropsToParent";

// Ignores the drag events of widgets inside one that passes drops on.
class TDropPassFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
      break;
    default:
      return false;
    }
    if (!watched->isWidgetType())
      return false;
    // Starting at the widget itself and going up lets a mark on a container cover everything
    // inside it. The walk ends at the window, after checking it, so a mark on a dialog's owner
    // does not affect the dialog.
    for (auto *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
      if (PassesDropsToParent(w)) {
        // Returning true keeps the event from the widget's own handlers, and ignoring it lets Qt
        // offer the drag to the parent widget.
        event->ignore();
        return true;
      }
      if (w->isWindow())
        break;
    }
    return false;
  }
};

} // namespace

bool DataOffers(const QMimeData *data, const QString &format) {
  if (!data)
    return false;
  if (format == kDropFormatFiles)
    return HasLocalFiles(data);
  // Dragged files may carry their names as text too; such data counts as files only, so a target
  // for text does not take them.
  if (format == kDropFormatText)
    return data->hasText() && !HasLocalFiles(data);
  return data->hasFormat(format);
}

// Without Ctrl the effect is a move, even with Shift held; Ctrl alone copies, and Ctrl with Shift
// links.
Qt::DropAction DropEffectOf(Qt::KeyboardModifiers keyState) {
  if (!(keyState & Qt::ControlModifier))
    return Qt::MoveAction;
  return (keyState & Qt::ShiftModifier) ? Qt::LinkAction : Qt::CopyAction;
}

QStringList GetDroppedFileNames(const QMimeData *data) {
  QStringList names;
  if (!data || !data->hasUrls())
    return names;
  for (const QUrl &url : data->urls())
    if (url.isLocalFile())
      names << url.toLocalFile();
  return names;
}

// On false, text keeps the value the caller gave it.
bool GetDroppedText(const QMimeData *data, QString &text) {
  if (!DataOffers(data, kDropFormatText))
    return false;
  text = data->text();
  return true;
}

TDropTarget::TDropTarget(QWidget *window, const QStringList &formats)
    : QObject(window), window_(window), formats_(formats) {
  window->setAcceptDrops(true);
  window->installEventFilter(this);
}

TDropTarget::~TDropTarget() {
  if (window_)
    window_->removeEventFilter(this);
}

Qt::DropAction TDropTarget::DragEnter(const QMimeData *data, Qt::KeyboardModifiers keyState,
                                      const QPoint &point) {
  // Forgets the data of an earlier drag, so one without a matching format cannot act on it.
  data_ = nullptr;
  Qt::DropAction effect = Qt::IgnoreAction;
  for (const QString &format : formats_)
    if (DataOffers(data, format)) {
      // Only the pointer is kept. DragOver is given no data and depends on it to know whether this
      // drag is of interest.
      data_ = const_cast<QMimeData *>(data);
      break;
    }
  if (data_) {
    effect = DropEffectOf(keyState);
    if (OnDragEnter)
      OnDragEnter(data_, keyState, effect, point);
  }
  return effect;
}

Qt::DropAction TDropTarget::DragOver(Qt::KeyboardModifiers keyState, const QPoint &point) {
  if (!data_)
    return Qt::IgnoreAction;
  Qt::DropAction effect = DropEffectOf(keyState);
  if (OnDragOver)
    OnDragOver(data_, keyState, effect, point);
  return effect;
}

void TDropTarget::DragLeave() {
  data_ = nullptr;
}

Qt::DropAction TDropTarget::Drop(const QMimeData *data, Qt::KeyboardModifiers keyState,
                                 const QPoint &point) {
  Q_UNUSED(data); // the data kept at the enter is the one handed on
  Qt::DropAction effect = Qt::IgnoreAction;
  // Without an enter that matched a format, the drop calls no handler and answers IgnoreAction.
  if (const QMimeData *kept = data_) {
    effect = DropEffectOf(keyState);
    if (OnDrop)
      OnDrop(kept, keyState, effect, point);
  }
  data_ = nullptr;
  return effect;
}

bool TDropTarget::eventFilter(QObject *watched, QEvent *event) {
  if (watched != window_)
    return false;
  switch (event->type()) {
  case QEvent::DragEnter: {
    auto *e = static_cast<QDragEnterEvent *>(event);
    const Qt::DropAction effect = DragEnter(e->mimeData(), e->modifiers(), e->position().toPoint());
    Answer(e, effect);
    // Keep receiving moves while the data is ours, even when the handler
    // refused this spot: the next move may allow it.
    if (data_)
      e->accept();
    // Drag events end here and do not reach the window's own handlers.
    return true;
  }
  case QEvent::DragMove: {
    auto *e = static_cast<QDragMoveEvent *>(event);
    Answer(e, DragOver(e->modifiers(), e->position().toPoint()));
    return true;
  }
  case QEvent::DragLeave:
    DragLeave();
    return true;
  case QEvent::Drop: {
    auto *e = static_cast<QDropEvent *>(event);
    Answer(e, Drop(e->mimeData(), e->modifiers(), e->position().toPoint()));
    return true;
  }
  default:
    return false;
  }
}

void SetPassDropsToParent(QWidget *widget, bool on) {
  // One filter on the application sees each drag event before the filters
  // and handlers of its widget, whenever these were installed.
  static QPointer<TDropPassFilter> filter;
  // The filter is made at the first request to pass drops on and belongs to the application.
  // Switching a widget off only clears its property; the filter stays for the others. Before the
  // application exists only the property is set, and a later call that switches a widget on
  // installs the filter.
  if (on && !filter && QCoreApplication::instance()) {
    filter = new TDropPassFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
  }
  widget->setProperty(kPassDrops, on);
}

bool PassesDropsToParent(const QWidget *widget) {
  return widget->property(kPassDrops).toBool();
}

} // namespace zy
