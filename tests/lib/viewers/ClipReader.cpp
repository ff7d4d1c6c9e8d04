// Prints the clipboard ("clipboard") or the X primary selection ("selection")
// as UTF-8, read the way another program reads them: from a process of its
// own, through the X server.
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  const bool selection = argc > 1 && std::strcmp(argv[1], "selection") == 0;
  const QByteArray text = QGuiApplication::clipboard()
                              ->text(selection ? QClipboard::Selection : QClipboard::Clipboard)
                              .toUtf8();
  std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
  return 0;
}
