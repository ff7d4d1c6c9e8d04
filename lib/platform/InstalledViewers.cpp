/*
 * Searches PATH for soffice afresh at each query; the other fields keep their declared defaults.
 */
#include "InstalledViewers.h"

#include <QStandardPaths>

namespace zy {

QString OfficeConverterPath() {
  return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

InstalledViewers QueryInstalledViewers() {
  InstalledViewers v;
  v.Office = !OfficeConverterPath().isEmpty();
  return v;
}

} // namespace zy
