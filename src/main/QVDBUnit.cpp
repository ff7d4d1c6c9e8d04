/*
 * Stands between the windows and the Firebird database: it opens, creates and backs up the file,
 * fills trees and lists with books, pages and scraps, and runs the searches. Changes to single
 * items go to the DAO objects, which share the write transaction, while lists read here use a
 * separate read transaction. Long loops call PumpEvents to keep the window alive, so handlers may
 * run between two rows. A text search keeps its current row in FindInf and the find fields; the
 * grep engine calls back into GrepMatch, which lists the row and leaves the file by an exception.
 */
#include "QVDBUnit.h"

#include "QVAbsentNames.h"
#include "QVMemberCache.h"
#include "QVMemberJobs.h"
#include "QVNodeImages.h"
#include "QVNodeList.h"
#include "QVScrapFile.h"
#include "lib/archive/ArcCommandLine.h"
#include "lib/platform/UserFolders.h"
#include "lib/viewers/ImageListView.h"
#include "lib/viewers/RtfReader.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "lib/zy/ZyFileUtils.h"
#include "lib/zy/ZyStrUtils.h"
#include "src/common/QVUtils.h"
#include "src/db/QVScheme.h"

#include <FbQuery.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

// The destructor sets this back to null, but only when it points at the object being destroyed.
TDM *DM = nullptr;

namespace {

const char kBackupError[] = "ERR : テーブル バックアップ エラー";

// Thrown from the match handler once a file's scrap is listed: the rest of
// the file cannot add anything.
struct TStopFile {};

// An empty name becomes "/", the root folder, so an empty folder has to be refused before this is
// called.
QString WithSlash(const QString &dir) {
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// Without a slash lastIndexOf gives -1 and the whole text is returned; "/a/b.txt" gives "b.txt",
// and a path ending in a slash gives an empty name.
QString NamePart(const QString &path) {
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The name in the file system's own encoding, as lstat, the grep engine and the archiver take
// bytes and not a QString.
std::string LocalName(const QString &path) {
  return QFile::encodeName(path).toStdString();
}

// The text the rich-text viewer shows of the file, as UTF-8: its markup,
// fonts and other destinations are no part of it. A picture keeps its place
// (U+FFFC) between the words around it; optional hyphens, shown only where a
// line breaks, are left out. Nothing when the file cannot be read.
std::optional<std::string> ShownRichText(const std::string &local) {
  zy::RtfLimits limits;
  limits.decodePictures = false; // a picture holds no text to find
  QString text;
  if (!zy::LoadRtfText(QFile::decodeName(QByteArray::fromStdString(local)), text, nullptr, nullptr,
                       limits))
    return std::nullopt;
  text.remove(QChar::SoftHyphen);
  return text.toStdString();
}

QString Str(const std::string &utf8) {
  return QString::fromStdString(utf8);
}

// The display name of a type ordinal, made once per ordinal.
const QString &TypeName(int ordinal) {
  // Both the list and the empty fallback are static because a reference is returned. An ordinal
  // outside the list gives the empty name instead of an access past its end.
  static const QList<QString> names = [] {
    QList<QString> list;
    for (int i = 0; i < kScrapTypeCount; ++i)
      list << ScrapTypeName(i);
    return list;
  }();
  static const QString none;
  return ordinal >= 0 && ordinal < names.size() ? names[ordinal] : none;
}

void LogQuietly(const QString &message) {
  try {
    WriteLog(message);
  } catch (...) {
    // The log is the report of last resort.
  }
}

void RequireList(const void *list, const char *what) {
  if (!list)
    throw std::invalid_argument(std::string(what) + ": no list given");
}

void RequireTagList(const void *list, const QString &title, const char *what) {
  RequireList(list, what);
  if (title.isEmpty())
    throw std::invalid_argument(std::string(what) + ": no tag title given");
}

// ---- the book and page tree

struct TNamedId {
  int id;
  QString name;
};

// Rows held in memory so that a tree can be built without a query per book. The key -1 in children
// holds the top-level books. bkMakeTree fills children and pages; bkMakeTreeNode fills children
// and names and reads pages book by book.
struct TTreeRows {
  QHash<int, QVector<TNamedId>> children; // parent id -> child books in id order
  QHash<int, QString> names;
  QHash<int, QVector<TNamedId>> pages; // book id -> pages in id order
};

QTreeWidgetItem *NewNode(const QString &caption, const TNodeInfo &info, int image) {
  return new TQVTreeNode(caption, info, image);
}

// Node data names book, page and scrap in that order, and -1 stands for a level that does not
// apply, so a page node has -1 for its scrap.
QList<QTreeWidgetItem *> PageNodes(int book, const QVector<TNamedId> &pages) {
  QList<QTreeWidgetItem *> nodes;
  nodes.reserve(pages.size());
  for (const TNamedId &p : pages)
    nodes << NewNode(p.name, NewNodeInfo(cNODE_PAGE, book, p.id, -1), kImagePage);
  return nodes;
}

// A book node with its subtree, not yet in a tree. A book met a second time
// (parent ids that loop) is not followed again.
template <typename PagesOf>
QTreeWidgetItem *BuildBookNode(const TTreeRows &rows, int book, const QString &name,
                               QSet<int> &visited, const PagesOf &pagesOf) {
  // Marked before going down: when 5 is the parent of 3 and 3 the parent of 5, building 3 leads to
  // 5, which finds 3 already visited, and the recursion ends there.
  visited.insert(book);
  QTreeWidgetItem *node = NewNode(name, NewNodeInfo(cNODE_BOOK, book, -1, -1), kImageBookClosed);
  QList<QTreeWidgetItem *> kids;
  for (const TNamedId &child : rows.children.value(book))
    if (!visited.contains(child.id))
      kids << BuildBookNode(rows, child.id, child.name, visited, pagesOf);
  // Pages come after the child books, so a book's folders stand above its pages in the tree.
  kids += PageNodes(book, pagesOf(book));
  node->addChildren(kids);
  return node;
}

// Joins titles read in (id, title) order into "a, b" per id.
void AppendTag(QHash<int, QString> &texts, int id, const QString &title) {
  // The index operator makes an empty entry for a new id, so its first title gets no separator:
  // rows (7, "a") and (7, "b") end as "a, b" under 7.
  QString &text = texts[id];
  if (!text.isEmpty())
    text += QStringLiteral(", ");
  text += title;
}

} // namespace

// ---- creation

TDM::TDM(QObject *owner)
    : QObject(owner), IBTransaction(IBDatabase, fbdb::FbTransaction::Kind::Write),
      IBTransactionSelect(IBDatabase, fbdb::FbTransaction::Kind::Read) {
  ArchiveFile.Options().x = 0;
  ArchiveFile.Options().n = 1;
  AssocIcon = new zy::TZyAssocIcon(this);
  Grep.SetUseFuzzyCharDic(true);
  Grep.SetUseSynonymDic(false);
  Grep.Cancel = false;
  // GrepMatch leaves by throwing TStopFile through the engine; GrepScrap, which started the
  // engine, catches it.
  Grep.OnMatch = [this](zy::search::TGrep &, const zy::search::RE_LineInfo_t &) { GrepMatch(); };
  // Called by the engine while it works on one file, where the row loop's own PumpEvents is not
  // reached. Rows found so far go out first so that the same round of events can paint them.
  Grep.EventPump = [this] {
    FlushFound();
    QCoreApplication::processEvents();
  };
  // All five DAO objects get the same write transaction, so calls to several of them under one
  // TQVTransGuard succeed or fail together, as in bmAddBookMark.
  BookDao = std::make_unique<TQVBookDao>(IBDatabase, IBTransaction);
  PageDao = std::make_unique<TQVPageDao>(IBDatabase, IBTransaction);
  ScrapDao = std::make_unique<TQVScrapDao>(IBDatabase, IBTransaction);
  BookmarkDao = std::make_unique<TQVBookmarkDao>(IBDatabase, IBTransaction);
  TagItemDao = std::make_unique<TQVTagItemDao>(IBDatabase, IBTransaction);
  // AppInf keeps a pointer to this object until the destructor replaces it with null. AppInf
  // itself may be missing, which the other methods also allow for.
  if (AppInf)
    AppInf->SetScrapInfo(this);
}

TDM::~TDM() {
  if (AppInf)
    AppInf->SetScrapInfo(nullptr);
  if (DM == this)
    DM = nullptr;
}

// Connects on demand, so callers need not check the connection, and picks the transaction: reading
// stays apart from a change that is in progress. Starting and ending the transaction is left to
// the caller's guard.
std::unique_ptr<fbdb::FbQuery> TDM::CreateQuery(bool forReading) {
  IBDatabase.connect();
  return std::make_unique<fbdb::FbQuery>(IBDatabase,
                                         forReading ? IBTransactionSelect : IBTransaction);
}

// Runs one statement in its own read transaction and calls row once per record. The query is made
// before the guard because CreateQuery is what connects. An exception from bind or row skips the
// Commit and leaves the end of the transaction to the guard.
void TDM::ReadSelect(const std::string &sql, const Binder &bind, const Binder &row) {
  auto q = CreateQuery(true);
  TQVTransGuard guard(IBTransactionSelect);
  q->setSql(sql);
  if (bind)
    bind(*q);
  q->execute();
  while (q->next())
    row(*q);
  // The cursor is closed before the transaction it belongs to ends.
  q->close();
  guard.Commit();
}

// The folders in their stored order, as "/a;/b". Loops over many scraps take this once and pass it
// on to Resolve instead of joining it again per scrap.
QString TDM::SearchPath() const {
  if (!AppInf)
    return {};
  QStringList dirs;
  for (int i = 0; i < AppInf->ScrapSearchDirs.Count(); ++i)
    dirs << AppInf->ScrapSearchDirs[i];
  return dirs.join(QLatin1Char(';'));
}

bool TDM::UsePlugins() const {
  return AppInf && AppInf->ViewOption.SPIAvailable && AppInf->ViewOption.UseSPI;
}

void TDM::PumpEvents() {
  const auto now = std::chrono::steady_clock::now();
  // At most one round of events per 16 ms, about 60 a second, so that a loop over many rows does
  // not spend its time here. A caller that sets lastPump_ to {} gets its first round at once.
  if (now - lastPump_ >= std::chrono::milliseconds(16)) {
    // Noted before the events run, so a nested call from a handler returns at once while the 16 ms
    // last.
    lastPump_ = now;
    FlushFound();
    QCoreApplication::processEvents();
  }
}

void TDM::FlushFound() {
  // A tenth of a second between batches: each batch repaints the list.
  const auto now = std::chrono::steady_clock::now();
  // findOut_ is set only while spFindScrap runs; for the other loops that pump events this does
  // nothing.
  if (findOut_ && now - lastFlush_ >= std::chrono::milliseconds(100)) {
    lastFlush_ = now;
    findOut_->Flush();
  }
}

// ---- start, database path, creation, backup

QString TDM::GetDBPath(bool wantFileName) const {
  // The folder form ends in a slash so that a file name can be appended directly, as BackupDB
  // does. Without a database file both forms are empty.
  const QString file = QFile::decodeName(QByteArray::fromStdString(IBDatabase.fileName()));
  if (file.isEmpty() || wantFileName)
    return file;
  return WithSlash(QFileInfo(file).absolutePath());
}

bool TDM::DBFileExists(const QString &folder) {
  return QFileInfo(WithSlash(folder) + QLatin1String(kDBFileName)).isFile();
}

void TDM::ConnectDB(const QString &fileName) {
  OpenDatabase(IBDatabase, fileName);
}

// Uses the one connection object for the whole job: it makes the new file, builds the tables in
// it, and then ends on the new file, on the old one, or detached when there was no old one. Errors
// derived from std::exception leave as EQVError.
void TDM::CreateDatabase(const QString &folder, bool switchToNew) {
  if (folder.isEmpty())
    throw std::invalid_argument("CreateDatabase: no folder given");
  // Read first, as the connection object is about to be pointed at the new file and the old name
  // is needed for the way back.
  const QString oldFile = GetDBPath(true);
  const QString newFile = WithSlash(folder) + QLatin1String(kDBFileName);
  // Only a file this call made may be removed after a failure: never the
  // file in use, nor one that could not be deleted beforehand.
  const bool existedBefore = QFileInfo::exists(newFile);
  bool created = false;
  try {
    CreateDBFile(IBDatabase, newFile);
    created = true;
    {
      // In a block of its own so that the query is gone before the connection is moved to another
      // file.
      fbdb::FbQuery q(IBDatabase, IBTransaction);
      CreateSchema(q);
    }
    if (switchToNew)
      OpenDatabase(IBDatabase, newFile);
    else if (!oldFile.isEmpty())
      OpenDatabase(IBDatabase, oldFile);
    else
      IBDatabase.detach();
  } catch (const std::exception &e) {
    // Copied first, since the clean-up below makes further database calls before the text is used.
    const QString message = QString::fromUtf8(e.what());
    // A file that was there before and could not be replaced has created false and existedBefore
    // true, and stays. A file left half made has existedBefore false and goes, even though created
    // was never set.
    if ((created || !existedBefore) && QFileInfo::exists(newFile)) {
      if (IBDatabase.connected())
        IBDatabase.detach();
      QFile::remove(newFile);
    }
    // Only a call that was to stay on the old file goes back to it, and only when the failure or
    // the removal above has ended the connection.
    if (!switchToNew && !oldFile.isEmpty() && !IBDatabase.connected()) {
      try {
        OpenDatabase(IBDatabase, oldFile);
      } catch (...) {
        // The error being reported is the creation's.
      }
    }
    throw EQVError(message);
  }
}

// Copies the database file beside itself with the connection closed, then connects again. No
// failure leaves this method as an exception: each one ends as a line in the log, so a caller
// cannot tell from the call whether a backup was made.
void TDM::BackupDB() {
  const QString folder = GetDBPath(false);
  if (folder.isEmpty())
    return;
  const bool attached = IBDatabase.connected();
  // A copy taken while a transaction is open could mix old and new pages.
  if (attached && (IBTransaction.active() || IBTransactionSelect.active())) {
    LogQuietly(QString::fromUtf8(kBackupError));
    return;
  }
  bool copied = false;
  try {
    if (attached)
      IBDatabase.detach();
    copied = zy::CopyFileTo(folder + QLatin1String(kDBFileName),
                            folder + QLatin1String(kDBBackupName), true);
    // Inside the try block, so a connection that cannot be restored is logged as a failed backup
    // even when the copy itself was made.
    if (attached)
      IBDatabase.connect();
  } catch (...) {
    copied = false;
  }
  if (!copied)
    LogQuietly(QString::fromUtf8(kBackupError));
}

// ---- books and pages: forwarding

int TDM::bkGetLastBookID(int parent, int excluded) {
  return BookDao->GetLastBookID(parent, excluded);
}
int TDM::bkGetChildCount(int parent) {
  return BookDao->GetChildCount(parent);
}
QString TDM::bkGetBookName(int book) {
  return BookDao->GetBookName(book);
}
bool TDM::bkGetBook(int book, TBookItem &item) {
  return BookDao->LoadItem(book, item);
}
void TDM::bkAddBook(TBookItem &item, int parent) {
  BookDao->Insert(item, parent);
}
void TDM::bkRename(int book, const QString &name) {
  BookDao->Rename(book, name);
}
QString TDM::pgGetPageName(int book, int page) {
  return PageDao->GetPageName(book, page);
}
int TDM::pgGetPageCount(int book) {
  return PageDao->GetPageCount(book);
}
bool TDM::pgGetPage(int book, int page, TPageItem &item) {
  return PageDao->LoadItem(book, page, item);
}
QString TDM::pgGetKeyword(int book, int page) {
  return PageDao->GetKeyword(book, page);
}
void TDM::pgSetKeyword(int book, int page, const QString &text) {
  PageDao->SetKeyword(book, page, text);
}
void TDM::pgRename(int book, int page, const QString &name) {
  PageDao->Rename(book, page, name);
}
void TDM::pgAddPage(TPageItem &item, int book) {
  PageDao->Insert(item, book);
}
void TDM::pgUpdatePage(const TPageItem &item) {
  PageDao->Update(item);
}
void TDM::pgDeletePage(int book, int page) {
  PageDao->Delete(book, page);
}
int TDM::pgMovePage(int srcBook, int srcPage, int dstBook) {
  return PageDao->MovePage(srcBook, srcPage, dstBook);
}

// ---- books and pages: trees and lists

void TDM::bkMakeTree(QTreeWidget *tree) {
  RequireList(tree, "bkMakeTree");
  // Turns null when the tree is destroyed while PumpEvents runs below; a plain pointer would
  // dangle.
  const QPointer<QTreeWidget> target(tree);
  // Built apart from the tree and put in at the end: window events run
  // between the books, and one of them may clear or rebuild the tree.
  const QString rootName = AppInf ? AppInf->TreeViewRootNodeName : QString();
  // The unique_ptr owns the unattached nodes, so they are freed when the tree has gone or an
  // exception ends the build.
  std::unique_ptr<QTreeWidgetItem> root(NewNode(rootName, NewNodeInfo(-1, -1, -1, -1), kImageRoot));

  TTreeRows rows;
  {
    // Both tables are read in one transaction and completely before any window events run, so no
    // cursor is open while handlers work and the build uses memory only.
    auto q = CreateQuery(true);
    TQVTransGuard guard(IBTransactionSelect);
    q->setSql("SELECT book_id, book_name, parent_id FROM qv_book ORDER BY book_id");
    q->execute();
    while (q->next())
      rows.children[int(q->getInt(2))].push_back({int(q->getInt(0)), Str(q->getString(1))});
    q->setSql("SELECT book_id, page_id, page_name FROM qv_page ORDER BY book_id, page_id");
    q->execute();
    while (q->next())
      rows.pages[int(q->getInt(0))].push_back({int(q->getInt(1)), Str(q->getString(2))});
    q->close();
    guard.Commit();
  }
  // Shared by all top-level books, so each book gets at most one node in the whole tree.
  QSet<int> visited;
  const auto pagesOf = [&rows](int book) { return rows.pages.value(book); };
  for (const TNamedId &book : rows.children.value(-1)) {
    if (visited.contains(book.id))
      continue;
    root->addChild(BuildBookNode(rows, book.id, book.name, visited, pagesOf));
    PumpEvents();
  }
  if (!target)
    return; // the window went away meanwhile
  // Nothing pumps events from here to the end, so the old nodes are replaced in one go.
  target->clear();
  // The tree takes ownership of the root node with addTopLevelItem.
  QTreeWidgetItem *node = root.release();
  target->addTopLevelItem(node);
  node->setExpanded(true);
}

QTreeWidgetItem *TDM::bkMakeTreeNode(QTreeWidget *tree, QTreeWidgetItem *parent, int book,
                                     const QString &name) {
  // Builds one book's subtree and appends it. No events run in here, so the plain tree and parent
  // pointers stay valid to the end. An empty name is looked up among the books read.
  RequireList(tree, "bkMakeTreeNode");
  TTreeRows rows;
  ReadSelect("SELECT book_id, book_name, parent_id FROM qv_book ORDER BY book_id", nullptr,
             [&](fbdb::FbQuery &q) {
               const int id = int(q.getInt(0));
               const QString bookName = Str(q.getString(1));
               rows.children[int(q.getInt(2))].push_back({id, bookName});
               rows.names.insert(id, bookName);
             });
  QSet<int> visited;
  // Pages are read per book, since one subtree may need few of them; bkMakeTree needs nearly all
  // and reads the table once. Each call is a transaction of its own, which is possible because the
  // read of the books has ended.
  const auto pagesOf = [this](int id) {
    QVector<TNamedId> pages;
    ReadSelect(
        "SELECT page_id, page_name FROM qv_page WHERE book_id = :book_id ORDER BY page_id",
        [id](fbdb::FbQuery &q) { q.setInt("book_id", id); },
        [&pages](fbdb::FbQuery &q) {
          pages.push_back({int(q.getInt(0)), Str(q.getString(1))});
        });
    return pages;
  };
  QTreeWidgetItem *node =
      BuildBookNode(rows, book, name.isEmpty() ? rows.names.value(book) : name, visited, pagesOf);
  if (parent)
    parent->addChild(node);
  else
    tree->addTopLevelItem(node);
  return node;
}

// Appends only: nodes already under bookNode stay, so calling this twice for a book shows its
// pages twice. Without bookNode the pages become top-level items.
void TDM::pgMakeTree(QTreeWidget *tree, QTreeWidgetItem *bookNode, int book) {
  RequireList(tree, "pgMakeTree");
  QVector<TNamedId> pages;
  ReadSelect(
      "SELECT page_id, page_name FROM qv_page WHERE book_id = :book_id ORDER BY page_id",
      [book](fbdb::FbQuery &q) { q.setInt("book_id", book); },
      [&pages](fbdb::FbQuery &q) {
        pages.push_back({int(q.getInt(0)), Str(q.getString(1))});
      });
  const QList<QTreeWidgetItem *> nodes = PageNodes(book, pages);
  if (bookNode)
    bookNode->addChildren(nodes);
  else
    tree->addTopLevelItems(nodes);
}

// A tag row shows its level by its ids: page -1 and scrap -1 belong to a book, a page above 0 with
// scrap -1 to a page, and a scrap above 0 to a scrap. The three text methods each pick one level
// and return titles joined per id.
QHash<int, QString> TDM::BookTagTexts(int parent) {
  QHash<int, QString> texts;
  // "+ 0" keeps the optimiser from driving the join with a scan of the whole
  // tag table: the child books come first, each tag then by idx_tag_item.
  ReadSelect(
      "SELECT t.book_id, t.title FROM qv_book b JOIN qv_tag_item t ON t.book_id = b.book_id + 0 "
      "WHERE b.parent_id = :parent_id AND t.page_id = -1 AND t.scrap_id = -1 ORDER BY "
      "t.book_id, t.title",
      [parent](fbdb::FbQuery &q) { q.setInt("parent_id", parent); },
      [&](fbdb::FbQuery &q) { AppendTag(texts, int(q.getInt(0)), Str(q.getString(1))); });
  return texts;
}

// Tags of the book's pages only; the book's own tags have page -1 and are left out.
QHash<int, QString> TDM::PageTagTexts(int book) {
  QHash<int, QString> texts;
  ReadSelect(
      "SELECT page_id, title FROM qv_tag_item WHERE book_id = :book_id AND page_id > 0 AND "
      "scrap_id = -1 ORDER BY page_id, title",
      [book](fbdb::FbQuery &q) { q.setInt("book_id", book); },
      [&](fbdb::FbQuery &q) { AppendTag(texts, int(q.getInt(0)), Str(q.getString(1))); });
  return texts;
}

// Tags of the page's scraps only; the page's own tags have scrap -1 and are left out.
QHash<int, QString> TDM::ScrapTagTexts(int book, int page) {
  QHash<int, QString> texts;
  ReadSelect(
      "SELECT scrap_id, title FROM qv_tag_item WHERE book_id = :book_id AND page_id = :page_id "
      "AND scrap_id > 0 ORDER BY scrap_id, title",
      [book, page](fbdb::FbQuery &q) {
        q.setInt("book_id", book);
        q.setInt("page_id", page);
      },
      [&](fbdb::FbQuery &q) { AppendTag(texts, int(q.getInt(0)), Str(q.getString(1))); });
  return texts;
}

// Mode 1 lists child books and pages with a leading column for the kind, mode 2 books only and
// mode 3 pages only. Another mode leaves the list empty.
void TDM::bkMakeList(QWidget *list, int parentBook, int mode) {
  RequireList(list, "bkMakeList");
  TQVNodeListWriter out(list);
  out.Clear();
  out.SetImages(NodeImagePixmaps(zy::TZyAssocIcon::kLargeSize),
                NodeImagePixmaps(zy::TZyAssocIcon::kSmallSize));
  const bool withKind = mode == 1;
  if (mode == 1 || mode == 2) {
    TBookList books;
    BookDao->LoadChildren(parentBook, books);
    // With no child books the join is not run at all.
    const QHash<int, QString> tags =
        books.Count() ? BookTagTexts(parentBook) : QHash<int, QString>();
    for (int i = 0; i < books.Count(); ++i) {
      const TBookDto b = books.Items(i);
      QStringList sub;
      if (withKind)
        sub << QStringLiteral("ブック");
      // The empty text holds the place of the keyword column, which only pages fill; without it a
      // book's tags would land under the keywords.
      sub << QString() << tags.value(b.BookId);
      out.Add(QString(), b.BookName, kImageBookClosed, sub, b.NewNodeInfo());
    }
  }
  if (mode == 1 || mode == 3) {
    TPageList pages;
    PageDao->LoadRecords(parentBook, pages);
    const QHash<int, QString> tags =
        pages.Count() ? PageTagTexts(parentBook) : QHash<int, QString>();
    for (int i = 0; i < pages.Count(); ++i) {
      const TPageDto p = pages.Items(i);
      QStringList sub;
      if (withKind)
        sub << QStringLiteral("ページ");
      sub << p.Keywords << tags.value(p.PageId);
      out.Add(QString(), p.PageName, kImagePage, sub, p.NewNodeInfo());
    }
  }
}

// ---- books and pages: move and delete

int TDM::bkMoveBook(int book, int newParent) {
  // The target is a real book or -1, the root. Thus 0 and -2 are refused, as is moving the root
  // itself.
  if (book <= 0 || (newParent <= 0 && newParent != -1))
    return -1;
  return BookDao->MoveBook(book, newParent);
}

void TDM::bkDelete(int book) {
  BookDao->DeleteWithChildren(book);
}

void TDM::bkDeleteChild(int book) {
  // The guard spans all children, so an exception partway skips the Commit for the deletions
  // already made too.
  TQVTransGuard guard(IBTransaction);
  TBookList children;
  BookDao->LoadChildren(book, children);
  // A book stored as its own parent is among its children; deleting it here would remove the very
  // book that is to stay.
  for (int i = 0; i < children.Count(); ++i)
    if (children.Items(i).BookId != book)
      BookDao->DeleteWithChildren(children.Items(i).BookId);
  guard.Commit();
}

void TDM::pgBlockDeletePage(int book) {
  TQVTransGuard guard(IBTransaction);
  TPageList pages;
  // The list is complete before the first deletion, so the loop does not read from rows it is
  // removing.
  PageDao->LoadRecords(book, pages);
  for (int i = 0; i < pages.Count(); ++i)
    PageDao->Delete(book, pages.Items(i).PageId);
  guard.Commit();
}

// ---- scraps: forwarding

void TDM::spAddScrap(const TRecScrap &scrap) {
  ScrapDao->InsertNew(scrap);
}
int TDM::spBlockDeleteScrap(int book, int page, bool withBookmarksAndTags) {
  return ScrapDao->DeleteByPage(book, page, withBookmarksAndTags);
}
QVScrapType TDM::spGetFileType(int book, int page, int scrap) {
  // Only the low seven bits hold the type: a stored 130 comes back as 2.
  return QVScrapType(ScrapDao->GetFileType(book, page, scrap) & 127);
}
bool TDM::spGetFileName(int book, int page, int scrap, QString &fileName, QString &arcFileName) {
  return ScrapDao->GetFileNames(book, page, scrap, fileName, arcFileName);
}
int TDM::spGetScrapCount(int book, int page) {
  return ScrapDao->GetScrapCount(book, page);
}
double TDM::spUpdateFile(int book, int page, int scrap, const QString &fileName) {
  return ScrapDao->UpdateFile(book, page, scrap, fileName);
}

// ---- scraps: list, delete, copy, move

QString TDM::MemberPath(const QString &archive, const QString &member) const {
  // The same temporary folder and fallback as in ExtractArchive, so the path foretold for a member
  // and the one it is extracted to start from one place.
  const QString temp = AppInf ? AppInf->TempDir : zy::RunTempFolder();
  return TQVMemberJobs::MemberPath(temp, archive, member);
}

QString TDM::MemberOrFile(const QString &file, const QString &arc) {
  // Gives a name that can be opened: the file itself, or a copy of the archive member. An empty
  // result covers a failed extraction as well as one stopped by the user.
  if (arc.isEmpty())
    return file;
  try {
    // Archives the member jobs do not handle are extracted directly, and no window events run from
    // here until that is done.
    if (!TQVMemberJobs::CanExtract(arc))
      return ExtractArchive(arc, file, false);
    // Extracted beside the search, which goes on answering the window and
    // stops the extraction with itself.
    TQVMemberJobs::TTicket job =
        TQVMemberJobs::Instance().Start(arc, file, MemberPath(arc, file), false);
    // The wait keeps pumping events, and a true result from the function ends it, so a stop
    // request also ends a long extraction.
    return job.Wait([this] {
      PumpEvents();
      return StopRequested(true);
    })
               ? job.Path()
               : QString();
  } catch (const std::exception &) {
    return {}; // an archive the component cannot read counts as a failed extraction
  }
}

QString TDM::DisplayPath(const QString &searchPath, const TScrapDto &scrap, QString *file) {
  QString name = scrap.FileName, arc = scrap.ArcFileName;
  // Resolve works on copies, so the stored names are still there as the fallback: a file that is
  // not found is listed under its stored name and not left out.
  const bool found = Resolve(searchPath, scrap.BookId, scrap.PageId, scrap.ScrapId, name, arc);
  if (file)
    *file = found ? name : scrap.FileName;
  if (!found || arc.isEmpty())
    return found ? name : scrap.FileName;
  // Where the member's copy will be: extracted when a thumbnail or the
  // viewer needs it, never for the list itself.
  const QString path = MemberPath(arc, name);
  // Ties the foretold path to its archive and member, because the list row carries only the path.
  if (TQVMemberJobs::CanExtract(arc))
    TQVMemberJobs::Instance().Announce(path, arc, name);
  return path;
}

void TDM::spMakeList(zy::TImageListView *list, int book, int page) {
  RequireList(list, "spMakeList");
  TQVNodeListWriter out(list);
  out.Clear();
  out.SetImages(AssocIcon->LargeImages(), AssocIcon->SmallImages());
  TScrapList scraps;
  ScrapDao->LoadRecords(book, page, scraps);
  // Tags are read once for the page, like the search path, and looked up per row, instead of a
  // query for each scrap.
  const QHash<int, QString> tags = ScrapTagTexts(book, page);
  const QString searchPath = SearchPath();
  const int urlIcon = AssocIcon->IconIndexOf(QStringLiteral(".url"));
  for (int i = 0; i < scraps.Count(); ++i) {
    const TScrapDto s = scraps.Items(i);
    QString file; // the resolved file, or the member, named in the caption
    const QString path = DisplayPath(searchPath, s, &file);
    const bool web = IsWebAddress(path);
    // A web address is its own caption, as NamePart would leave only its last part, or nothing
    // when it ends in a slash.
    out.Add(path, web ? path : NamePart(file), web ? urlIcon : AssocIcon->IconIndexOfFile(path),
            {TypeName(s.FileType), FormatDateTimeText(s.DateTime), s.ArcFileName,
             tags.value(s.ScrapId)},
            s.NewNodeInfo());
  }
}

void TDM::spDeleteScrap(int book, int page, int scrap, bool withBookmark) {
  ScrapDao->DeleteScrap(book, page, scrap, withBookmark);
}

bool TDM::spCopyScrap(int srcBook, int srcPage, int srcScrap, int dstBook, int dstPage) {
  TScrapItem item;
  // The source row is read whole before the insert, so a copy within the same page works like any
  // other. False means the source no longer exists.
  if (!ScrapDao->LoadItem(srcBook, srcPage, srcScrap, item))
    return false;
  ScrapDao->InsertItem(item, dstBook, dstPage);
  return true;
}

void TDM::spMoveScrap(int srcBook, int srcPage, int srcScrap, int dstBook, int dstPage) {
  // Scrap -1 stands for the whole page: all of its scraps move to the target page.
  if (srcScrap == -1)
    ScrapDao->MovePage(srcBook, srcPage, dstBook, dstPage);
  else
    ScrapDao->MoveScrap(srcBook, srcPage, srcScrap, dstBook, dstPage);
}

// ---- scraps: the sort list and its store

void TDM::spMakeSortList(int book, int page, QTreeWidget *list) {
  RequireList(list, "spMakeSortList");
  ClearNodeList(list);
  QList<QTreeWidgetItem *> items;
  // The LEFT JOIN keeps scraps that have no bookmark; an inner join would drop them from the list.
  ReadSelect(
      "SELECT   sc.file_name, sc.file_type, sc.date_time,   sc.arc_file_name, sc.bookmark_id, "
      "sc.scrap_id,   bm.title  FROM    qv_scrap sc LEFT JOIN qv_bkmk bm ON sc.bookmark_id = "
      "bm.bookmark_id  WHERE    sc.book_id = :book_id AND sc.page_id = :page_id  ORDER BY "
      "sc.scrap_id",
      [&](fbdb::FbQuery &q) {
        q.setInt("book_id", book);
        q.setInt("page_id", page);
      },
      [&](fbdb::FbQuery &q) {
        // A scrap without a file name is not listed; storing the order
        // keeps it after the listed ones (spBlockAddScrap).
        const QString name = Str(q.getString(0));
        if (name.isEmpty())
          return;
        const int type = int(q.getInt(1));
        const double time = q.isNull(2) ? 0 : TQVBaseDao::FromFbDateTime(q.getDateTime(2));
        TRecBookmark bookmark;
        // An id below 1 means no bookmark, and the default record is stored so that SortRowsOf
        // still finds a value under its role.
        if (q.getInt(4) >= 1) {
          bookmark.BookmarkId = int(q.getInt(4));
          bookmark.Title = Str(q.getString(6));
        }
        auto *item = new QTreeWidgetItem(
            {name, TypeName(type), FormatDateTimeText(time), Str(q.getString(3))});
        const int icon = AssocIcon->IconIndexOfFile(name);
        item->setIcon(0, QIcon(AssocIcon->SmallImage(icon)));
        // The roles carry what the visible texts cannot give back: the old scrap id, the bookmark
        // and the exact time as a number. SortRowsOf reads these back when the order is stored.
        item->setData(0, kNodeImageRole, icon);
        item->setData(0, kNodeInfoRole,
                      QVariant::fromValue(NewNodeInfo(cNODE_SCRAP, book, page, int(q.getInt(5)))));
        item->setData(0, kRecBookmarkRole, QVariant::fromValue(bookmark));
        item->setData(0, kScrapDateTimeRole, time);
        items << item;
      });
  // Added together after the read, so the list is not updated row by row while the query is open.
  list->addTopLevelItems(items);
}

// Turns the list in its present order into plain rows, the reverse of spMakeSortList. A row
// without scrap node data keeps the default OldScrapId.
QList<TQVSortRow> TDM::SortRowsOf(QTreeWidget *list) {
  RequireList(list, "SortRowsOf");
  QList<TQVSortRow> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *item = list->topLevelItem(i);
    TQVSortRow row;
    const QVariant info = item->data(0, kNodeInfoRole);
    if (info.canConvert<TNodeInfo>() && info.value<TNodeInfo>().Kind == cNODE_SCRAP)
      row.OldScrapId = info.value<TNodeInfo>().ScrapId;
    row.FileName = item->text(0);
    // The type is recovered from its displayed title, so titles and ordinals have to match in both
    // directions.
    row.FileType = GetFileTypeByTitle(item->text(1)) & 127;
    const QVariant time = item->data(0, kScrapDateTimeRole);
    // The number under the role is exact; the displayed text is parsed only for rows that carry no
    // such value.
    if (time.isValid())
      row.DateTime = time.toDouble();
    else
      ParseDateTimeText(item->text(2), row.DateTime);
    row.ArcFileName = item->text(3);
    row.BookmarkId = item->data(0, kRecBookmarkRole).value<TRecBookmark>().BookmarkId;
    rows << row;
  }
  return rows;
}

void TDM::spBlockAddScrap(int book, int page, QTreeWidget *list) {
  spBlockAddScrap(book, page, SortRowsOf(list));
}

void TDM::spBlockAddScrap(int book, int page, const QList<TQVSortRow> &rows) {
  // Renumbers the page's scraps from 1 in list order. With 1, 2, 3 stored and a list of old 3, a
  // new row and old 1: all become -1, -2, -3, then -3 turns into 1, the new row is inserted as 2,
  // -1 turns into 3, and the unlisted -2 follows as 4.
  auto q = CreateQuery(false);
  auto move = CreateQuery(false);
  auto insert = CreateQuery(false);
  // One transaction for all steps: ending between them with a commit would leave scraps with
  // negative numbers and without their tags.
  TQVTransGuard guard(IBTransaction);
  const auto bindPage = [&](fbdb::FbQuery &st) {
    st.setInt("book_id", book);
    st.setInt("page_id", page);
  };

  // The page's scraps and their scrap-level tags as they stand.
  QList<int> existing;
  q->setSql("SELECT scrap_id FROM qv_scrap WHERE book_id = :book_id AND page_id = :page_id "
            "AND scrap_id > 0 ORDER BY scrap_id");
  bindPage(*q);
  q->execute();
  while (q->next())
    existing << int(q->getInt(0));
  // Tags refer to scraps by number, so they are remembered here with the old numbers, deleted, and
  // written again at the end with the new ones.
  QList<QPair<QString, int>> tags;
  q->setSql("SELECT title, scrap_id FROM qv_tag_item WHERE book_id = :book_id AND page_id = "
            ":page_id AND scrap_id > 0");
  bindPage(*q);
  q->execute();
  while (q->next())
    tags.append({Str(q->getString(0)), int(q->getInt(1))});

  // Negative numbers are free, so no later step collides with the unique key.
  q->setSql("UPDATE qv_scrap SET scrap_id = -scrap_id WHERE book_id = :book_id AND page_id = "
            ":page_id AND scrap_id > 0");
  bindPage(*q);
  q->execute();
  q->setSql("DELETE FROM qv_tag_item WHERE book_id = :book_id AND page_id = :page_id AND "
            "scrap_id > 0");
  bindPage(*q);
  q->execute();

  move->setSql("UPDATE qv_scrap SET scrap_id = :new_id WHERE book_id = :book_id AND page_id = "
               ":page_id AND scrap_id = :staged_id");
  insert->setSql("INSERT INTO qv_scrap(book_id, page_id, scrap_id, file_name, file_type, "
                 "date_time, arc_file_name, bookmark_id) VALUES(:book_id, :page_id, :scrap_id, "
                 ":file_name, :file_type, :date_time, :arc_file_name, :bookmark_id)");
  const QSet<int> present(existing.begin(), existing.end());
  // Records where each old number went; it also marks which scraps have been placed and steers the
  // tags to their new numbers.
  QHash<int, int> newIdOf; // old scrap id -> new
  int next = 1;
  const auto moveRow = [&](int oldId) {
    bindPage(*move);
    move->setInt("new_id", next);
    move->setInt("staged_id", -oldId);
    move->execute();
  };
  for (const TQVSortRow &row : rows) {
    const int old = row.OldScrapId;
    // A stored scrap is moved the first time its number is named. If the list names it twice, the
    // second row is inserted as a scrap of its own, because the staged row is already gone.
    if (old > 0 && present.contains(old) && !newIdOf.contains(old)) {
      moveRow(old); // the stored row itself: every column kept exactly
    } else {
      bindPage(*insert);
      insert->setInt("scrap_id", next);
      insert->setString("file_name", ColumnUtf8(row.FileName, kNameColumnChars));
      insert->setInt("file_type", row.FileType & 127);
      insert->setDateTime("date_time", TQVBaseDao::ToFbDateTime(row.DateTime));
      insert->setString("arc_file_name", ColumnUtf8(row.ArcFileName, kNameColumnChars));
      insert->setInt("bookmark_id", row.BookmarkId);
      insert->execute();
    }
    // Only the first row naming an old number is recorded, so the tags follow that row and not a
    // later duplicate.
    if (old > 0 && !newIdOf.contains(old))
      newIdOf.insert(old, next);
    ++next;
  }
  for (int old : existing) // scraps the list did not name keep their order after it
    if (!newIdOf.contains(old)) {
      // Without this the unlisted scraps would keep their negative numbers, which the queries for
      // scraps above 0 pass over.
      moveRow(old);
      newIdOf.insert(old, next++);
    }

  q->setSql("INSERT INTO qv_tag_item(title, book_id, page_id, scrap_id) VALUES(:title, "
            ":book_id, :page_id, :scrap_id)");
  for (const auto &[title, old] : tags) {
    const auto to = newIdOf.constFind(old);
    if (to == newIdOf.constEnd())
      continue; // the tag of a scrap that no longer exists
    bindPage(*q);
    q->setString("title", ColumnUtf8(title, kTagColumnChars));
    q->setInt("scrap_id", *to);
    q->execute();
  }
  guard.Commit();
}

// ---- scraps: files, archive members, types

bool TDM::ResolveScrapFile(int book, int page, int scrap, QString &fileName, QString &arcFileName) {
  return Resolve(SearchPath(), book, page, scrap, fileName, arcFileName);
}

bool TDM::Resolve(const QString &searchPath, int book, int page, int scrap, QString &fileName,
                  QString &arcFileName) {
  // A name passed in is used as it is; only an empty one is looked up by the ids. This saves a
  // query per row for callers that already hold the record.
  if (fileName.isEmpty() &&
      (!spGetFileName(book, page, scrap, fileName, arcFileName) || fileName.isEmpty()))
    return false;
  // An address has no place on disk, so it counts as found without a look at the search folders.
  if (IsWebAddress(fileName))
    return true;
  // Only what lies on disk is searched for: with an archive that is the archive, whose name is
  // replaced by the full path while the member name stays as stored. The reference writes the
  // result back into the right argument.
  QString &name = arcFileName.isEmpty() ? fileName : arcFileName;
  const QString found = FindScrapFile(name, searchPath);
  if (found.isEmpty())
    return false;
  name = found;
  return true;
}

// Gives the path of the member's copy in the cache folder of its archive, extracting it when there
// is no copy or extractAgain is set. Each failure gives an empty path; none is told apart here.
QString TDM::ExtractArchive(const QString &archive, const QString &member, bool extractAgain) {
  if (archive.isEmpty() || !IsSafeMemberName(member))
    return {};
  const QString temp = AppInf ? AppInf->TempDir : zy::RunTempFolder();
  if (temp.isEmpty() || !zy::EnsurePrivateFolder(temp))
    return {};
  const QString folder = MemberCacheFolder(temp, archive);
  const QString target = folder + QLatin1Char('/') + member;
  const QFileInfo kept(target);
  // exists follows links and is false for one whose target is missing, so links are asked for
  // separately; otherwise such a link would stay in the way of the new copy.
  if (kept.exists() || kept.isSymLink()) {
    if (!extractAgain && IsFileInsideFolder(target, folder))
      return target;
    // A real folder in the member's place is not removed, as it may hold other extracted members,
    // for instance "a/b" when "a" is asked for.
    if (kept.isDir() && !kept.isSymLink())
      return {};
    QFile::remove(target);
  }
  // The call fails when the folder is already there, which does no harm, so its result is not
  // used.
  QDir().mkdir(folder);

  // ArchiveFile is one object shared by all calls and keeps its options, so those this extraction
  // depends on are set each time.
  ArchiveFile.SetFileName(LocalName(archive));
  zyarc::TArchiverOptions &o = ArchiveFile.Options();
  o.x = 1;
  o.n = 1;
  o.jse = 1;
  o.jso = 1;
  // The member of exactly this name: whatever it holds, it stays one name.
  o.UserFileList = zyarc::ArcLiteralNameItem(member.toStdString());
  const int rc = ArchiveFile.Extract(0, nullptr, LocalName(folder), {nullptr});
  // A result code of 0 alone does not say that the named member was written, so the file has to be
  // there and lie inside the cache folder as well.
  if (rc == 0 && IsFileInsideFolder(target, folder))
    return target;
  if (QFileInfo(target).isSymLink())
    QFile::remove(target); // a link leading out is no copy of the member
  return {};
}

int TDM::GetFileTypeByName(const QString &fileName) const {
  return FileTypeByName(fileName, SearchPath(), UsePlugins());
}

int TDM::GetFileTypeByTitle(const QString &title) {
  return FileTypeByTitle(title);
}

// ---- searches

bool TDM::StopRequested(bool grepToo) const {
  // FindStatus 1 stops each kind of search. Grep.Cancel counts only when grepToo is set, since it
  // can still be set from an earlier text search and would end a search by name at its first row.
  return (AppInf && AppInf->FindStatus == 1) || (grepToo && Grep.Cancel);
}

int TDM::bkFindBook(const QString &text, const TQVFindOptions &options, QWidget *list) {
  const QStringList words = SplitFindWords(text);
  // No words and no hits both give -1 here. With no words the list is left as it was; otherwise it
  // has been cleared first.
  if (words.isEmpty())
    return -1;
  RequireList(list, "bkFindBook");
  TQVNodeListWriter out(list);
  out.Clear();
  out.SetSmallImages(NodeImagePixmaps(zy::TZyAssocIcon::kSmallSize));
  const TQVFindStatement st = BookFindStatement(words, options);
  lastPump_ = {}; // events run before the first row
  int count = 0;
  auto q = CreateQuery(true);
  TQVTransGuard guard(IBTransactionSelect);
  q->setSql(st.Sql);
  st.Bind(*q);
  q->execute();
  while (q->next()) {
    PumpEvents();
    const int id = int(q->getInt(0));
    out.Add(QString(), Str(q->getString(1)), kImageBookClosed, {},
            NewNodeInfo(cNODE_BOOK, id, -1, -1));
    ++count;
    // Tested after the row is added, so stopping keeps what was found up to then, and the count
    // includes it.
    if (StopRequested(false))
      break;
  }
  q->close();
  guard.Commit();
  return count > 0 ? count : -1;
}

int TDM::pgFindPage(const QString &text, const TQVFindOptions &options, QWidget *list) {
  if (zy::TrimBlanks(text).isEmpty())
    return -1;
  RequireList(list, "pgFindPage");
  const QStringList words = SplitFindWords(text);
  TQVNodeListWriter out(list);
  out.Clear();
  out.SetSmallImages(NodeImagePixmaps(zy::TZyAssocIcon::kSmallSize));
  const TQVFindStatement st = PageFindStatement(words, options);
  // Unlike in bkFindBook, -1 is kept for blank text; words that make no statement give 0, the same
  // as a search without hits.
  if (st.IsEmpty())
    return 0;
  lastPump_ = {}; // events run before the first row
  int count = 0;
  auto q = CreateQuery(true);
  TQVTransGuard guard(IBTransactionSelect);
  q->setSql(st.Sql);
  st.Bind(*q);
  q->execute();
  while (q->next()) {
    // Handlers run here with the read transaction open, so a BackupDB call from one of them logs
    // an error and makes no copy.
    PumpEvents();
    out.Add(QString(), Str(q->getString("page_name")), kImagePage,
            {Str(q->getString("keywords")), Str(q->getString("book_name"))},
            NewNodeInfo(cNODE_PAGE, int(q->getInt("book_id")), int(q->getInt("page_id")), -1));
    ++count;
    if (StopRequested(false))
      break;
  }
  q->close();
  guard.Commit();
  return count;
}

int TDM::spFindScrap(const QString &namePart, const QString &text, int mode, int type,
                     const QDate &from, const QDate &to, QWidget *list) {
  RequireList(list, "spFindScrap");
  const bool textGiven = !text.isEmpty();
  // One writer for the whole search: rows found are shown in batches, each
  // time window events run.
  TQVNodeListWriter out(list, false);
  out.Clear();
  out.SetSmallImages(AssocIcon->SmallImages());
  if (textGiven) {
    // Cleared before the first row, as a cancel left from the last search would stop this one at
    // once.
    Grep.Cancel = false;
    // Mode 1 looks for the text as typed, mode 2 takes it as a regular expression, and every other
    // value gives the fuzzy search.
    const auto grepMode = mode == 1   ? zy::search::TGrepMode::Exact
                          : mode == 2 ? zy::search::TGrepMode::Regex
                                      : zy::search::TGrepMode::Fuzzy;
    zy::search::ApplyGrepPattern(Grep, zy::search::MakeGrepPattern(text.toStdString(), grepMode));
  }
  TQVFindStatement st = ScrapFindStatement(namePart, textGiven, type, from, to);

  // Resets the find fields on every way out, exceptions included: findOut_ and findQuery_ point at
  // local objects of this method, and a later PumpEvents or spAddFoundScrap would use them after
  // they are gone.
  struct TFindScope {
    TDM &dm;
    ~TFindScope() {
      dm.findOut_ = nullptr;
      dm.findQuery_ = nullptr;
      dm.findNames_.reset();
    }
  } scope{*this};
  findOut_ = &out;
  // A search without text lists each row, so its statement brings the book and page names as
  // columns 7 and 8. A text search lists few of the rows it reads, and ReadFoundNames fetches the
  // names for those alone.
  findNamesInRow_ = !textGiven;
  const QString searchPath = SearchPath();
  lastPump_ = {}; // events run before the first row
  lastFlush_ = std::chrono::steady_clock::now();
  FindInf = TQVFindInf();
  FindInf.ListView = list;
  findRow_ = 0;
  // No row has this number, so a match in row 0 is not taken for one already listed.
  findLastRow_ = -1;
  TQVAbsentNames absent;
  auto q = CreateQuery(true);
  TQVTransGuard guard(IBTransactionSelect);
  if (textGiven)
    SkipMissingFolders(st, absent);
  q->setSql(st.Sql);
  st.Bind(*q);
  q->execute();
  findQuery_ = q.get();
  while (q->next()) {
    // What the test needs now; the names and the time when it is listed.
    FindInf.BookId = int(q->getInt(0));
    FindInf.PageId = int(q->getInt(1));
    FindInf.ScrapId = int(q->getInt(2));
    FindInf.FileType = int(q->getInt(4));
    // Kept as raw bytes first: rows that are skipped below never cost a conversion to QString.
    std::string file = q->getString(3), arc = q->getString(6);
    // Tells spAddFoundScrap that the names and time in FindInf still belong to an earlier row.
    findRowComplete_ = false;
    PumpEvents();
    if (StopRequested(textGiven))
      break;
    // Most rows of a large library have nothing to read: they are passed
    // over before any text is made of their names.
    if (textGiven &&
        (!IsTextSearchType(FindInf.FileType) || (arc.empty() && absent.NamesNothing(file)))) {
      // Skipped rows are counted too, so that findRow_ differs for each row and GrepMatch can tell
      // them apart.
      ++findRow_;
      continue;
    }
    FindInf.FileName = Str(file);
    FindInf.ArcFileName = Str(arc);
    if (!textGiven) {
      spAddFoundScrap();
    } else {
      GrepScrap(searchPath);
    }
    if (StopRequested(textGiven))
      break;
    ++findRow_;
  }
  q->close();
  guard.Commit();
  // Brings out the rows added since the last batch, which may be less than 100 ms old.
  out.Flush();
  return out.Count();
}

// Narrows the search statement so that it leaves out names in folders that do not exist, and fills
// absent for the row loop. It runs inside the read transaction of spFindScrap's guard and takes
// none of its own.
void TDM::SkipMissingFolders(TQVFindStatement &st, TQVAbsentNames &absent) {
  // A few hundred steps at most: one per folder of names seen, each an
  // index lookup.
  constexpr int kMaxSteps = 512;
  constexpr size_t kMaxFolders = 32;
  auto probe = CreateQuery(true);
  // Each step asks for the first name from a given point on; without an index every one of them
  // would be a pass over the scrap table, so the statement is left unchanged.
  if (!HasScrapNameIndex(*probe))
    return;
  // The cast is one character wider than the column, so a starting point made of a full-length
  // name and one more character still fits.
  probe->setSql("SELECT FIRST 1 file_name FROM qv_scrap WHERE file_name >= CAST(:from AS "
                "VARCHAR(" +
                std::to_string(kNameColumnChars + 1) + ") CHARACTER SET UTF8) ORDER BY file_name");
  const auto next = [&](const std::string &from) -> std::optional<std::string> {
    // The walk comes before the first row is read, so it has to answer the window and the stop
    // request itself. A stop looks like the end of the names to the caller.
    PumpEvents();
    if (StopRequested(true))
      return std::nullopt;
    probe->setString("from", from);
    probe->execute();
    std::optional<std::string> name;
    if (probe->next())
      name = probe->getString(0);
    // Closed after its single row so that the next step can execute the same prepared statement.
    probe->close();
    return name;
  };
  SkipNameFolders(st, MissingNameFolders(absent, next, kMaxSteps, kMaxFolders));
}

void TDM::GrepScrap(const QString &searchPath) {
  // Copies, because Resolve writes full paths into its arguments while the list has to show the
  // stored names from FindInf.
  QString file = FindInf.FileName, arc = FindInf.ArcFileName;
  // A plain absolute name of a plain file is read as it stands, found with
  // one lstat; anything else goes through the whole resolution. (Search
  // folders never stand in for an absolute name.)
  std::string local;
  if (arc.isEmpty() && file.startsWith(QLatin1Char('/')) && !file.contains(QLatin1Char('%')) &&
      !file.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive)) {
    local = LocalName(file);
    struct stat st;
    // A missing absolute file ends here: the full resolution could not find it elsewhere either.
    if (::lstat(local.c_str(), &st) != 0)
      return;
    // lstat does not follow links, so a link or a folder comes here; clearing the name sends it
    // through Resolve below.
    if (!S_ISREG(st.st_mode))
      local.clear();
  }
  if (local.empty() &&
      !Resolve(searchPath, FindInf.BookId, FindInf.PageId, FindInf.ScrapId, file, arc))
    return;
  // A help file is searched through its contents file.
  if (FileExtension(file).compare(QLatin1String(".hlp"), Qt::CaseInsensitive) == 0) {
    // Cuts the four characters of the extension: "guide.hlp" becomes "guide.cnt", or "guide.CNT"
    // when the first is not there, as upper and lower case can be different files.
    const QString base = file.left(file.size() - 4);
    file = QFileInfo(base + QStringLiteral(".cnt")).exists() ? base + QStringLiteral(".cnt")
                                                             : base + QStringLiteral(".CNT");
    // The fast path may have set this to the help file; cleared, it is made again from the
    // contents file's name.
    local.clear();
  }
  if (local.empty()) {
    const QString path = MemberOrFile(file, arc);
    if (path.isEmpty())
      return;
    local = LocalName(path);
  }
  // TStopFile is the usual end of a file with a hit. A file that is missing or cannot be read
  // counts as one without a hit, so the search goes on; other exceptions pass on and end it.
  try {
    if (FindInf.FileType == cFTYPE_ID_RTF) {
      // The markup is removed before the search, so a word split by formatting codes is found and
      // the codes themselves are not.
      const std::optional<std::string> shown = ShownRichText(local);
      if (shown)
        Grep.GrepText(*shown);
    } else {
      Grep.GrepFile(local);
    }
  } catch (const TStopFile &) {
  } catch (const zy::search::EFileNotFound &) {
  } catch (const zy::search::EInOutError &) {
  }
}

void TDM::GrepMatch() {
  // Holds a scrap to one entry in the list however many matches the engine reports for it.
  if (findRow_ == findLastRow_)
    return;
  findLastRow_ = findRow_;
  // Listed before the throw, which leaves the engine and ends in GrepScrap.
  spAddFoundScrap();
  throw TStopFile{};
}

bool TDM::ReadFoundNames() {
  // Made at the first hit and kept for the rest of the search, so a search without hits never
  // prepares it.
  if (!findNames_) {
    findNames_.emplace();
    findNames_->query = CreateQuery(true);
    findNames_->query->setSql(
        "SELECT B.book_name, P.page_name FROM qv_book B, qv_page P WHERE (B.book_id = "
        "P.book_id) AND (P.book_id = :book_id) AND (P.page_id = :page_id)");
  }
  TQVFoundNames &n = *findNames_;
  // The last page asked for is remembered: hits that follow each other on one page share a single
  // query. That the page is missing is remembered in the same way.
  if (n.book != FindInf.BookId || n.page != FindInf.PageId) {
    n.book = FindInf.BookId;
    n.page = FindInf.PageId;
    fbdb::FbQuery &q = *n.query;
    q.setInt("book_id", n.book);
    q.setInt("page_id", n.page);
    q.execute();
    n.exists = q.next();
    if (n.exists) {
      n.bookName = Str(q.getString(0));
      n.pageName = Str(q.getString(1));
    }
    q.close();
  }
  FindInf.BookName = n.bookName;
  FindInf.PageName = n.pageName;
  return n.exists;
}

void TDM::spAddFoundScrap() {
  if (!FindInf.ListView)
    return;
  // During a search the rest of the row is completed from the open cursor, once per row. Outside a
  // search findQuery_ is null and FindInf is taken as it was filled in.
  if (findQuery_ && !findRowComplete_) {
    const fbdb::FbQuery &q = *findQuery_;
    if (findNamesInRow_) {
      FindInf.BookName = Str(q.getString(7));
      FindInf.PageName = Str(q.getString(8));
    } else if (!ReadFoundNames()) {
      return; // a scrap whose page or book is gone is not listed
    }
    FindInf.DateTime = q.isNull(5) ? 0 : TQVBaseDao::FromFbDateTime(q.getDateTime(5));
    findRowComplete_ = true;
  }
  std::optional<TQVNodeListWriter> own;
  TQVNodeListWriter *out = findOut_;
  // Outside a search there is no shared writer, so one is made for this single row and ends with
  // the method.
  if (!out)
    out = &own.emplace(FindInf.ListView, false);
  if (!out->IsShowing())
    return;
  const TQVFindInf &f = FindInf;
  out->Add(
      f.FileName, f.FileName, AssocIcon->IconIndexOfFile(f.FileName),
      {TypeName(f.FileType), FormatDateTimeText(f.DateTime), f.ArcFileName, f.BookName, f.PageName},
      NewNodeInfo(cNODE_SCRAP, f.BookId, f.PageId, f.ScrapId));
}

// ---- bookmarks and tags: forwarding

int TDM::bmGetCount() {
  return BookmarkDao->GetCount();
}
void TDM::AddTag(int book, int page, int scrap, const QString &title) {
  TagItemDao->Insert(book, page, scrap, title);
}
void TDM::DeleteTag(int book, int page, int scrap, const QString &title) {
  TagItemDao->DeleteTag(book, page, scrap, title);
}
void TDM::DeleteTagAll(const QString &title) {
  TagItemDao->DeleteByTitle(title);
}
void TDM::GetAllTags(QStringList &titles) {
  TagItemDao->GetAllTitles(titles);
}
void TDM::GetTags(int book, int page, int scrap, QStringList &titles) {
  TagItemDao->GetTagTitles(book, page, scrap, titles);
}
void TDM::RenameTagAll(const QString &oldTitle, const QString &newTitle) {
  TagItemDao->RenameTitle(oldTitle, newTitle);
}
void TDM::RenameTag(int book, int page, int scrap, const QString &oldTitle,
                    const QString &newTitle) {
  TagItemDao->RenameTag(book, page, scrap, oldTitle, newTitle);
}

// ---- bookmarks

void TDM::bmMakeList(QListWidget *list) {
  RequireList(list, "bmMakeList");
  list->clear();
  QList<QListWidgetItem *> items;
  ReadSelect("SELECT bookmark_id, title FROM qv_bkmk ORDER BY bookmark_id", nullptr,
             [&](fbdb::FbQuery &q) {
               auto *item = new QListWidgetItem(Str(q.getString(1)));
               item->setData(Qt::UserRole, int(q.getInt(0)));
               items << item;
             });
  // Painting is held back while the items go in, so a long list is drawn once.
  list->setUpdatesEnabled(false);
  for (QListWidgetItem *item : items)
    list->addItem(item);
  list->setUpdatesEnabled(true);
}

void TDM::bmMakeMenu(QMenu *menu, int fixedCount, const std::function<void(QAction *)> &onClick) {
  RequireList(menu, "bmMakeMenu");
  if (fixedCount < 0)
    throw std::invalid_argument("bmMakeMenu: negative fixed count");
  const QList<QAction *> actions = menu->actions();
  // Entries from fixedCount on come from an earlier call and are replaced; with a fixedCount of 2
  // the first two actions stay.
  for (qsizetype i = actions.size() - 1; i >= fixedCount; --i) {
    menu->removeAction(actions[i]);
    // removeAction only detaches an action. Those the menu owns are deleted here, or they would
    // pile up with each rebuild; an action owned elsewhere is left to its owner.
    if (actions[i]->parent() == menu)
      delete actions[i];
  }
  ReadSelect("SELECT bookmark_id, title FROM qv_bkmk ORDER BY bookmark_id", nullptr,
             [&](fbdb::FbQuery &q) {
               // A single "&" marks a shortcut key in a menu, so it is doubled: the title "A&B" is
               // passed as "A&&B" and shown as "A&B".
               auto *action =
                   new QAction(zy::DoubleChar(QLatin1Char('&'), Str(q.getString(1))), menu);
               action->setData(int(q.getInt(0)));
               // The action is also the context of the connection, so the connection ends when the
               // action is deleted.
               if (onClick)
                 QObject::connect(action, &QAction::triggered, action,
                                  [onClick, action] { onClick(action); });
               menu->addAction(action);
             });
}

int TDM::bmAddBookMark(int book, int page, int scrap, const QString &title) {
  if (book == -1)
    throw std::invalid_argument("bmAddBookMark: the root takes no bookmark");
  // The bookmark and the reference to it are stored together; otherwise a failure between them
  // would leave a bookmark that leads nowhere.
  TQVTransGuard guard(IBTransaction);
  const int id = BookmarkDao->Insert(title);
  // The first -1 from the left decides the level: (4, -1, -1) marks a book, (4, 2, -1) a page and
  // (4, 2, 9) a scrap.
  if (page == -1)
    BookDao->SetBookmarkID(book, id);
  else if (scrap == -1)
    PageDao->SetBookmarkID(book, page, id);
  else
    ScrapDao->SetBookmarkID(book, page, scrap, id);
  guard.Commit();
  return id;
}

void TDM::bmDelete(int bookmarkId, bool clearReference) {
  if (bookmarkId < 1)
    return;
  TQVTransGuard guard(IBTransaction);
  BookmarkDao->Delete(bookmarkId);
  // Stops at the first level that reports a cleared reference, which relies on a bookmark
  // belonging to one item only.
  if (clearReference && !BookDao->ClearBookmark(bookmarkId) && !PageDao->ClearBookmark(bookmarkId))
    ScrapDao->ClearBookmark(bookmarkId);
  guard.Commit();
}

bool TDM::bmLocate(int bookmarkId, int &book, int &page, int &scrap) {
  if (bookmarkId == -1)
    throw std::invalid_argument("bmLocate: no bookmark id");
  // Levels below the item found stay -1: a bookmark on page 5 of book 2 gives 2, 5, -1.
  book = page = scrap = -1;
  bool found = false;
  const auto bind = [bookmarkId](fbdb::FbQuery &q) { q.setInt("bookmark_id", bookmarkId); };
  // Serves all three statements: the column count tells how many ids the row has. Only the first
  // row is taken if several share the bookmark.
  const auto take = [&](fbdb::FbQuery &q) {
    if (found)
      return;
    found = true;
    book = int(q.getInt(0));
    if (q.columnCount() > 1)
      page = int(q.getInt(1));
    if (q.columnCount() > 2)
      scrap = int(q.getInt(2));
  };
  // The levels are tried from scrap to book, and each further statement runs only when the ones
  // before it found nothing.
  ReadSelect("SELECT book_id, page_id, scrap_id FROM qv_scrap WHERE bookmark_id = :bookmark_id",
             bind, take);
  if (!found)
    ReadSelect("SELECT book_id, page_id FROM qv_page WHERE bookmark_id = :bookmark_id", bind, take);
  if (!found)
    ReadSelect("SELECT book_id FROM qv_book WHERE bookmark_id = :bookmark_id", bind, take);
  return found;
}

bool TDM::bmExists(int book, int page, int scrap) {
  // The deepest id given decides which table is asked: with a scrap number the answer is about the
  // scrap alone, whatever bookmark its page or book has.
  std::string sql;
  if (scrap >= 1)
    sql = "SELECT bookmark_id FROM qv_scrap WHERE book_id = :book_id AND page_id = :page_id AND "
          "scrap_id = :scrap_id";
  else if (page >= 1)
    sql = "SELECT bookmark_id FROM qv_page WHERE book_id = :book_id AND page_id = :page_id";
  else if (book > 0)
    sql = "SELECT bookmark_id FROM qv_book WHERE book_id = :book_id";
  else
    return false;
  bool exists = false;
  ReadSelect(
      sql,
      [&](fbdb::FbQuery &q) {
        q.setInt("book_id", book);
        // These conditions have to match the choice of statement above, so that just the
        // parameters it contains are bound.
        if (scrap >= 1 || page >= 1)
          q.setInt("page_id", page);
        if (scrap >= 1)
          q.setInt("scrap_id", scrap);
      },
      [&](fbdb::FbQuery &q) { exists = exists || q.getInt(0) > 0; });
  return exists;
}

// ---- the items of a tag

void TDM::bkFindByTag(QWidget *list, const QString &title) {
  // The three tag lists append and do not clear, so one list can take books, pages and scraps in
  // turn; clearing it is the caller's task. They share five columns: kind, keywords, file type,
  // time and archive.
  RequireTagList(list, title, "bkFindByTag");
  TBookList books;
  BookDao->FindByTag(title, books);
  TQVNodeListWriter out(list);
  // Without application state there is no icon number, and -1 is passed in its place.
  const int icon = AppInf ? AppInf->BookIconIndex : -1;
  for (int i = 0; i < books.Count(); ++i) {
    const TBookDto b = books.Items(i);
    out.Add(QString(), b.BookName, icon, {QStringLiteral("ブック"), {}, {}, {}, {}},
            b.NewNodeInfo());
  }
}

void TDM::pgFindByTag(QWidget *list, const QString &title) {
  RequireTagList(list, title, "pgFindByTag");
  TPageList pages;
  PageDao->FindByTag(title, pages);
  TQVNodeListWriter out(list);
  const int icon = AppInf ? AppInf->PageIconIndex : -1;
  for (int i = 0; i < pages.Count(); ++i) {
    const TPageDto p = pages.Items(i);
    // Only the kind and the keywords apply to a page; the empty texts keep the column count equal
    // to that of a scrap row.
    out.Add(QString(), p.PageName, icon, {QStringLiteral("ページ"), p.Keywords, {}, {}, {}},
            p.NewNodeInfo());
  }
}

void TDM::spFindByTag(QWidget *list, const QString &title) {
  RequireTagList(list, title, "spFindByTag");
  TScrapList scraps;
  ScrapDao->FindByTag(title, scraps);
  TQVNodeListWriter out(list);
  // Taken once for all rows, as each DisplayPath call may search these folders.
  const QString searchPath = SearchPath();
  for (int i = 0; i < scraps.Count(); ++i) {
    const TScrapDto s = scraps.Items(i);
    QString file; // the resolved file, or the member, named in the caption
    const QString path = DisplayPath(searchPath, s, &file);
    out.Add(path, NamePart(file), AssocIcon->IconIndexOfFile(path),
            {QStringLiteral("スクラップ"),
             {},
             TypeName(s.FileType),
             FormatDateTimeText(s.DateTime),
             s.ArcFileName},
            s.NewNodeInfo());
  }
}
