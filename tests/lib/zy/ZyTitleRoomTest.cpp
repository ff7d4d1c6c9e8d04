// A window's title shows whole in the bold face window managers draw it in,
// beside the window's icon and its buttons (about 100 pixels).

#include "lib/zy/ZyTitleRoom.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

int BoldTitleNeed(const QString &title) {
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + 100;
}

// Long Latin titles: their bold face is wider than the regular one by more
// than the room the buttons leave spare.
const char *const kTitles[] = {
    "Zy's PANDREL - Warning: another copy of the program is already running on this desktop",
    "Zy's PANDREL - WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
    "Zy's PANDREL - 確認: the scrap file could not be found in any search folder",
};

TEST(TitleRoom, WindowsKeepTheirBoldTitlesWhole) {
  for (const char *text : kTitles) {
    const QString title = QString::fromUtf8(text);
    SCOPED_TRACE(text);
    EXPECT_GE(zy::TitleBarWidth(title), BoldTitleNeed(title));
    QWidget window;
    window.setWindowTitle(title);
    zy::KeepTitleWhole(&window);
    EXPECT_GE(window.minimumWidth(), BoldTitleNeed(title));
    QMessageBox box(QMessageBox::Warning, title, QStringLiteral("OK?"), QMessageBox::Ok);
    zy::KeepTitleWhole(&box);
    box.show();
    QApplication::processEvents();
    EXPECT_GE(box.width(), BoldTitleNeed(title));
  }
}

} // namespace
