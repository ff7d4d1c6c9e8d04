#include "QVTreeCache.h"

#include "QVCommon.h"
#include "QVNodeImages.h"
#include "QVUtils.h"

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

void logQuietly(const QString &message) {
  try {
    WriteLog(message);
  } catch (...) {
    // The cache is an optimisation: a log that cannot be written must not
    // stop start-up or close.
  }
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

  // Captions and depths first: one line per node.
  QVector<QTreeWidgetItem *> order;
  {
    const bool updates = tree->updatesEnabled();
    tree->setUpdatesEnabled(false);
    tree->clear();
    bool ok = text.open(QIODevice::ReadOnly);
    QByteArray all = ok ? text.readAll() : QByteArray();
    ok = ok && text.error() == QFileDevice::NoError;
    QVector<QTreeWidgetItem *> parents; // parents[d] is the last node at depth d
    const QList<QByteArray> lines = all.split('\n');
    for (int i = 0; ok && i < lines.size(); ++i) {
      QByteArray line = lines[i];
      if (line.endsWith('\r'))
        line.chop(1);
      if (i == lines.size() - 1 && line.isEmpty())
        break; // the CR LF after the last line
      int depth = 0;
      while (depth < line.size() && (line[depth] == '\t' || line[depth] == ' '))
        ++depth;
      // A node can only be one level deeper than the one before it.
      if (depth > parents.size() || (depth == 0 && !parents.isEmpty())) {
        ok = false;
        break;
      }
      auto *node = new QTreeWidgetItem(QStringList(QString::fromUtf8(line.mid(depth))));
      if (depth == 0)
        tree->addTopLevelItem(node);
      else
        parents[depth - 1]->addChild(node);
      parents.resize(depth);
      parents.append(node);
      order.append(node);
    }
    tree->setUpdatesEnabled(updates);
    if (!ok) {
      tree->clear();
      logQuietly(QString::fromUtf8(kTextLoadError));
      return false;
    }
  }
  if (order.isEmpty())
    return false;

  // Then one record per node, in the same order.
  const bool updates = tree->updatesEnabled();
  tree->setUpdatesEnabled(false);
  bool ok = nodes.open(QIODevice::ReadOnly);
  QByteArray records =
      ok ? nodes.read(qint64(order.size()) * kTreeNodeRecordSize) : QByteArray();
  ok = ok && records.size() == qsizetype(order.size()) * kTreeNodeRecordSize;
  bool badKind = false;
  QVector<bool> expand(order.size(), false);
  for (int i = 0; ok && i < order.size(); ++i) {
    bool expanded = false;
    TNodeInfo info;
    DecodeNodeRecord(records.constData() + i * kTreeNodeRecordSize, &expanded, &info);
    if (info.Kind != cNODE_BOOK && info.Kind != cNODE_PAGE && info.Kind != cNODE_ROOT) {
      badKind = true;
      break;
    }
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
  nodes.close();
  if (badKind) {
    tree->setUpdatesEnabled(updates);
    return false;
  }
  if (!ok) {
    tree->clear();
    tree->setUpdatesEnabled(updates);
    logQuietly(QString::fromUtf8(kNodeLoadError));
    return false;
  }
  for (int i = 0; i < order.size(); ++i)
    if (expand[i])
      order[i]->setExpanded(true);
  order.first()->setExpanded(true);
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
    logQuietly(QString::fromUtf8(kTextSaveError));
    return;
  }

  QByteArray records;
  for (QTreeWidgetItem *n = first; n; n = NextNode(n))
    records.append(EncodeNodeRecord(n->isExpanded(), nodeInfo(n)));
  QSaveFile file(pathIn(dbFolder, kTreeNodeFile));
  if (!(file.open(QIODevice::WriteOnly) && file.write(records) == records.size() &&
        file.commit())) {
    markFailure(dbFolder);
    logQuietly(QString::fromUtf8(kNodeSaveError));
  }
}
