#pragma once

// The tree cache: at an orderly close the book and page tree is written to
// QVTREE.DAT (captions, one line per node, depth as leading TABs) and
// QVNODE.DAT (one 20-byte record per node); the next start rebuilds the tree
// from them instead of from the database. A successful load deletes both, so a
// run that ends without a close leaves no cache. QVTMPERR.LOG marks a failed
// write.

#include <QByteArray>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
struct TNodeInfo;

inline constexpr char kTreeTextFile[] = "QVTREE.DAT";
inline constexpr char kTreeNodeFile[] = "QVNODE.DAT";
inline constexpr char kTreeErrorMarker[] = "QVTMPERR.LOG";
inline constexpr int kTreeNodeRecordSize = 20;

// The node record as stored: Expanded, 3 padding bytes, then TNodeInfo as held
// in memory (kind, 3 padding bytes, book, page and scrap id as little-endian
// 32-bit signed numbers).
QByteArray EncodeNodeRecord(bool expanded, const TNodeInfo &info);
bool DecodeNodeRecord(const char *record, bool *expanded, TNodeInfo *info);

// Rebuilds `tree` from the cache files in dbFolder; true on success (the files
// are then deleted). False leaves the tree empty or partly filled: the caller
// rebuilds from the database, which clears it first.
bool LoadTreeData(QTreeWidget *tree, const QString &dbFolder);

// Writes the cache files for `tree` into dbFolder. Failures are logged and
// leave the marker file, never an exception.
void SaveTreeData(QTreeWidget *tree, const QString &dbFolder, bool treeNoCache);

// Removes the cache files and the marker; used whenever the tree is rebuilt
// from the database, so that a stale cache can never be loaded later.
void DeleteTreeCache(const QString &dbFolder);

// Fills the tree at start-up: from the cache unless rebuild is asked for (or
// the settings call for it: TreeNoCache, a changed data version, a database
// folder set anew or given on the command line), else, or when the cache
// cannot be loaded, from the database. Uses AppInf and DM; reports progress
// on the splash.
void LoadTree(QTreeWidget *tree, bool rebuild);

// The node after `node` in tree order (pre-order), or nullptr.
QTreeWidgetItem *NextNode(QTreeWidgetItem *node);
