#include "QVColumnFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

TEST(FitPath, KeepsTheFileNameWhileItFits) {
  const QFontMetrics fm(QApplication::font());
  const QString path = "/home/user/files/meetings/notes/meeting-notes-january.txt";
  const QString name = "meeting-notes-january.txt";
  const int nameWidth = fm.horizontalAdvance("…/" + name);
  struct Case {
    QString path;
    int width;
    QString starts, ends; // of what shows
  };
  const Case cases[] = {
      {path, fm.horizontalAdvance(path), path, path},                      // whole
      {path, nameWidth + fm.horizontalAdvance("/home"), "/h", "/" + name}, // folder cut
      {path, nameWidth, "", "/" + name},                                   // only the name
      {path, fm.horizontalAdvance(name) / 2, "mee", ".txt"},       // the name cut, not its end
      {"no-folder-at-all-in-this-long-name.txt", 60, "no", "txt"}, // no folder
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    const QString shown = FitPath(c.path, fm, c.width);
    EXPECT_LE(fm.horizontalAdvance(shown), c.width) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(c.starts)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(c.ends)) << shown.toStdString();
  }
}

} // namespace
