#include "QVActionLink.h"

TActionLink::TActionLink(QAction *action, QObject *owner, const QString &caption)
    : QAction(owner), source_(action), caption_(caption) {
  connect(action, &QAction::changed, this, &TActionLink::Follow);
  connect(this, &QAction::triggered, this, [this] {
    if (source_)
      source_->trigger();
  });
  Follow();
}

void TActionLink::Follow() {
  if (!source_)
    return;
  setText(caption_.isEmpty() ? source_->text() : caption_);
  setIcon(source_->icon());
  setStatusTip(source_->statusTip());
  setToolTip(source_->toolTip());
  setCheckable(source_->isCheckable());
  setChecked(source_->isChecked());
  // Shown beside the caption only: an action in a popup of no window never
  // matches its shortcut's context.
  setShortcut(source_->shortcut());
  setEnabled(source_->isEnabled());
}
