/*
 * Checks the helpers for window placement, Windows version codes, the HTML clipboard format, combo
 * box selection and the help window. They work on real Qt widgets, the screen and the clipboard,
 * so a running application is needed. The clipboard and the current help window belong to the
 * whole process, and the steps that use them build on each other in order.
 */
#include "ZyUtils.h"

#include "HelpWindow.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace zy;

// The rectangle is moved but keeps its size. At x 1400 with width 400 it would end at 1800, past
// 1600, so x becomes 1200. One that is too large for the area is aligned to the left or top edge,
// which keeps its upper left corner visible.
TEST(ZyUtils, FitRectToAreaKeepsRectanglesOnTheWorkArea) {
  // The edges named here are one past the last pixel; QRect::right() itself would answer 1599.
  const QRect area(100, 30, 1500, 970); // right edge 1600, bottom 1000
  const struct {
    const char *what;
    QRect in;
    QPoint out;
  } cases[] = {
      {"inside stays", {300, 200, 400, 300}, {300, 200}},
      {"half off the left", {-100, 200, 400, 300}, {100, 200}},
      {"past the right", {1400, 200, 400, 300}, {1200, 200}},
      {"above the top", {300, 0, 400, 300}, {300, 30}},
      {"past the bottom", {300, 900, 400, 300}, {300, 700}},
      {"exactly at the corner", {1200, 700, 400, 300}, {1200, 700}},
      {"wider, starting inside", {500, 200, 1800, 300}, {100, 200}},
      {"wider, starting left", {-50, 200, 1800, 300}, {100, 200}},
      {"taller, starting inside", {300, 500, 400, 1200}, {300, 30}},
      {"taller and wider", {900, 900, 2000, 2000}, {100, 30}},
  };
  for (const auto &c : cases) {
    const QRect r = FitRectToArea(c.in, area);
    EXPECT_EQ(r.topLeft(), c.out) << c.what;
    EXPECT_EQ(r.size(), c.in.size()) << c.what;
  }
}

TEST(ZyUtils, CenterFormOnForm) {
  // Positions count from the available area, so the expected values hold wherever panels make it
  // begin.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner, form;
  owner.setGeometry(area.x() + 100, area.y() + 100, 400, 300);
  form.resize(200, 100);
  // The spare room is (400 - 200) / 2 = 100 across and (300 - 100) / 2 = 100 down. Added to the
  // owner's offset of 100, that gives 200 each way.
  CenterFormOnForm(&owner, &form);
  EXPECT_EQ(form.pos(), QPoint(area.x() + 200, area.y() + 200));

  // A main window half off the left of the screen.
  owner.move(area.x() - 300, area.y() + 100);
  // Centred, x would be -300 + 100 = -200, so the form is pulled to the left edge of the area. Its
  // y, 100 + 100 = 200, already fits and stays.
  CenterFormOnForm(&owner, &form);
  EXPECT_EQ(form.pos(), QPoint(area.x(), area.y() + 200));

  // Missing partners: nothing happens.
  const QPoint before = form.pos();
  CenterFormOnForm(nullptr, &form);
  CenterFormOnForm(&owner, nullptr);
  EXPECT_EQ(form.pos(), before);
}

TEST(ZyUtils, WindowsVersionCodes) {
  // A row holds platform, major, minor, build, a text and the expected code. Adding 0x04000000 to
  // build 1111 must not change its code 2. The text counts with blanks around it ignored: " A "
  // turns 4.10 from 5 into 6. Combinations without a code of their own, such as 4.20 on platform 1
  // or anything on platform 3 here, end at 17.
  const struct {
    TOsVersionInfo v;
    int code;
  } cases[] = {
      {{1, 4, 0, 950, ""}, 1},
      {{1, 4, 0, 1111, ""}, 2},
      {{1, 4, 0, 0x04000000 + 1111, ""}, 2},
      {{1, 4, 0, 1212, ""}, 3},
      {{1, 4, 0, 9999, ""}, 3},
      {{1, 4, 0, 10000, ""}, 1},
      {{1, 4, 10, 1998, " "}, 5},
      {{1, 4, 10, 2222, " A "}, 6},
      {{1, 4, 10, 2222, ""}, 5},
      {{1, 4, 90, 3000, ""}, 12},
      {{2, 3, 10, 0, ""}, 7},
      {{2, 3, 50, 0, ""}, 8},
      {{2, 3, 51, 0, ""}, 9},
      {{2, 4, 0, 1381, ""}, 10},
      {{2, 5, 0, 2195, ""}, 11},
      {{2, 5, 1, 2600, ""}, 13},
      {{2, 5, 2, 3790, ""}, 14},
      {{2, 6, 0, 6000, ""}, 15},
      {{2, 6, 1, 7601, ""}, 16},
      {{2, 6, 2, 9200, ""}, 17},
      {{2, 10, 0, 19045, ""}, 17},
      {{1, 4, 20, 0, ""}, 17},
      {{3, 6, 1, 0, ""}, 17},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GetWindowsVersionCode(c.v), c.code)
        << c.v.platformId << " " << c.v.major << "." << c.v.minor << " " << c.v.build;
  // The platform answers a version that selects the global event name.
  EXPECT_GE(GetWindowsVersionCode(), 13);
  EXPECT_TRUE(IsVistaOrLater());
}

TEST(ZyUtils, HtmlClipboardFormatOnlyWhenOffered) {
  QClipboard *clip = QGuiApplication::clipboard();
  // setText replaces the whole clipboard, so HTML left there by an earlier test cannot be found.
  clip->setText("plain only");
  EXPECT_EQ(GetHtmlClipboardFormat(), -1);
  auto *data = new QMimeData;
  data->setText("t");
  data->setHtml("<b>t</b>");
  // The clipboard takes ownership of the data, so the test must not delete it.
  clip->setMimeData(data);
  EXPECT_GE(GetHtmlClipboardFormat(), 0);
  EXPECT_GE(GetHtmlClipboardFormat(), 0);
  clip->setText("plain again");
  EXPECT_EQ(GetHtmlClipboardFormat(), -1);
}

TEST(ZyUtils, SelectItemByText) {
  QComboBox combo;
  combo.addItems({"Alpha", "beta", "Gamma"});
  combo.setCurrentIndex(2);

  // Matching ignores case. The last argument decides what a miss does: 0 keeps the current item, 1
  // clears it to -1.
  EXPECT_TRUE(SelectItemByText(&combo, "BETA", 0));
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_FALSE(SelectItemByText(&combo, "delta", 0));
  EXPECT_EQ(combo.currentIndex(), 1); // kept

  EXPECT_TRUE(SelectItemByText(&combo, "alpha", 1));
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_FALSE(SelectItemByText(&combo, "delta", 1));
  EXPECT_EQ(combo.currentIndex(), -1); // cleared

  EXPECT_FALSE(SelectItemByText(nullptr, "alpha", 0));
}

TEST(ZyUtils, HtmlHelpShowsPagesBesideTheHelpFile) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("help"));
  const QString helpFile = dir + "/ZyPANDREL.CHM";
  // No page exists yet, so the call answers 0 and makes no window. The null check below holds only
  // while no earlier call in this process has opened help.
  EXPECT_EQ(HtmlHelp(nullptr, helpFile, HH_DISPLAY_TOPIC, 0), 0);
  EXPECT_EQ(CurrentHelpWindow(), nullptr);

  QDir(dir).mkdir("help");
  for (const char *page : {"index.html", "42.html"}) {
    QFile f(dir + "/help/" + page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("<html><head><title>") + page + "</title></head><body>x</body></html>");
  }
  // Pages are looked up in a "help" folder next to the named file, which itself is never created
  // here. A missing page (7.html) and an unknown command (0x99) both give an empty path.
  EXPECT_EQ(HelpPagePath(helpFile, HH_DISPLAY_INDEX, 0), dir + "/help/index.html");
  EXPECT_EQ(HelpPagePath(helpFile, HH_HELP_CONTEXT, 7), "");
  EXPECT_EQ(HelpPagePath(helpFile, 0x99, 0), "");

  // The context number names the page: 42 opens 42.html.
  EXPECT_NE(HtmlHelp(nullptr, helpFile, HH_HELP_CONTEXT, 42), 0);
  QTextBrowser *window = CurrentHelpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->source().toLocalFile().endsWith("/help/42.html"));

  EXPECT_EQ(window->windowTitle(), "42.html");
  // The contents command shows the same index page, in the window already open: the old pointer
  // sees the new source.
  EXPECT_NE(HtmlHelp(nullptr, helpFile, HH_DISPLAY_TOC, 0), 0);
  EXPECT_TRUE(window->source().toLocalFile().endsWith("/help/index.html"));
  EXPECT_EQ(window->windowTitle(), "index.html");
  // The relative address resolves against the page now shown. The title has to follow this move
  // too, though HtmlHelp is not called.
  window->setSource(QUrl("42.html")); // a link taken inside the help
  EXPECT_EQ(window->windowTitle(), "42.html");

  EXPECT_EQ(HtmlHelp(nullptr, helpFile, HH_HELP_CONTEXT, 7), 0);
  // The window is read again after this call, so closing has to hide it and leave the object
  // alive.
  EXPECT_NE(HtmlHelp(nullptr, helpFile, HH_CLOSE_ALL, 0), 0);
  EXPECT_FALSE(window->isVisible());
}
