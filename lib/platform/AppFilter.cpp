/*
 * Marks a filter as installed by naming it as a direct child of the application, so a later call
 * finds that child and returns.
 */
#include "AppFilter.h"

#include <QCoreApplication>

namespace zy {

void InstallAppFilterOnce(const char *name, QObject *(*make)(QObject *application)) {
  QCoreApplication *app = QCoreApplication::instance();
  const QString objectName = QString::fromLatin1(name);
  if (!app || app->findChild<QObject *>(objectName, Qt::FindDirectChildrenOnly))
    return;
  QObject *filter = make(app);
  filter->setObjectName(objectName);
  app->installEventFilter(filter);
}

} // namespace zy
