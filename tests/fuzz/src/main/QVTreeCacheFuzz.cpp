// The tree cache files as a start finds them in the database folder:
// QVTREE.DAT, QVNODE.DAT and the marker QVTMPERR.LOG.
//
// Input: the tree text, then (after a separator line) the node records, then
// (after another) the marker; a part that is absent is no file.
#include "src/main/QVTreeCache.h"

#include "FuzzSupport.h"
#include "src/common/QVCommon.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TNodeState {
  int depth;
  QString caption;
  TNodeInfo info;
  bool expanded;
  bool operator==(const TNodeState &) const = default;
};

int DepthOf(const QTreeWidgetItem *n) {
  int depth = 0;
  for (n = n->parent(); n; n = n->parent())
    ++depth;
  return depth;
}

std::vector<TNodeState> Snapshot(QTreeWidget &tree) {
  std::vector<TNodeState> nodes;
  for (QTreeWidgetItem *n = tree.topLevelItem(0); n; n = NextNode(n))
    nodes.push_back(
        {DepthOf(n), n->text(0), n->data(0, kNodeInfoRole).value<TNodeInfo>(), n->isExpanded()});
  return nodes;
}

// What a loaded tree must be: the database's shape. One root, expanded;
// books under the root or a book; pages under their own book; each record's
// ids those of its kind, -1 below it.
bool FitsTheDatabase(QTreeWidget &tree, const std::vector<TNodeState> &nodes) {
  if (tree.topLevelItemCount() != 1 || nodes.empty() || !nodes[0].expanded)
    return false;
  std::vector<const TNodeInfo *> parents; // parents[d]: the last node at depth d
  for (const TNodeState &n : nodes) {
    parents.resize(n.depth);
    const TNodeInfo *parent = n.depth > 0 ? parents[n.depth - 1] : nullptr;
    const TNodeInfo &i = n.info;
    bool ok = NodeIdsFit(i);
    switch (i.Kind) {
    case cNODE_ROOT:
      ok = ok && !parent;
      break;
    case cNODE_BOOK:
      ok = ok && parent && (parent->Kind == cNODE_ROOT || parent->Kind == cNODE_BOOK);
      break;
    case cNODE_PAGE:
      ok = ok && parent && parent->Kind == cNODE_BOOK && i.BookId == parent->BookId && !n.expanded;
      break;
    default:
      ok = false;
    }
    if (!ok)
      return false;
    parents.push_back(&n.info);
  }
  return true;
}

bool Exists(const QString &folder, const char *name) {
  return QFile::exists(QDir(folder).filePath(QLatin1String(name)));
}

QByteArray Read(const QString &folder, const char *name) {
  QFile f(QDir(folder).filePath(QLatin1String(name)));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Nothing but the cache files is ever written into the folder.
bool OnlyCacheFiles(const QString &folder) {
  const QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QString &name : names)
    if (name != QLatin1String(kTreeTextFile) && name != QLatin1String(kTreeNodeFile) &&
        name != QLatin1String(kTreeErrorMarker))
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zyfuzz::initQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string dir = zyfuzz::tempDir() + "/work/db";
  const QString folder = QString::fromStdString(dir);
  zyfuzz::resetDir(dir);
  const auto parts = zyfuzz::splitInput(data, size, 3);
  zyfuzz::writeFile(dir + "/" + kTreeTextFile, *parts[0]);
  if (parts[1])
    zyfuzz::writeFile(dir + "/" + kTreeNodeFile, *parts[1]);
  if (parts[2])
    zyfuzz::writeFile(dir + "/" + kTreeErrorMarker, *parts[2]);

  QTreeWidget tree;
  const bool loaded = LoadTreeData(&tree, folder);
  if (!OnlyCacheFiles(folder))
    __builtin_trap();
  if (parts[2]) {
    // A marked cache is never read, and only the marker goes.
    if (loaded || Exists(folder, kTreeErrorMarker) || tree.topLevelItemCount() != 0)
      __builtin_trap();
  }
  if (!loaded) {
    // A cache that is not taken stays as it was; the tree is rebuilt.
    if (Read(folder, kTreeTextFile) != QByteArray::fromStdString(*parts[0]) ||
        (parts[1] && Read(folder, kTreeNodeFile) != QByteArray::fromStdString(*parts[1])))
      __builtin_trap();
    return 0;
  }
  if (!parts[1] || Exists(folder, kTreeTextFile) || Exists(folder, kTreeNodeFile))
    __builtin_trap(); // loading consumes the cache
  const std::vector<TNodeState> nodes = Snapshot(tree);
  if (!FitsTheDatabase(tree, nodes))
    __builtin_trap();

  // What was loaded is written at the next close and reads back the same,
  // unless a caption cannot be carried by the line format; then the marker
  // says so and the next start rebuilds.
  SaveTreeData(&tree, folder, false);
  if (Exists(folder, kTreeErrorMarker)) {
    bool uncarried = false;
    for (const TNodeState &n : nodes)
      uncarried = uncarried || n.caption.contains(QLatin1Char('\r')) ||
                  n.caption.contains(QLatin1Char('\n'));
    if (!uncarried)
      __builtin_trap();
    return 0;
  }
  QTreeWidget again;
  if (!LoadTreeData(&again, folder) || Snapshot(again) != nodes)
    __builtin_trap();
  return 0;
}
