#include "QVColumnFit.h"
#include "TextFitFixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMap>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>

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

// The rule by which fitted columns short of room give up width, on its own:
// the yielding columns' folders first, then the filling ones', then the
// yielding columns down to their least, then the filling ones.
TEST(ShortOfRoom, EachStepGivesUpBeforeTheNext) {
  struct Case {
    const char *what;
    QList<TFitColumn> columns; // yields, content, named, least
    int room;
    QList<int> widths;
  };
  const TFitColumn name{false, 300, 300, 80}, other{true, 200, 200, 60};
  const TFitColumn file{false, 400, 150, 80}, archive{true, 300, 120, 60};
  const Case cases[] = {
      {"room for all", {name, other}, 500, {300, 200}},
      {"more than room for all", {name, other}, 900, {300, 200}},
      {"a pixel short: the yielding column gives it", {name, other}, 499, {300, 199}},
      {"the yielding column at its least before the name gives any", {name, other}, 360, {300, 60}},
      {"then the name", {name, other}, 359, {299, 60}},
      {"an empty column held wide gives its width up before a name is cut",
       {name, {true, 240, 60, 60}},
       360,
       {300, 60}},
      {"the yielding path's folders go first", {file, archive}, 550, {400, 150}},
      {"then the filling path's folders", {file, archive}, 400, {280, 120}},
      {"then the yielding path down to its least", {file, archive}, 230, {150, 80}},
      {"then the filling path", {file, archive}, 200, {140, 60}},
      {"never below the leasts", {file, archive}, 10, {80, 60}},
      {"filling columns give up alike, the rounding's pixel from the first",
       {{false, 300, 300, 100}, {false, 200, 200, 100}},
       400,
       {233, 167}},
      {"a yielding column between filling ones still gives first",
       {name, other, {false, 120, 120, 40}},
       480,
       {300, 60, 120}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ShortOfRoomWidths(c.columns, c.room), c.widths) << c.what;
}

// Narrowed a pixel at a time, the columns end exactly at the room while it
// holds their leasts, and none gets wider.
TEST(ShortOfRoom, ThePixelsAddUpAndNoColumnWidens) {
  const QList<TFitColumn> columns = {
      {false, 410, 170, 83}, {true, 301, 121, 67}, {true, 97, 97, 45}, {false, 233, 233, 79}};
  int leasts = 0, contents = 0;
  for (const TFitColumn &c : columns) {
    leasts += c.least;
    contents += c.content;
  }
  QList<int> before = ShortOfRoomWidths(columns, contents);
  for (int room = contents - 1; room >= leasts; --room) {
    const QList<int> widths = ShortOfRoomWidths(columns, room);
    int sum = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
      sum += widths[i];
      ASSERT_LE(widths[i], before[i]) << room << " column " << i;
      ASSERT_GE(widths[i], columns[i].least) << room << " column " << i;
    }
    ASSERT_EQ(sum, room);
    before = widths;
  }
}

// The tooltip a view shows at the cell of `item`; empty for none.
QString TipAt(QTreeWidget &view, QTreeWidgetItem *item, int column) {
  QToolTip::hideText();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
  const QPoint at = view.visualItemRect(item).topLeft() +
                    QPoint(view.header()->sectionViewportPosition(column) + 4, 4);
  QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
  QApplication::sendEvent(view.viewport(), &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// A name cut in a fitted list, or deep in a tree, reads whole in a tooltip;
// a whole one shows none, and a cell's own tooltip stays.
TEST(ColumnFit, ACutCellShowsWholeInATooltip) {
  const QString longName =
      QString::fromUtf8("二〇二六年度 プロジェクト・アルファ 第十二回 議事録.txt");
  QTreeWidget list;
  list.setRootIsDecorated(false);
  list.setHeaderLabels({"Name", "Type"});
  auto *cut = new QTreeWidgetItem(QStringList{longName, "Text"});
  auto *whole = new QTreeWidgetItem(QStringList{"a.txt", "Text"});
  auto *own = new QTreeWidgetItem(QStringList{longName, "Text"});
  own->setToolTip(0, "own");
  list.addTopLevelItems({cut, whole, own});
  FillFreeWidth(&list, {0});
  WidenToContents(&list, {1});
  list.resize(160, 200);
  list.show();
  QApplication::processEvents();
  EXPECT_TRUE(IsCellCut(&list, list.indexFromItem(cut, 0)));
  EXPECT_FALSE(IsCellCut(&list, list.indexFromItem(whole, 0)));
  EXPECT_EQ(TipAt(list, cut, 0), longName);
  EXPECT_EQ(TipAt(list, whole, 0), QString());
  EXPECT_EQ(TipAt(list, own, 0), "own");

  QTreeWidget tree;
  tree.setHeaderHidden(true);
  ShowCutCellsInToolTips(&tree);
  auto *top = new QTreeWidgetItem(QStringList{"Book"});
  tree.addTopLevelItem(top);
  QTreeWidgetItem *deep = top;
  for (int level = 0; level < 3; ++level) {
    auto *child = new QTreeWidgetItem(QStringList{longName});
    deep->addChild(child);
    deep = child;
  }
  tree.expandAll();
  tree.resize(180, 200);
  tree.show();
  QApplication::processEvents();
  EXPECT_EQ(TipAt(tree, deep, 0), longName);
  EXPECT_EQ(TipAt(tree, top, 0), QString());
}

// A report as the main window's page list lays it out: the scrap's file
// takes the free width, its type and date show whole, the archive shows
// whole while there is room, the tags come last. Design widths too narrow
// for the cells.
class ReportColumns : public testing::Test {
protected:
  enum { colFile, colType, colDate, colArc, colTags };

  void SetUp() override {
    view_.setRootIsDecorated(false);
    view_.setHeaderLabels({"Scrap file", "Type", "Date", "Archive", "Tags"});
    view_.header()->setSectionsClickable(true);
    for (int c = colFile; c <= colTags; ++c)
      view_.setColumnWidth(c, 50);
    view_.setTextElideMode(Qt::ElideMiddle);
    ShowPathsByName(&view_, {colArc});
    FillFreeWidth(&view_, {colFile}, {colArc});
    WidenToContents(&view_, {colType, colDate});
    AddRow("Quarterly report of the north region sales for the year 2026.xlsx",
           QString::fromUtf8("PNG ｲﾒｰｼﾞ"), "2026/12/13 20:41:12",
           "/home/user/archives/2026/quarterly/north-region-reports.zip", "sales, north");
    AddRow(QString::fromUtf8("資料 Research collection 二〇二六年度 第十二回 議事録.txt"),
           QString::fromUtf8("テキスト"), "2026/12/01",
           QString::fromUtf8("/home/user/archives/資料/north-region-reports.tar.gz"),
           QString::fromUtf8("スクラップ"));
  }

  void AddRow(const QString &file, const QString &type, const QString &date, const QString &arc,
              const QString &tags) {
    auto *row = new QTreeWidgetItem(QStringList{file, type, date, arc, tags});
    row->setIcon(colFile, QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    view_.addTopLevelItem(row);
  }

  void ShowAt(int width) {
    view_.resize(width, 200);
    view_.show();
    QApplication::processEvents();
  }

  QTreeWidget view_;
};

// Wide, every name shows whole and the file column takes what is left; as
// the view narrows, the file and archive names give up their width first,
// cut so that their ends stay, and the type and date stay whole and in
// sight; the tags go out of sight first.
TEST_F(ReportColumns, NamesGiveUpWidthBeforeTypesAndDatesGoOutOfSight) {
  for (int width : {1400, 900, 640, 480, 400}) {
    SCOPED_TRACE(width);
    ShowAt(width);
    QStringList problems = WholeCellProblems(&view_, colType) + WholeCellProblems(&view_, colDate) +
                           InSightProblems(&view_, {colFile, colType, colDate}) +
                           NameCutProblems(&view_, colFile) + NameCutProblems(&view_, colArc);
    if (width >= 900)
      problems += FileNameProblems(&view_, colFile) + FileNameProblems(&view_, colArc);
    if (width >= 1400) {
      EXPECT_EQ(view_.header()->length(), view_.viewport()->width());
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  }
  // Narrow, the archive's end shows too, as long as the names have width to
  // give up.
  ShowAt(560);
  const QStringList problems = InSightProblems(&view_, {colArc});
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

// Two columns fill: the one whose share is below its contents keeps its
// contents, and the other takes only what is left, so that the columns end
// at the view's edge.
TEST(ColumnFit, AColumnHeldAtItsContentsLeavesTheRestToTheOther) {
  QTreeWidget view;
  view.setRootIsDecorated(false);
  view.setHeaderLabels({"Name", "Keyword"});
  view.setColumnWidth(0, 100);
  view.setColumnWidth(1, 300);
  const QString name(40, QLatin1Char('x'));
  view.addTopLevelItem(new QTreeWidgetItem(QStringList{name, "k"}));
  FillFreeWidth(&view, {0, 1});
  view.resize(520, 200);
  view.show();
  QApplication::processEvents();
  const int viewport = view.viewport()->width();
  ASSERT_LT(viewport * 100 / 400, QFontMetrics(view.font()).horizontalAdvance(name));
  const QStringList problems = WholeCellProblems(&view, 0);
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  EXPECT_EQ(view.columnWidth(0) + view.columnWidth(1), viewport);
}

// Columns kept whole grow to their widest cell as drawn (half-width kana
// included) and with the rows that come, never below the width they had;
// a width the user gives one stays.
TEST(ColumnFit, WholeColumnsGrowToTheirCellsAndKeepWiderWidths) {
  QTreeWidget view;
  view.setRootIsDecorated(false);
  view.setHeaderLabels({"Type", "Size"});
  view.header()->setSectionsClickable(true);
  view.setColumnWidth(0, 20);
  view.setColumnWidth(1, 300);
  view.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf8("PNGｲﾒｰｼﾞ"), "1 KiB"}));
  WidenToContents(&view, {0, 1});
  view.resize(600, 200);
  view.show();
  QApplication::processEvents();
  EXPECT_EQ(view.columnWidth(1), 300);
  QStringList problems = WholeCellProblems(&view, 0);
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  view.addTopLevelItem(
      new QTreeWidgetItem(QStringList{QString::fromUtf8("Susie 対応 ｲﾒｰｼﾞ"), "11.5 KiB"}));
  QApplication::processEvents();
  problems = WholeCellProblems(&view, 0) + WholeCellProblems(&view, 1);
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
  EXPECT_EQ(view.columnWidth(1), 300);
  view.header()->resizeSection(0, 40);
  view.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf8("その他ｲﾒｰｼﾞ"), "1"}));
  QApplication::processEvents();
  EXPECT_EQ(view.columnWidth(0), 40);
}

// Many rows of texts that kern, join or fall back to other fonts, in a
// filling, a path and a whole column, added in batches (two at the end and
// one at the front before the events run, then one after) and changed: the
// columns are exactly as wide as one row of their widest cells makes them.
// The widest cell comes late, after one a pixel narrower.
TEST(ColumnFit, ManyRowsGiveTheWidthsOfTheirWidestCells) {
  QStringList fillers = {"AV",
                         "To",
                         "AAAA",
                         "-J",
                         "office ffi fl",
                         "2026/12/13 20:41:12",
                         "  1,234,567,890",
                         "member12345.txt",
                         QString::fromUtf8("資料 Research 二〇二六年度.txt"),
                         QString::fromUtf8("PNGｲﾒｰｼﾞ"),
                         QString::fromUtf8("テキスト…スクラップ"),
                         QString::fromUtf8("한국어 파일"),
                         QString::fromUtf8("e\u0301te\u0301"),
                         QString::fromUtf8("عربي نص"),
                         ""};
  for (char a = 'A'; a <= 'Z'; ++a)
    for (char b : {'a', 'j', 'v', 'y', '.', '-'})
      fillers << QString(QLatin1Char(a)) + QLatin1Char(b) + QLatin1Char(a);
  // The widest text, one that does not kern, and one a pixel narrower.
  const QFontMetrics fm(QApplication::font());
  const QFontMetricsF fmf(QApplication::font());
  QMap<int, QString> byWidth;
  for (char a = 'a'; a <= 'z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b) {
      const QString text = QStringLiteral("minimum number in the summer, minimum ") + a + b;
      byWidth.insert(fm.horizontalAdvance(text), text);
    }
  const auto kernless = [&](const QString &text) {
    qreal sum = 0;
    for (QChar c : text)
      sum += fmf.horizontalAdvance(c);
    return qRound(sum) == fm.horizontalAdvance(text);
  };
  QString widest, second;
  const QList<int> levels = byWidth.keys(); // narrowest first
  for (auto it = levels.crbegin(); it != levels.crend() && second.isEmpty(); ++it)
    if (kernless(byWidth[*it]) && byWidth.contains(*it - 1)) {
      widest = byWidth[*it];
      second = byWidth[*it - 1];
    }
  ASSERT_FALSE(second.isEmpty());

  const auto row = [](const QString &text) {
    auto *item = new QTreeWidgetItem(QStringList{text, "/home/user/" + text, text});
    item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    return item;
  };
  const auto fitted = [](QTreeWidget &view) {
    view.setRootIsDecorated(false);
    view.setHeaderLabels({"Name", "Archive", "Date"});
    for (int c = 0; c < 3; ++c)
      view.setColumnWidth(c, 20);
    ShowPathsByName(&view, {1});
    FillFreeWidth(&view, {0}, {1});
    WidenToContents(&view, {2});
  };
  // The columns as two rows make them: the first, whose cells give what a
  // cell shows beside its text, and one of the widest cells.
  const auto widthOf = [&](const QStringList &first, const QStringList &second) {
    QTreeWidget two;
    fitted(two);
    for (const QStringList &texts : {first, second}) {
      auto *item = row(texts[1]);
      item->setText(0, texts[0]);
      two.addTopLevelItem(item);
    }
    QApplication::processEvents();
    return ContentsWidth(&two);
  };

  QTreeWidget view;
  fitted(view);
  const auto batch = [&](const QStringList &texts, int at) {
    QList<QTreeWidgetItem *> items;
    for (const QString &text : texts)
      items << row(text);
    view.insertTopLevelItems(at < 0 ? view.topLevelItemCount() : at, items);
  };
  batch(QStringList{second} + fillers, -1);
  batch(fillers + QStringList{widest}, -1);
  batch(fillers, 0);
  QApplication::processEvents();
  batch(fillers, -1);
  QApplication::processEvents();
  EXPECT_EQ(ContentsWidth(&view), widthOf({fillers[0], fillers[0]}, {widest, widest}));

  // A cell changed to a wider text widens its column.
  const QString wider = widest + "WW";
  view.topLevelItem(0)->setText(0, wider);
  QApplication::processEvents();
  EXPECT_EQ(ContentsWidth(&view), widthOf({wider, fillers[0]}, {wider, widest}));
}

} // namespace
