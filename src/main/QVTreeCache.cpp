#include "QVTreeCache.h"

#include "QVAbout.h"
#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVNodeImages.h"
#include "QVStepRunner.h"
#include "QVWaitCursor.h"
#include "src/common/QVAppInf.h"
#include "src/common/QVCommon.h"
#include "src/common/QVUtils.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVector>
#include <QtEndian>
#include <cstring>
#include <vector>

namespace {

const char kTextLoadError[] = "WAR : ツリー・データ読込みエラー。 : (QVView.LoadTreeData)";
const char kNodeLoadError[] = "WAR : ツリーノード・データ読込みエラー。 : (QVView.LoadTreeData)";
const char kTextSaveError[] = "WAR : ツリー・データ保存エラー。 : (QVView.SaveTreeData)";
const char kNodeSaveError[] = "WAR : ツリーノード・データ保存エラー。 : (QVView.SaveTreeData)";

QString pathIn(const QString &folder, const char *name) {
  return QDir(folder).filePath(QString::fromLatin1(name));
}

void markFailure(const QString &folder) {
  QFile marker(pathIn(folder, kTreeErrorMarker));
  if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
    marker.close();
}

// Calls visit(node, depth) for every node in tree order (a node, then its
// children, then its next sibling) until it answers false; answers whether
// every node was visited.
template <typename Visit> bool forEachNode(QTreeWidget *tree, Visit visit) {
  struct Frame {
    QTreeWidgetItem *node;
    int next; // the next child to visit
  };
  std::vector<Frame> path;
  for (int t = 0; t < tree->topLevelItemCount(); ++t) {
    QTreeWidgetItem *top = tree->topLevelItem(t);
    if (!visit(top, 0))
      return false;
    path.push_back({top, 0});
    while (!path.empty()) {
      Frame &frame = path.back();
      if (frame.next >= frame.node->childCount()) {
        path.pop_back();
        continue;
      }
      QTreeWidgetItem *child = frame.node->child(frame.next++);
      if (!visit(child, int(path.size())))
        return false;
      path.push_back({child, 0});
    }
  }
  return true;
}

// A caption the line format cannot carry: it would read back at another depth
// or as two lines.
bool captionSurvivesFile(const QString &caption) {
  if (caption.startsWith(' ') || caption.startsWith('\t'))
    return false;
  return !caption.contains('\r') && !caption.contains('\n');
}

TNodeInfo nodeInfo(const QTreeWidgetItem *node) {
  return node->data(0, kNodeInfoRole).value<TNodeInfo>();
}

// The records must describe a tree the database could have produced: the root
// first and only there, books under the root or a book, pages under their own
// book, each with the ids of its kind. Anything else means the cache and the
// database disagree.
bool recordFits(const TNodeInfo &info, const TNodeInfo *parent) {
  if (!NodeIdsFit(info))
    return false;
  switch (info.Kind) {
  case cNODE_ROOT:
    return parent == nullptr;
  case cNODE_BOOK:
    return parent && (parent->Kind == cNODE_ROOT || parent->Kind == cNODE_BOOK);
  case cNODE_PAGE:
    return parent && parent->Kind == cNODE_BOOK && parent->BookId == info.BookId;
  default:
    return false;
  }
}

} // namespace

QByteArray EncodeNodeRecord(bool expanded, const TNodeInfo &info) {
  QByteArray record(kTreeNodeRecordSize, '\0');
  char *p = record.data();
  p[0] = expanded ? 1 : 0;
  p[4] = static_cast<char>(info.Kind);
  qToLittleEndian<qint32>(info.BookId, p + 8);
  qToLittleEndian<qint32>(info.PageId, p + 12);
  qToLittleEndian<qint32>(info.ScrapId, p + 16);
  return record;
}

bool DecodeNodeRecord(const char *record, bool *expanded, TNodeInfo *info) {
  *expanded = record[0] != 0;
  info->Kind = static_cast<std::uint8_t>(record[4]);
  info->BookId = qFromLittleEndian<qint32>(record + 8);
  info->PageId = qFromLittleEndian<qint32>(record + 12);
  info->ScrapId = qFromLittleEndian<qint32>(record + 16);
  return true;
}

QTreeWidgetItem *NextNode(QTreeWidgetItem *node) {
  if (!node)
    return nullptr;
  if (node->childCount() > 0)
    return node->child(0);
  for (QTreeWidgetItem *n = node; n; n = n->parent()) {
    QTreeWidgetItem *parent = n->parent();
    QTreeWidget *tree = n->treeWidget();
    int index = parent ? parent->indexOfChild(n) : tree->indexOfTopLevelItem(n);
    int count = parent ? parent->childCount() : tree->topLevelItemCount();
    if (index + 1 < count)
      return parent ? parent->child(index + 1) : tree->topLevelItem(index + 1);
  }
  return nullptr;
}

void DeleteTreeCache(const QString &dbFolder) {
  for (const char *name : {kTreeTextFile, kTreeNodeFile, kTreeErrorMarker})
    QFile::remove(pathIn(dbFolder, name));
}

namespace {

// One line of the tree text: the node's depth and where its caption lies in
// the text.
struct TCacheLine {
  int depth;
  qsizetype begin;
  qsizetype length;
};

// Splits the text into lines (CR LF or LF; the line break after the last line
// ends it) and checks that the depths describe one tree: the first line at
// depth 0 and no other, each line at most one level deeper than the one
// before it.
bool splitLines(const QByteArray &all, std::vector<TCacheLine> &lines) {
  const char *p = all.constData();
  const qsizetype size = all.size();
  qsizetype start = 0;
  int previous = -1;
  for (;;) {
    const auto *nl = static_cast<const char *>(std::memchr(p + start, '\n', size - start));
    const qsizetype end = nl ? nl - p : size;
    qsizetype stop = end;
    if (stop > start && p[stop - 1] == '\r')
      --stop;
    if (!nl && stop == start)
      break;
    int depth = 0;
    while (start + depth < stop && (p[start + depth] == '\t' || p[start + depth] == ' '))
      ++depth;
    if (depth > previous + 1 || (depth == 0 && previous >= 0))
      return false;
    lines.push_back({depth, start + depth, stop - start - depth});
    previous = depth;
    if (!nl)
      break;
    start = end + 1;
  }
  return true;
}

} // namespace

bool LoadTreeData(QTreeWidget *tree, const QString &dbFolder) {
  const QString marker = pathIn(dbFolder, kTreeErrorMarker);
  if (QFile::exists(marker)) {
    QFile::remove(marker);
    return false;
  }
  QFile text(pathIn(dbFolder, kTreeTextFile));
  QFile nodes(pathIn(dbFolder, kTreeNodeFile));
  if (!text.exists() || !nodes.exists())
    return false;

  tree->clear();
  // Captions and depths first: one line per node.
  QByteArray all;
  std::vector<TCacheLine> lines;
  bool ok = text.open(QIODevice::ReadOnly);
  if (ok) {
    all = text.readAll();
    ok = text.error() == QFileDevice::NoError && splitLines(all, lines);
  }
  if (!ok) {
    WriteLogQuietly(QString::fromUtf8(kTextLoadError));
    return false;
  }
  const qsizetype count = qsizetype(lines.size());
  if (count == 0)
    return false;

  // Then one record per node, in the same order; every record is checked
  // against its parent's before any node is made.
  ok = nodes.open(QIODevice::ReadOnly);
  const QByteArray records = ok ? nodes.read(qint64(count) * kTreeNodeRecordSize) : QByteArray();
  ok = ok && records.size() == count * kTreeNodeRecordSize;
  nodes.close();
  std::vector<TNodeInfo> infos(ok ? count : 0);
  std::vector<bool> expanded(ok ? count : 0);
  std::vector<qsizetype> parents(ok ? count : 0);
  std::vector<qsizetype> lastAt; // lastAt[d]: the last line seen at depth d
  for (qsizetype i = 0; ok && i < count; ++i) {
    bool open = false;
    TNodeInfo &info = infos[i];
    DecodeNodeRecord(records.constData() + i * kTreeNodeRecordSize, &open, &info);
    if (info.Kind != cNODE_BOOK && info.Kind != cNODE_PAGE && info.Kind != cNODE_ROOT)
      return false; // not a tree node at all: rebuilt, the files stay
    const int depth = lines[i].depth;
    lastAt.resize(depth);
    parents[i] = depth > 0 ? lastAt[depth - 1] : -1;
    lastAt.push_back(i);
    expanded[i] = info.Kind == cNODE_BOOK && open;
    ok = recordFits(info, parents[i] >= 0 ? &infos[parents[i]] : nullptr);
  }
  if (!ok) {
    WriteLogQuietly(QString::fromUtf8(kNodeLoadError));
    return false;
  }

  // The nodes are made apart from the tree, which then takes them in one
  // insertion.
  std::vector<QTreeWidgetItem *> made(count);
  for (qsizetype i = 0; i < count; ++i) {
    const int kind = infos[i].Kind;
    auto *node = new TQVTreeNode(
        QString::fromUtf8(all.constData() + lines[i].begin, lines[i].length), infos[i],
        kind == cNODE_BOOK   ? (expanded[i] ? kImageBookOpen : kImageBookClosed)
        : kind == cNODE_PAGE ? kImagePage
                             : kImageRoot);
    if (parents[i] >= 0)
      made[parents[i]]->addChild(node);
    made[i] = node;
  }

  const bool updates = tree->updatesEnabled();
  tree->setUpdatesEnabled(false);
  QTreeWidgetItem *root = made.front();
  tree->addTopLevelItem(root);
  for (qsizetype i = 0; i < count; ++i)
    if (expanded[i])
      made[i]->setExpanded(true);
  root->setExpanded(true);
  tree->setUpdatesEnabled(updates);
  text.remove();
  nodes.remove();
  return true;
}

void SaveTreeData(QTreeWidget *tree, const QString &dbFolder, bool treeNoCache) {
  if (treeNoCache)
    return;
  QByteArray text;
  bool ok = forEachNode(tree, [&text](QTreeWidgetItem *n, int depth) {
    const QString caption = n->text(0);
    if (!captionSurvivesFile(caption))
      return false;
    text.append(depth, '\t');
    text.append(caption.toUtf8());
    text.append("\r\n");
    return true;
  });
  if (ok) {
    QSaveFile file(pathIn(dbFolder, kTreeTextFile));
    ok = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
  }
  if (!ok) {
    markFailure(dbFolder);
    WriteLogQuietly(QString::fromUtf8(kTextSaveError));
    return;
  }

  QByteArray records;
  forEachNode(tree, [&records](QTreeWidgetItem *n, int) {
    records.append(EncodeNodeRecord(n->isExpanded(), nodeInfo(n)));
    return true;
  });
  QSaveFile file(pathIn(dbFolder, kTreeNodeFile));
  if (!(file.open(QIODevice::WriteOnly) && file.write(records) == records.size() &&
        file.commit())) {
    markFailure(dbFolder);
    WriteLogQuietly(QString::fromUtf8(kNodeSaveError));
  }
}

void LoadTree(QTreeWidget *tree, bool rebuild) {
  TQVWaitCursor wait;
  // Loading sets the images itself: the expand handlers stay quiet meanwhile.
  const QSignalBlocker quiet(tree);
  const QString folder = DM->GetDBPath(false);
  if (!rebuild) {
    rebuild = AppInf->TreeNoCache || AppInf->VersionChanged != 0 || AppInf->DBPathChange != 0;
    if (!rebuild) {
      SetSplashMessage(QString::fromUtf8("ツリーデータ読込み中..."));
      rebuild = !LoadTreeData(tree, folder);
    }
  }
  if (rebuild) {
    SetSplashMessage(QString::fromUtf8("ツリー生成中..."));
    // A cache left beside a rebuilt tree could be loaded by a later start
    // whose database no longer matches it.
    DeleteTreeCache(folder);
    const bool updates = tree->updatesEnabled();
    tree->setUpdatesEnabled(false);
    DM->bkMakeTree(tree);
    tree->setUpdatesEnabled(updates);
  }
  if (auto *view = qobject_cast<TQVTreeView *>(tree))
    view->RightClickSelect = true;
  if (AppInf->TreeViewFullExpand) {
    tree->expandAll();
    forEachNode(tree, [](QTreeWidgetItem *n, int) {
      if (NodeImage(n) == kImageBookClosed && n->childCount() > 0)
        SetNodeImage(n, kImageBookOpen);
      return true;
    });
  }
  SetSplashMessage(QString());
  if (AppInf->DBPathChange == 1)
    AppInf->DBPathChange = 0;
}
