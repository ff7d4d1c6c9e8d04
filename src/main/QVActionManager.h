#pragma once

// The main window's actions and their idle updates. Every command of the menu
// bar, the tool bar and the popup menus is a TActionItem: its execute handler
// runs when the user invokes it, its update handler (when one is attached)
// sets its Enabled or Checked state. The manager runs the attached update
// handlers when the program goes idle: after input and focus events, one
// coalesced pass on a zero timer.

#include <QAction>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

class TActionItem : public QAction {
  Q_OBJECT
public:
  using Handler = std::function<void(TActionItem *sender)>;

  explicit TActionItem(QObject *owner = nullptr);

  int Tag = 0;
  Handler OnExecute;
  Handler OnUpdate;

  // Runs the update handler now, when one is attached and nothing else.
  void Update();
  // Runs the execute handler when the action is enabled and has one; answers
  // whether it ran (the key that invoked it is then handled).
  bool Execute();
};

class TActionManager : public QObject {
  Q_OBJECT
public:
  explicit TActionManager(QObject *owner = nullptr);
  ~TActionManager() override;

  void Add(TActionItem *action);
  const QList<TActionItem *> &Actions() const { return actions_; }
  TActionItem *Find(const QString &name) const;

  // Idle updates are off until started (the window is being built before).
  void Start();
  void Stop();
  bool Running() const { return running_; }
  // Asks for one update pass when the program is next idle.
  void Schedule();
  // Runs every attached update handler now.
  void UpdateActions();
  int PassCount() const { return passes_; }

  // The enabled action whose shortcut is key and which belongs to window,
  // when key is also the mnemonic of one of that window's menu-bar titles;
  // null otherwise. Such a key runs the action (its update handler decides
  // first), as on the platform the program was designed for: Qt would take
  // the pair for ambiguous and run neither.
  TActionItem *ShortcutOverMnemonic(QWidget *window, QKeyCombination key) const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QList<TActionItem *> actions_;
  QTimer idle_;
  bool running_ = false;
  bool updating_ = false;
  int passes_ = 0;
};
