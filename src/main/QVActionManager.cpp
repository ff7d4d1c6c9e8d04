/*
 * Ties commands to their handlers and keeps their state fresh in idle time. Start puts the manager
 * in the application's event filter; input and focus events seen there arm a zero-delay timer, and
 * its timeout runs one update pass over the registered actions. The same filter catches keys that
 * are a shortcut and a menu mnemonic at once and runs the action itself. No pass is scheduled
 * before Start or after Stop, since running_ gates the timer.
 */
#include "QVActionManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>

TActionItem::TActionItem(QObject *owner) : QAction(owner) {
  connect(this, &QAction::triggered, this, [this] {
    if (OnExecute)
      OnExecute(this);
  });
}

void TActionItem::Update() {
  if (OnUpdate)
    OnUpdate(this);
}

// Updates first so that the enabled test sees the present state, not that of the last idle pass.
// OnExecute is called directly, so triggered is not emitted.
bool TActionItem::Execute() {
  Update();
  if (!isEnabled() || !OnExecute)
    return false;
  OnExecute(this);
  return true;
}

TActionManager::TActionManager(QObject *owner) : QObject(owner) {
  setObjectName(QStringLiteral("ActionManager"));
  idle_.setSingleShot(true);
  idle_.setInterval(0);
  connect(&idle_, &QTimer::timeout, this, &TActionManager::UpdateActions);
}

TActionManager::~TActionManager() {
  Stop();
}

void TActionManager::Add(TActionItem *action) {
  actions_.append(action);
  // When destroyed is emitted the TActionItem part is already gone; the pointer is only compared
  // with the list entries, not followed.
  connect(action, &QObject::destroyed, this,
          [this, action] { actions_.removeAll(static_cast<TActionItem *>(action)); });
}

TActionItem *TActionManager::Find(const QString &name) const {
  for (TActionItem *a : actions_)
    if (a->objectName() == name)
      return a;
  return nullptr;
}

void TActionManager::Start() {
  if (running_)
    return;
  running_ = true;
  if (QCoreApplication *app = QCoreApplication::instance())
    app->installEventFilter(this);
  Schedule();
}

void TActionManager::Stop() {
  if (!running_)
    return;
  running_ = false;
  idle_.stop();
  if (QCoreApplication *app = QCoreApplication::instance())
    app->removeEventFilter(this);
}

void TActionManager::Schedule() {
  // A pending timer is left alone, so a burst of events ends in one pass.
  if (running_ && !idle_.isActive())
    idle_.start();
}

void TActionManager::UpdateActions() {
  if (updating_) // an update handler that pumps events must not recurse
    return;
  updating_ = true;
  ++passes_;
  // The pass walks its own copy, so a handler that adds an action does not disturb the loop.
  const QList<TActionItem *> list = actions_;
  for (TActionItem *a : list)
    a->Update();
  updating_ = false;
}

TActionItem *TActionManager::ShortcutOverMnemonic(QWidget *window, QKeyCombination key) const {
  if (!window || QApplication::activePopupWidget())
    return nullptr;
  const QKeySequence sequence(key);
  auto *bar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
  if (!bar)
    return nullptr;
  bool mnemonic = false;
  for (const QAction *title : bar->actions())
    if (title->isVisible() && title->isEnabled() &&
        QKeySequence::mnemonic(title->text()) == sequence)
      mnemonic = true;
  if (!mnemonic)
    return nullptr;
  for (TActionItem *a : actions_) {
    // The action must have been added to this very window; being attached only to a menu or to
    // another window does not count.
    if (a->shortcut() != sequence || !a->associatedObjects().contains(window))
      continue;
    a->Update();
    if (a->isEnabled())
      return a;
  }
  return nullptr;
}

bool TActionManager::eventFilter(QObject *watched, QEvent *event) {
  // Keys that are an action's shortcut and a menu mnemonic at once: the
  // override keeps the shortcut map (which would find them ambiguous) out,
  // the key press then runs the action before any control sees it.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (TActionItem *a =
            ShortcutOverMnemonic(widget ? widget->window() : nullptr, key->keyCombination())) {
      key->accept();
      if (event->type() == QEvent::KeyPress) {
        // Returning true skips the switch below, so the pass is asked for here.
        Schedule();
        a->Execute();
      }
      return true;
    }
  }
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::Wheel:
  case QEvent::FocusIn:
  case QEvent::FocusOut:
  case QEvent::WindowActivate:
  case QEvent::Shortcut:
  case QEvent::Drop:
  case QEvent::DragLeave:
    Schedule();
    break;
  default:
    break;
  }
  return QObject::eventFilter(watched, event);
}
