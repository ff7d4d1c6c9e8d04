/*
 * Saves a small tree as cache files, damages them in some tests, and loads them into a second tree
 * to see what is accepted. The two files are matched by order: the text file has a line per node
 * with its depth as leading blanks, the node file a 20-byte record per node. A successful load
 * deletes both files, so every damage case saves the sample afresh. The log goes to the same
 * temporary folder, because its messages tell one kind of refusal from another.
 */
#include "QVTreeCache.h"
#include "QVCommon.h"
#include "QVNodeImages.h"
#include "QVUtils.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// With a parent given, tree is not used; without one, tree must be valid. The node is owned by
// whichever it was added to.
QTreeWidgetItem *addNode(QTreeWidgetItem *parent, QTreeWidget *tree, const QString &caption,
                         TNodeInfo info) {
  auto *node = new QTreeWidgetItem(QStringList(caption));
  node->setData(0, kNodeInfoRole, QVariant::fromValue(info));
  if (parent)
    parent->addChild(node);
  else
    tree->addTopLevelItem(node);
  return node;
}

// root / 本A (expanded) / 子B (collapsed) / p1 under B, p2 under A
void fillSample(QTreeWidget &tree) {
  // The order of the saved records is 0 root, 1 本A, 2 子B, 3 p1, 4 p2; the tests that patch bytes
  // count on it. An id of -1 means the node has none of that kind.
  auto *root = addNode(nullptr, &tree, "パンドレル", NewNodeInfo(cNODE_ROOT, -1, -1, -1));
  auto *a = addNode(root, &tree, "本A", NewNodeInfo(cNODE_BOOK, 1, -1, -1));
  auto *b = addNode(a, &tree, "子B", NewNodeInfo(cNODE_BOOK, 2, -1, -1));
  addNode(b, &tree, "p1", NewNodeInfo(cNODE_PAGE, 2, 1, -1));
  addNode(a, &tree, "p2", NewNodeInfo(cNODE_PAGE, 1, 1, -1));
  // Works only because addNode has already put the nodes into the tree: setExpanded does nothing
  // on an item without one.
  root->setExpanded(true);
  a->setExpanded(true);
}

// A missing file reads as empty, so searching a log that was never written simply finds nothing.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Must return void for ASSERT_TRUE to compile; a failure ends this helper but not the test that
// called it.
void writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Sets one 32-bit id (at 8 book, 12 page, 16 scrap) of a record in the node file.
void setId(const QString &nodes, int record, int offset, qint32 id) {
  // Records count from 0: record 2 with offset 16 patches bytes 56 to 59. Nothing checks the
  // range, so the file must hold that record.
  QByteArray b = readFile(nodes);
  qToLittleEndian<qint32>(id, b.data() + record * kTreeNodeRecordSize + offset);
  writeFile(nodes, b);
}

class TreeCache : public testing::Test {
protected:
  void SetUp() override {
    folder = QString::fromStdString(zytest::makeTempDir("treecache"));
    SetLogFolder(folder);
  }
  QString file(const char *name) const { return QDir(folder).filePath(name); }
  // The sample's cache files, with no log yet.
  void saveSample() {
    // Without this, an error logged by an earlier case would be found again in the next one.
    QFile::remove(LogFilePath());
    QTreeWidget tree;
    fillSample(tree);
    SaveTreeData(&tree, folder, false);
  }
  QString folder;
};

TEST_F(TreeCache, SaveWritesTheDesignedBytesAndLoadRestoresTheTree) {
  QTreeWidget tree;
  fillSample(tree);
  SaveTreeData(&tree, folder, false);

  // Parents come before their children and a branch is finished before the next sibling: p2 goes
  // back to depth 2 after p1 at depth 3.
  EXPECT_EQ(readFile(file(kTreeTextFile)),
            QByteArray("パンドレル\r\n\t本A\r\n\t\t子B\r\n\t\t\tp1\r\n\t\tp2\r\n"));
  QByteArray nodes = readFile(file(kTreeNodeFile));
  ASSERT_EQ(nodes.size(), 5 * kTreeNodeRecordSize);
  // Second record: book 1, expanded.
  const char expected[20] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};
  // The expanded flag is at byte 0 and the kind at byte 4, 0 for a book. The ids follow in
  // little-endian order, an absent one being four 0xFF bytes.
  EXPECT_EQ(nodes.mid(20, 20), QByteArray(expected, 20));

  QTreeWidget loaded;
  ASSERT_TRUE(LoadTreeData(&loaded, folder));
  QTreeWidgetItem *root = loaded.topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->isExpanded());
  EXPECT_EQ(NodeImage(root), kImageRoot);
  QTreeWidgetItem *a = root->child(0);
  EXPECT_EQ(a->text(0), "本A");
  EXPECT_TRUE(a->isExpanded());
  // The record holds no image: loading picks it from the kind and the expanded flag, open for 本A
  // and closed for 子B.
  EXPECT_EQ(NodeImage(a), kImageBookOpen);
  EXPECT_EQ(NodeImage(a->child(0)), kImageBookClosed);
  EXPECT_EQ(a->child(0)->child(0)->data(0, kNodeInfoRole).value<TNodeInfo>(),
            NewNodeInfo(cNODE_PAGE, 2, 1, -1));
  EXPECT_EQ(NodeImage(a->child(1)), kImagePage);
  // The cache is consumed by a successful load.
  EXPECT_FALSE(QFile::exists(file(kTreeTextFile)));
  EXPECT_FALSE(QFile::exists(file(kTreeNodeFile)));
}

TEST_F(TreeCache, DamagedCachesAreRefused) {
  struct Case {
    const char *what;
    std::function<void(const QString &nodes)> damage;
    // Kept apart from the refusal itself, because the scrap kind is refused without this message.
    bool logsNodeError;
    bool filesStay;
  };
  const Case cases[] = {
      {"short node file",
       [](const QString &n) { writeFile(n, readFile(n).left(3 * kTreeNodeRecordSize)); }, true,
       true},
      {"scrap kind",
       [](const QString &n) {
         // Byte 24 is the kind in record 1, that of 本A.
         QByteArray b = readFile(n);
         b[20 + 4] = 2;
         writeFile(n, b);
       },
       false, true},
      {"page under another book",
       [](const QString &n) {
         QByteArray b = readFile(n);
         // Byte 68 is the low byte of the book id; the other three are already zero, so this one
         // write makes it 7.
         b[3 * 20 + 8] = 7; // p1 claims book 7 but sits under book 2
         writeFile(n, b);
       },
       true, true},
      // A node's ids are what selecting it makes current: a book that names
      // a page or scrap would open that page as if it were selected.
      {"book with a scrap id", [](const QString &n) { setId(n, 2, 16, 3); }, true, true},
      {"book with a page id", [](const QString &n) { setId(n, 1, 12, 4); }, true, true},
      {"page with a scrap id", [](const QString &n) { setId(n, 4, 16, 1); }, true, true},
      {"root with a book id", [](const QString &n) { setId(n, 0, 8, 1); }, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    saveSample();
    c.damage(file(kTreeNodeFile));
    QTreeWidget loaded;
    EXPECT_FALSE(LoadTreeData(&loaded, folder));
    EXPECT_EQ(readFile(LogFilePath()).contains("ツリーノード・データ読込みエラー"),
              c.logsNodeError);
    EXPECT_EQ(QFile::exists(file(kTreeNodeFile)), c.filesStay);
  }
}

// The text is read line by line whatever ended the lines; depths that cannot
// describe one tree are refused before any node is made.
TEST_F(TreeCache, TreeTextLinesAndDepths) {
  struct Case {
    const char *what;
    QByteArray text;
    bool loads;
  };
  // Each leading blank or tab counts as one level, so "\t 子B" has depth 2 like two tabs. In the
  // third text 子B has depth 3 right after 本A at depth 1, which leaves it without a parent at depth
  // 2.
  const Case cases[] = {
      {"LF line ends, none after the last line", "パンドレル\n\t本A\n\t\t子B\n\t\t\tp1\n\t\tp2",
       true},
      {"blanks as depth", "パンドレル\r\n 本A\r\n\t 子B\r\n   p1\r\n  p2\r\n", true},
      {"a line two levels deeper", "パンドレル\r\n\t本A\r\n\t\t\t子B\r\n\t\t\tp1\r\n\t\tp2\r\n",
       false},
      {"a second line at depth 0", "パンドレル\r\n本A\r\n\t\t子B\r\n\t\t\tp1\r\n\t\tp2\r\n", false},
      {"a blank line", "パンドレル\r\n\t本A\r\n\r\n\t\t子B\r\n\t\t\tp1\r\n\t\tp2\r\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    saveSample();
    // The node file keeps its five good records, so a refusal can only come from the text.
    writeFile(file(kTreeTextFile), c.text);
    QTreeWidget loaded;
    EXPECT_EQ(LoadTreeData(&loaded, folder), c.loads);
    EXPECT_EQ(readFile(LogFilePath()).contains("ツリー・データ読込みエラー"), !c.loads);
    if (c.loads) {
      QTreeWidgetItem *b = loaded.topLevelItem(0)->child(0)->child(0);
      EXPECT_EQ(b->text(0), "子B");
      EXPECT_EQ(b->child(0)->text(0), "p1");
      EXPECT_EQ(loaded.topLevelItem(0)->child(0)->child(1)->text(0), "p2");
    } else {
      EXPECT_EQ(loaded.topLevelItemCount(), 0);
      EXPECT_TRUE(QFile::exists(file(kTreeNodeFile)));
    }
  }
}

TEST_F(TreeCache, MarkerForcesRebuildAndIsRemoved) {
  QTreeWidget tree;
  fillSample(tree);
  SaveTreeData(&tree, folder, false);
  // The marker's presence is what counts, as it is empty. The cache beside it is intact and would
  // load without it.
  writeFile(file(kTreeErrorMarker), {});
  QTreeWidget loaded;
  EXPECT_FALSE(LoadTreeData(&loaded, folder));
  EXPECT_FALSE(QFile::exists(file(kTreeErrorMarker)));
  EXPECT_TRUE(QFile::exists(file(kTreeTextFile)));
}

TEST_F(TreeCache, CaptionsTheFileCannotHoldLeaveTheMarker) {
  // A leading blank or tab would be read back as one more level of depth, and a line break would
  // give two lines for one record.
  for (const char *caption : {" leading blank", "\ttab", "two\r\nlines"}) {
    SCOPED_TRACE(caption);
    DeleteTreeCache(folder);
    QTreeWidget tree;
    fillSample(tree);
    tree.topLevelItem(0)->child(0)->setText(0, QString::fromUtf8(caption));
    SaveTreeData(&tree, folder, false);
    // The marker makes a later load refuse the cache instead of building a wrong tree from it.
    EXPECT_TRUE(QFile::exists(file(kTreeErrorMarker)));
    EXPECT_TRUE(readFile(LogFilePath()).contains("ツリー・データ保存エラー"));
  }
}

TEST_F(TreeCache, NoCacheSettingWritesNothingAndEmptyTextLoadsNothing) {
  QTreeWidget tree;
  fillSample(tree);
  SaveTreeData(&tree, folder, true);
  EXPECT_FALSE(QFile::exists(file(kTreeTextFile)));

  // Both files exist and agree on zero nodes, so it is the emptiness that is refused, not a
  // missing file or a mismatch.
  writeFile(file(kTreeTextFile), {});
  writeFile(file(kTreeNodeFile), {});
  QTreeWidget loaded;
  EXPECT_FALSE(LoadTreeData(&loaded, folder));
}

} // namespace
