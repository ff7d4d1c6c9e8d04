#pragma once

// The data module: the one gateway between the windows and the data. It
// holds the database connection with its write and read transactions, one
// data-access object per table, the text search and code converter, the
// archive component and the file-type icon cache. Windows never issue SQL;
// they call the operations here, prefixed bk (books), pg (pages), sp
// (scraps) and bm (bookmarks).
//
// Transactions: the data-access objects and the module's writes run on the
// shared write transaction IBTransaction under the rule of TQVTransGuard
// (whoever finds it inactive starts it and alone commits or rolls back).
// The module's own trees, lists, searches and bookmark look-ups read on
// IBTransactionSelect the same way.

#include "QVFindSql.h"
#include "QVNodeList.h"
#include "lib/archive/Archives.h"
#include "lib/search/bmRegExp.h"
#include "lib/search/sjisconv.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVBookDao.h"
#include "src/db/QVBookmarkDao.h"
#include "src/db/QVPageDao.h"
#include "src/db/QVScrapDao.h"
#include "src/db/QVTagItemDao.h"

#include <FbDatabase.h>
#include <FbTransaction.h>

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class TQVAbsentNames;
class QListWidget;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace zy {
class TImageListView;
class TZyAssocIcon;
} // namespace zy

// The database file's name and that of the copy made at every start.
inline constexpr char kDBFileName[] = "QV.FDB";
inline constexpr char kDBBackupName[] = "QV.~FDB";

// The scrap under test while a scrap search runs. The book and page names
// and the time are read when the scrap is listed.
struct TQVFindInf {
  QPointer<QWidget> ListView; // the result list; gone when its window is
  std::int32_t BookId = -1;
  std::int32_t PageId = -1;
  std::int32_t ScrapId = -1;
  QString BookName;
  QString PageName;
  QString FileName;
  std::int32_t FileType = 0;
  double DateTime = 0;
  QString ArcFileName;
};

// One row of the sort dialog's scrap list, as stored back.
struct TQVSortRow {
  std::int32_t OldScrapId = -1; // the scrap the row was made from; -1 none
  QString FileName;
  std::int32_t FileType = 0;
  double DateTime = 0;
  QString ArcFileName;
  std::int32_t BookmarkId = 0;
};

// The names a contained-text search last read for a scrap it listed, by
// page: the scraps found are often of one page.
struct TQVFoundNames {
  std::unique_ptr<fbdb::FbQuery> query;
  int book = -1, page = -1;
  bool exists = false;
  QString bookName, pageName;
};

class TDM : public QObject, public IQVScrapInfo {
  Q_OBJECT
public:
  explicit TDM(QObject *owner = nullptr);
  ~TDM() override;

  // ---- start, database path, creation, backup

  // With wantFileName the file the connection was last given, else its
  // folder ending in "/"; empty when no file was ever given.
  QString GetDBPath(bool wantFileName) const;
  // Whether the folder holds a file QV.FDB.
  static bool DBFileExists(const QString &folder);
  // (Re)connects to the file; the engine's errors pass on.
  void ConnectDB(const QString &fileName);
  // A new empty QV.FDB with its tables in the folder; the connection then
  // stays on it (switchToNew) or goes back to the file it had. Any failure
  // removes the half-made file and raises EQVError with the error's text.
  void CreateDatabase(const QString &folder, bool switchToNew);
  // Copies the connected file to QV.~FDB beside it through a temporary file,
  // so a failed copy keeps the last good one. The copy is taken with the
  // file closed (the connection is opened again afterwards). Failures are
  // logged ("ERR : テーブル バックアップ エラー"), never raised.
  void BackupDB();

  // ---- books and pages

  int bkGetLastBookID(int parent, int excluded);
  int bkGetChildCount(int parent);
  QString bkGetBookName(int book);
  bool bkGetBook(int book, TBookItem &item);
  void bkAddBook(TBookItem &item, int parent);
  void bkRename(int book, const QString &name);
  QString pgGetPageName(int book, int page);
  int pgGetPageCount(int book);
  bool pgGetPage(int book, int page, TPageItem &item);
  QString pgGetKeyword(int book, int page);
  void pgSetKeyword(int book, int page, const QString &text);
  void pgRename(int book, int page, const QString &name);
  void pgAddPage(TPageItem &item, int book);
  void pgUpdatePage(const TPageItem &item);
  void pgDeletePage(int book, int page);
  int pgMovePage(int srcBook, int srcPage, int dstBook);

  // The whole tree: the root node (AppInf's root name), then the books and
  // pages below it, expanded one level. Window events run between the books;
  // the tree is replaced once the new one is complete.
  void bkMakeTree(QTreeWidget *tree);
  // One book node with its child books and then its pages, under parent (a
  // top-level node when parent is null); name empty: read it. Answers the node.
  QTreeWidgetItem *bkMakeTreeNode(QTreeWidget *tree, QTreeWidgetItem *parent, int book,
                                  const QString &name = {});
  // The page nodes of a book under its node.
  void pgMakeTree(QTreeWidget *tree, QTreeWidgetItem *bookNode, int book);
  // Fills a list with a book's child books and/or pages: mode 1 both with a
  // kind column, 2 books only, 3 pages only.
  void bkMakeList(QWidget *list, int parentBook, int mode);
  // The book under newParent (a book, or -1 for the top) at a new id, which
  // is answered; -1 and nothing changed for an invalid id.
  int bkMoveBook(int book, int newParent);
  // The book with its pages, scraps, child books, tags and every bookmark
  // any of them refers to, all or nothing.
  void bkDelete(int book);
  // The two steps of the book delete: the book's child books with all they
  // hold, and the book's pages with all they hold.
  void bkDeleteChild(int book);
  void pgBlockDeletePage(int book);

  // ---- scraps

  void spAddScrap(const TRecScrap &scrap);
  int spBlockDeleteScrap(int book, int page, bool withBookmarksAndTags);
  QVScrapType spGetFileType(int book, int page, int scrap) override;
  bool spGetFileName(int book, int page, int scrap, QString &fileName, QString &arcFileName);
  int spGetScrapCount(int book, int page) override;
  // Stores a new file name stamped with the current time, which is answered.
  double spUpdateFile(int book, int page, int scrap, const QString &fileName);

  // The scraps of a page into the main window's list.
  void spMakeList(zy::TImageListView *list, int book, int page);
  // One scrap with its tags (and its bookmark when asked) goes; the later
  // scraps move up by one with their tags and bookmarks.
  void spDeleteScrap(int book, int page, int scrap, bool withBookmark);
  // A copy at the end of the target page with the source's tags, no
  // bookmark; false when the source does not exist.
  bool spCopyScrap(int srcBook, int srcPage, int srcScrap, int dstBook, int dstPage);
  // One scrap to the end of the target page, or with srcScrap -1 every scrap
  // of the page with their ids.
  void spMoveScrap(int srcBook, int srcPage, int srcScrap, int dstBook, int dstPage);
  // The sort dialog's rows, one per scrap of the page in id order.
  void spMakeSortList(int book, int page, QTreeWidget *list);
  // Stores the rows' order: in one transaction the page's scraps are
  // numbered 1 to n in list order, each keeping its row (file, type, exact
  // time, archive, bookmark) and its tags. Scraps of the page that are not
  // in the list follow in their old order; rows whose scrap is gone are
  // written from the row's values.
  void spBlockAddScrap(int book, int page, QTreeWidget *list);
  void spBlockAddScrap(int book, int page, const QList<TQVSortRow> &rows);
  // The sort rows as the list holds them.
  static QList<TQVSortRow> SortRowsOf(QTreeWidget *list);

  // The real file of a scrap; empty names are read from the database. The
  // found file goes back into the name it came from (the archive's when
  // the scrap is a member). A web address is found as it is.
  bool ResolveScrapFile(int book, int page, int scrap, QString &fileName, QString &arcFileName);
  // The extracted copy of an archive member in the temporary folder, kept
  // per archive path; with extractAgain a kept copy is replaced. Empty when
  // the member name is unsafe or the member could not be written.
  QString ExtractArchive(const QString &archive, const QString &member, bool extractAgain);
  // Where ExtractArchive and the background extraction keep a member's copy;
  // empty when the member name is unsafe. Nothing is extracted.
  QString MemberPath(const QString &archive, const QString &member) const;
  int GetFileTypeByName(const QString &fileName) const;
  static int GetFileTypeByTitle(const QString &title);

  // ---- searches

  // Books whose name matches the words of the text; the count, or -1 when
  // the text is empty or nothing matched.
  int bkFindBook(const QString &text, const TQVFindOptions &options, QWidget *list);
  // Pages whose name or keywords match; the count, -1 for an empty text.
  int pgFindPage(const QString &text, const TQVFindOptions &options, QWidget *list);
  // Scraps by name part, contained text (mode 0 fuzzy, 1 whole line, 2
  // regular expression), type (-1 any) and date range (null dates: none).
  // Answers the number of listed scraps. A stop (FindStatus 1 or
  // Grep.Cancel) ends it; one during a file scan raises EGrepCancel.
  int spFindScrap(const QString &namePart, const QString &text, int mode, int type,
                  const QDate &from, const QDate &to, QWidget *list);

  // ---- bookmarks and tags

  int bmGetCount();
  void AddTag(int book, int page, int scrap, const QString &title);
  void DeleteTag(int book, int page, int scrap, const QString &title);
  void DeleteTagAll(const QString &title);
  void GetAllTags(QStringList &titles);
  void GetTags(int book, int page, int scrap, QStringList &titles);
  void RenameTagAll(const QString &oldTitle, const QString &newTitle);
  void RenameTag(int book, int page, int scrap, const QString &oldTitle, const QString &newTitle);

  // Every bookmark: its title, the id as the item's Qt::UserRole data.
  void bmMakeList(QListWidget *list);
  // The menu keeps its first fixedCount actions; one action per bookmark
  // follows (id as data, "&" shown literally), triggering onClick.
  void bmMakeMenu(QMenu *menu, int fixedCount, const std::function<void(QAction *)> &onClick);
  // A new bookmark on the item (book, page, scrap; -1 below its level);
  // answers its id. An item that does not exist raises EQVError 65104 and
  // leaves no bookmark behind.
  int bmAddBookMark(int book, int page, int scrap, const QString &title);
  // Deletes the bookmark (ids below 1: nothing); with clearReference the
  // item that refers to it forgets it.
  void bmDelete(int bookmarkId, bool clearReference);
  // The item referring to the bookmark, a scrap before a page before a book.
  bool bmLocate(int bookmarkId, int &book, int &page, int &scrap);
  bool bmExists(int book, int page, int scrap);
  // Append the books, pages and scraps tagged with the title to the list.
  void bkFindByTag(QWidget *list, const QString &title);
  void pgFindByTag(QWidget *list, const QString &title);
  void spFindByTag(QWidget *list, const QString &title);

  // ---- components

  zy::search::TGrep Grep;
  zy::search::TAutoSjisConv AutoSjisConv;
  fbdb::FbDatabase IBDatabase;
  fbdb::FbTransaction IBTransaction;
  fbdb::FbTransaction IBTransactionSelect;
  std::unique_ptr<TQVBookDao> BookDao;
  std::unique_ptr<TQVPageDao> PageDao;
  std::unique_ptr<TQVScrapDao> ScrapDao;
  std::unique_ptr<TQVBookmarkDao> BookmarkDao;
  std::unique_ptr<TQVTagItemDao> TagItemDao;
  zyarc::TArchiveFile ArchiveFile;
  zy::TZyAssocIcon *AssocIcon;

  // The scrap under test of the running (or last) scrap search.
  TQVFindInf FindInf;

private:
  using Binder = std::function<void(fbdb::FbQuery &)>;

  // A statement on the read (forReading) or the write transaction.
  std::unique_ptr<fbdb::FbQuery> CreateQuery(bool forReading);
  // One query on the read transaction; row runs for every row.
  void ReadSelect(const std::string &sql, const Binder &bind, const Binder &row);

  QString SearchPath() const;
  bool UsePlugins() const;
  // What a list shows for a scrap: its resolved file, where an archive
  // member's copy is kept (not extracted here: a list's thumbnail worker
  // extracts it when it needs it; empty for an unsafe member name), or the
  // stored name when it is not found. file receives the resolved file name
  // (the member's name for a member).
  QString DisplayPath(const QString &searchPath, const TScrapDto &scrap, QString *file = nullptr);
  // ResolveScrapFile with the search path given (loops make it once).
  bool Resolve(const QString &searchPath, int book, int page, int scrap, QString &fileName,
               QString &arcFileName);
  // The file itself, or with an archive the member's extracted copy (empty
  // when it cannot be had), extracted while the search answers the window.
  QString MemberOrFile(const QString &file, const QString &arc);
  // "title, title" per item of a page's scraps (scrap id), a book's pages
  // (page id) or a book's child books (book id), read at once.
  QHash<int, QString> ScrapTagTexts(int book, int page);
  QHash<int, QString> PageTagTexts(int book);
  QHash<int, QString> BookTagTexts(int parent);

  // Leaves out of a contained-text search the scraps below folders that are
  // not on this machine, found by stepping through the stored names.
  void SkipMissingFolders(TQVFindStatement &st, TQVAbsentNames &absent);
  // Reads the file of the scrap under test (FindInf) with Grep, when it is
  // found and of a kind that is read.
  void GrepScrap(const QString &searchPath);
  void GrepMatch();
  void spAddFoundScrap();
  // The book and page names of the scrap under test, read on the search's
  // transaction when the search's rows do not hold them; false when its page
  // or book does not exist.
  bool ReadFoundNames();
  // Stop asked for by the search window (FindStatus 1), or by Grep.Cancel
  // when the search reads files.
  bool StopRequested(bool grepToo) const;
  // Lets pending window events run, at most every few milliseconds; the
  // search results found so far are shown first (a batch at most every
  // tenth of a second).
  void PumpEvents();
  void FlushFound();

  std::chrono::steady_clock::time_point lastPump_{};
  std::chrono::steady_clock::time_point lastFlush_{};
  TQVNodeListWriter *findOut_ = nullptr;     // the running scrap search's results
  const fbdb::FbQuery *findQuery_ = nullptr; // its statement, on the row under test
  bool findRowComplete_ = false;             // FindInf holds that row's names and time
  bool findNamesInRow_ = true;               // the statement's rows hold the names
  std::optional<TQVFoundNames> findNames_;
  int findRow_ = 0;                          // the candidate row being examined
  int findLastRow_ = -1;                     // the last row added to the result list
};

// The one instance, made by the program's main block before any window.
extern TDM *DM;
