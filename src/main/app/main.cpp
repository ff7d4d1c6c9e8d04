// The program's entry: the application object, then the main block.

#include "QVProgram.h"
#include "QVWebSandbox.h"
#include "lib/viewers/WebEngineSwitches.h"

int main(int argc, char **argv) {
  // The web engine reads its switches when the application object is made.
  DisableWebSandboxForRoot();
  UseOwnWebProcess();
  CheckWebRendererConfinement();
  zy::TurnPixelReadingOff();
  TQVApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZyPANDREL"));
  QApplication::setOrganizationName(QStringLiteral("Orvane"));
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  return QVMainBlock(app, arguments);
}
