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

int depthOf(QTreeWidgetItem *node) {
  int depth = 0;
  for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
    ++depth;
  return depth;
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
// book. Anything else means the cache and the database disagree.
bool recordFits(QTreeWidgetItem *node, const TNodeInfo &info) {
  QTreeWidgetItem *parent = node->parent();
  switch (info.Kind) {
  case cNODE_ROOT:
    return parent == nullptr;
  case cNODE_BOOK: {
    if (!parent || info.BookId < 0)
      return false;
    TNodeInfo up = nodeInfo(parent);
    return up.Kind == cNODE_ROOT || up.Kind == cNODE_BOOK;
  }
  case cNODE_PAGE: {
    if (!parent || info.PageId < 0)
      return false;
    TNodeInfo up = nodeInfo(parent);
    return up.Kind == cNODE_BOOK && up.BookId == info.BookId;
  }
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

// The nodes read from the cache, held outside any tree until they are all
// there, so that the tree takes them in one insertion.
class TDetachedNodes {
public:
  ~TDetachedNodes() { qDeleteAll(tops_); }
  bool Add(int depth, const QString &caption) {
    // A node can only be one level deeper than the one before it, and only
    // the first line is at depth 0.
    if (depth > parents_.size() || (depth == 0 && !order_.isEmpty()))
      return false;
    auto *node = new QTreeWidgetItem(QStringList(caption));
    if (depth == 0)
      tops_.append(node);
    else
      parents_[depth - 1]->addChild(node);
    parents_.resize(depth);
    parents_.append(node);
    order_.append(node);
    return true;
  }
  const QVector<QTreeWidgetItem *> &Order() const { return order_; }
  // Hands the nodes over to the tree, which then owns them.
  void MoveInto(QTreeWidget *tree) {
    tree->addTopLevelItems(tops_);
    tops_.clear();
  }

private:
  QList<QTreeWidgetItem *> tops_;
  QVector<QTreeWidgetItem *> parents_; // parents_[d] is the last node at depth d
  QVector<QTreeWidgetItem *> order_;
};

bool readCaptions(QFile &text, TDetachedNodes &nodes) {
  if (!text.open(QIODevice::ReadOnly))
    return false;
  const QByteArray all = text.readAll();
  if (text.error() != QFileDevice::NoError)
    return false;
  const QList<QByteArray> lines = all.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r'))
      line.chop(1);
    if (i == lines.size() - 1 && line.isEmpty())
      break; // the CR LF after the last line
    int depth = 0;
    while (depth < line.size() && (line[depth] == '\t' || line[depth] == ' '))
      ++depth;
    if (!nodes.Add(depth, QString::fromUtf8(line.mid(depth))))
      return false;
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
  TDetachedNodes read;
  if (!readCaptions(text, read)) {
    WriteLogQuietly(QString::fromUtf8(kTextLoadError));
    return false;
  }
  const QVector<QTreeWidgetItem *> &order = read.Order();
  if (order.isEmpty())
    return false;

  // Then one record per node, in the same order.
  bool ok = nodes.open(QIODevice::ReadOnly);
  const QByteArray records =
      ok ? nodes.read(qint64(order.size()) * kTreeNodeRecordSize) : QByteArray();
  ok = ok && records.size() == qsizetype(order.size()) * kTreeNodeRecordSize;
  nodes.close();
  QVector<bool> expand(order.size(), false);
  for (int i = 0; ok && i < order.size(); ++i) {
    bool expanded = false;
    TNodeInfo info;
    DecodeNodeRecord(records.constData() + i * kTreeNodeRecordSize, &expanded, &info);
    if (info.Kind != cNODE_BOOK && info.Kind != cNODE_PAGE && info.Kind != cNODE_ROOT)
      return false; // not a tree node at all: rebuilt, the files stay
    if (!recordFits(order[i], info)) {
      ok = false;
      break;
    }
    order[i]->setData(0, kNodeInfoRole, QVariant::fromValue(info));
    if (info.Kind == cNODE_BOOK) {
      expand[i] = expanded;
      SetNodeImage(order[i], expanded ? kImageBookOpen : kImageBookClosed);
    } else {
      SetNodeImage(order[i], info.Kind == cNODE_PAGE ? kImagePage : kImageRoot);
    }
  }
  if (!ok) {
    WriteLogQuietly(QString::fromUtf8(kNodeLoadError));
    return false;
  }

  const bool updates = tree->updatesEnabled();
  tree->setUpdatesEnabled(false);
  QTreeWidgetItem *root = order.first();
  read.MoveInto(tree);
  for (int i = 0; i < order.size(); ++i)
    if (expand[i])
      order[i]->setExpanded(true);
  root->setExpanded(true);
  tree->setUpdatesEnabled(updates);
  text.remove();
  nodes.remove();
  return true;
}

void SaveTreeData(QTreeWidget *tree, const QString &dbFolder, bool treeNoCache) {
  if (treeNoCache)
    return;
  QTreeWidgetItem *first = tree->topLevelItemCount() ? tree->topLevelItem(0) : nullptr;

  QByteArray text;
  bool ok = true;
  for (QTreeWidgetItem *n = first; n; n = NextNode(n)) {
    const QString caption = n->text(0);
    if (!captionSurvivesFile(caption)) {
      ok = false;
      break;
    }
    text.append(QByteArray(depthOf(n), '\t'));
    text.append(caption.toUtf8());
    text.append("\r\n");
  }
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
  for (QTreeWidgetItem *n = first; n; n = NextNode(n))
    records.append(EncodeNodeRecord(n->isExpanded(), nodeInfo(n)));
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
    for (QTreeWidgetItem *n = tree->topLevelItemCount() ? tree->topLevelItem(0) : nullptr; n;
         n = NextNode(n))
      if (NodeImage(n) == kImageBookClosed && n->childCount() > 0)
        SetNodeImage(n, kImageBookOpen);
  }
  SetSplashMessage(QString());
  if (AppInf->DBPathChange == 1)
    AppInf->DBPathChange = 0;
}
