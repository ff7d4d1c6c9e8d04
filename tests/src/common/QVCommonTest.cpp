/*
 * Checks the shared basics: scrap type names, message texts, node data kept in list items,
 * clearing of lists, the log file and the archive name test. WriteLog and IsArchiveFile depend on
 * process-wide settings made beforehand through SetLogFolder and SetArchiverTable. The tests that
 * change these set them to empty again at their end, so later ones do not inherit a temporary
 * folder or a made-up table.
 */
#include "src/common/QVCommon.h"
#include "src/common/QVUtils.h"

#include "lib/viewers/ImageListView.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "support/TestEnv.h"

TEST(ScrapTypes, NamesInStoredOrder) {
  // Names are found by the type's number, so a type or name added in the middle would shift those
  // after it.
  const std::pair<int, const char *> cases[] = {
      {cFTYPE_ID_NONE, "なし"},
      {cFTYPE_ID_TXT, "ﾃｷｽﾄ"},
      {cFTYPE_ID_BMP, "ﾋﾞｯﾄﾏｯﾌﾟ"},
      {cFTYPE_ID_WMF, "Windows ﾒﾀﾌｧｲﾙ"},
      {cFTYPE_ID_PDF, "PDF"},
      {cFTYPE_ID_XLD4, "XLD4"},
      {cFTYPE_ID_DOC, "Word 文書"},
      {cFTYPE_ID_PPT, "PowerPoint ﾌﾟﾚｾﾞﾝﾃｰｼｮﾝ"},
      {cFTYPE_ID_SUSIE, "Susie 対応 ｲﾒｰｼﾞ"},
      {cFTYPE_ID_URL, "URL"},
      {26, "その他ｲﾒｰｼﾞ"},
  };
  for (auto [ordinal, name] : cases)
    EXPECT_EQ(ScrapTypeName(ordinal), QString::fromUtf8(name)) << ordinal;
  EXPECT_EQ(int(cFTYPE_ID_GRAPHICEX), 26);
  // Each number below kScrapTypeCount needs a name; the numbers just outside, 27 and -1, give an
  // empty text.
  for (int i = 0; i < kScrapTypeCount; ++i)
    EXPECT_FALSE(ScrapTypeName(i).isEmpty()) << i;
  EXPECT_TRUE(ScrapTypeName(27).isEmpty());
  EXPECT_TRUE(ScrapTypeName(-1).isEmpty());
}

TEST(Messages, TextsAndPlaceholders) {
  // Texts are looked up by number, and a number without a text here gives an empty string, not an
  // error.
  EXPECT_EQ(QVMessage(65104),
            QString::fromUtf8("ブックマークの設定に失敗しました（対象レコードが存在しません）。"));
  EXPECT_EQ(QVMessage(65109),
            QString::fromUtf8("キーワードは、変更されています。\r\n\r\n登録しますか？"));
  EXPECT_EQ(QVMessage(65085), QString::fromUtf8("すべてのﾌｧｲﾙ (*.*)|*.*"));
  EXPECT_TRUE(QVMessage(65118).isEmpty());
  EXPECT_TRUE(QVMessage(65086).isEmpty()); // belongs to a library

  // An argument that itself holds "%s" is not expanded again.
  EXPECT_EQ(QVMessage(65103, {QStringLiteral("/a/%s.txt")}),
            QString::fromUtf8("スクラップ ファイル（/a/%s.txt）が見つかりません。"));
  EXPECT_EQ(
      QVMessage(65122, {QString::fromUtf8("本")}),
      QString::fromUtf8("選択されたブック\r\n\r\n’本’\r\n\r\nを削除します。 よろしいですか？"));
}

TEST(NodeInfo, RootAndItemData) {
  // The kind is held in an unsigned byte, so -1 reads back as 255, while the ids are signed and
  // stay -1.
  const TNodeInfo root = NewNodeInfo(-1, -1, -1, -1);
  EXPECT_EQ(root.Kind, 255);
  EXPECT_EQ(root.BookId, -1);
  EXPECT_EQ(root.ScrapId, -1);

  // Kept by value in an item and read back unchanged.
  QListWidgetItem item;
  // The variant holds the node itself and not a pointer, so removing the item leaves nothing to
  // free.
  item.setData(kNodeInfoRole, QVariant::fromValue(NewNodeInfo(cNODE_SCRAP, 3, 4, 5)));
  const TNodeInfo back = item.data(kNodeInfoRole).value<TNodeInfo>();
  EXPECT_EQ(back, NewNodeInfo(2, 3, 4, 5));
}

TEST(NodeInfo, ClearNodeListEmptiesListsAndIgnoresOthers) {
  QListWidget list;
  list.addItem(QStringLiteral("a"));
  QTreeWidget tree;
  // The tree given as parent takes ownership of the item, so clearing the tree also deletes it.
  new QTreeWidgetItem(&tree, QStringList{QStringLiteral("b")});
  QTableView table;
  QStandardItemModel model(2, 5);
  table.setModel(&model);
  zy::TImageListView scraps;
  scraps.AddItem(QStringLiteral("c"), QVariant::fromValue(NewNodeInfo(cNODE_SCRAP, 1, 1, 1)));
  QWidget other;

  // The same call handles each kind of view by its real type. A plain widget is left alone, and
  // clearing an empty list a second time does nothing.
  ClearNodeList(&scraps);
  ClearNodeList(&list);
  ClearNodeList(&tree);
  ClearNodeList(&table);
  ClearNodeList(&other);
  ClearNodeList(&list); // already empty
  EXPECT_EQ(scraps.Items()->Count(), 0);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(tree.topLevelItemCount(), 0);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 5); // the report columns stay
}

TEST(Log, CreatesThenAppendsLines) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("log"));
  SetLogFolder(dir);
  WriteLog(QString::fromUtf8("INF : 開始"));
  WriteLog(QStringLiteral("ERR : second"));
  QFile f(dir + QStringLiteral("/QV.LOG"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  // The pattern is anchored at both ends, so an additional line or a line without "\r\n" fails the
  // match. The file is opened without the text flag, which keeps the line ends as written.
  static const QRegularExpression line(
      QString::fromUtf8("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d : INF : 開始\r\n"
                        "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d : ERR : second\r\n$"));
  EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();

  // WriteLog does not create missing folders; it reports the failure with an exception, so callers
  // have to expect one.
  SetLogFolder(dir + QStringLiteral("/missing/deeper"));
  EXPECT_THROW(WriteLog(QStringLiteral("x")), EQVError);
  SetLogFolder({});
}

TEST(Archives, ExtensionMustBeAnAvailableRow) {
  TArchiverTable t;
  // Two rows share ".ZIP" and just the second is available, so the search must not stop at the
  // first row that matches.
  t[0] = {QStringLiteral(".LZH"), QStringLiteral("lha"), true};
  t[1] = {QStringLiteral(".ZIP"), QStringLiteral("zip-a"), false};
  t[2] = {QStringLiteral(".ZIP"), QStringLiteral("zip-b"), true};
  t[3] = {QStringLiteral(".ARJ"), QStringLiteral("arj"), false};
  SetArchiverTable(t);
  // The last extension of the file name decides, in any case. A dot in a folder name
  // ("/dir.zip/file") or an earlier one in the name ("x.zip.txt") does not count.
  const std::pair<const char *, bool> cases[] = {
      {"/a/b.lzh", true}, {"/a/B.LZH", true},       {"x.Zip", true},      {"x.arj", false},
      {"noext", false},   {"/dir.zip/file", false}, {"x.zip.txt", false}, {"/a/b.tar.lzh", true},
  };
  for (auto [name, expected] : cases)
    EXPECT_EQ(IsArchiveFile(QString::fromUtf8(name)), expected) << name;

  t[2].Available = false; // neither zip reader present
  SetArchiverTable(t);
  EXPECT_FALSE(IsArchiveFile(QStringLiteral("x.zip")));
  SetArchiverTable({});
}
