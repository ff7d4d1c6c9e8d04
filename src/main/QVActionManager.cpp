#include "QVActionManager.h"

#include <QCoreApplication>
#include <QEvent>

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
  if (running_ && !idle_.isActive())
    idle_.start();
}

void TActionManager::UpdateActions() {
  if (updating_) // an update handler that pumps events must not recurse
    return;
  updating_ = true;
  ++passes_;
  const QList<TActionItem *> list = actions_;
  for (TActionItem *a : list)
    a->Update();
  updating_ = false;
}

bool TActionManager::eventFilter(QObject *watched, QEvent *event) {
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
