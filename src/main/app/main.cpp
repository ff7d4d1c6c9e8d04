// The program's entry: the application object, then the main block.

#include "QVProgram.h"

int main(int argc, char **argv) {
  TQVApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZyPANDREL"));
  QApplication::setOrganizationName(QStringLiteral("Orvane"));
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  return QVMainBlock(app, arguments);
}
