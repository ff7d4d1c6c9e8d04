#pragma once

// An entry of one menu that stands for a shared action. The shared actions
// sit in the menu bar, the tool bar and several popups at once, and a hidden
// QAction leaves all of them (and loses its shortcut): a popup that shows or
// hides entries by its own rules does so on links. A link follows its
// action's caption, image, hints, enabled and checked state and shows its
// shortcut; choosing it triggers the action. The link's own shortcut never
// fires: only the action's does.

#include <QAction>
#include <QPointer>

class TActionLink : public QAction {
  Q_OBJECT
public:
  // caption: the entry's own caption; empty follows the action's.
  TActionLink(QAction *action, QObject *owner, const QString &caption = QString());
  QAction *Source() const { return source_; }

private:
  void Follow();

  QPointer<QAction> source_;
  QString caption_;
};
