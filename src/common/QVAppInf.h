#pragma once

// Application state: folders, the current book, page and scrap, installed
// viewers, archive readers, search options and the user's settings. One
// instance, AppInf, lives for the whole run; dialogs change its fields and
// the settings store saves them at exit.

#include "QVCommon.h"
#include "QVUtils.h"
#include "lib/zy/LightStr.h"
#include "lib/zy/ZyToolItems.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class QAbstractItemView;
namespace zy {
class TImageListView;
}

// What application state asks the data module about the current page.
// Application state sits below the data module (which reads its folders and
// settings), so it cannot call the data module directly: the data module
// implements this interface and installs itself with
// TQVAppInf::SetScrapInfo once its database is open, and removes itself
// (SetScrapInfo(nullptr)) before it is destroyed. SetCurrentPage, SetCurrent,
// NextScrap and PriorScrap are the only callers; without an installed data
// module every page counts as empty and every scrap as of no type.
class IQVScrapInfo {
public:
  virtual ~IQVScrapInfo() = default;
  virtual int spGetScrapCount(int bookId, int pageId) = 0;
  virtual QVScrapType spGetFileType(int bookId, int pageId, int scrapId) = 0;
};

// Before the current page changes; answering canChange = false keeps it.
using TQVChangingPageEvent =
    std::function<void(const TNodeInfo &currentId, const TNodeInfo &afterId, bool &canChange)>;
// After the current page changed.
using TQVChangedPageEvent =
    std::function<void(const TNodeInfo &beforeId, const TNodeInfo &currentId)>;

// The MIME type that carries one book, page or scrap on the clipboard.
inline constexpr char kNodeClipboardFormat[] = "application/x-zy-pandrel-node";

// Zoom steps and display options of the viewers.
class TQVViewOption {
public:
  int TextZoom = 0;
  int HtmlZoom = 0; // -4..4; MsHTMLFontSize + HtmlZoom stays within 0..4
  int ImageZoom = 0;
  int TextFontSize = 9;
  int ViewSize = 1; // 1 zoom steps, 2 fit the view, 3 fit its width
  int ZoomPercent = 10;
  bool SPIAvailable = false;
  bool UseSPI = false;
  int MsHTMLFontSize = 2; // 0..4

  // The zoom group of a scrap type: text, picture, browser or none.
  enum class ZoomGroup { None, Text, Picture, Browser };
  static ZoomGroup GroupOf(int scrapType);

  // One step of the type's group; false when the browser step is at its
  // bound (nothing changes then) or the type has no zoom.
  bool ZoomIn(int scrapType);
  bool ZoomOut(int scrapType);
  void ZoomReset(int scrapType);
  void ResetZoom();

private:
  int *StepOf(int scrapType);
  bool Zoom(int scrapType, int delta);
};

class TQVAppInf {
public:
  // Settles the viewers, the archive readers, the data folder (created), the
  // database folder and the temporary folder's name, and clears a node left
  // on the clipboard by an earlier run.
  TQVAppInf();
  TQVAppInf(const TQVAppInf &) = delete;
  TQVAppInf &operator=(const TQVAppInf &) = delete;
  ~TQVAppInf();

  int ViewStyle = 3; // 0 large icons, 1 small icons, 2 list, 3 report, 4 thumbnails
  int BookID = -1;
  int PageID = -1;
  int ScrapIndex = -1; // from 1; -1 none (callers may park -10)
  QVScrapType ScrapType = cFTYPE_ID_NONE;
  int ScrapCount = 0;
  TQVChangingPageEvent OnChangingPage;
  TQVChangedPageEvent OnChangedPage;
  bool ToolBarVisible = true;
  bool StatusBarVisible = true;
  bool KeywordWinVisible = false;
  QString DataDir;
  // "~QVTMP-<uid>" under the system temporary folder. Not created here: the
  // main window's start settles it with zy::SettleTempFolder (mode 0700; when
  // that folder is a link or another user's, a fresh private one of this run
  // takes its place, empty when none can be made) and closing deletes it with
  // zy::RemoveTree.
  QString TempDir;
  QString DBPath;
  QString DBFile;
  bool WebBrowserInstalled = false;
  bool PdfInstalled = false;
  bool WordInstalled = false;
  bool ExcelInstalled = false;
  bool PowerPointInstalled = false;
  bool DwfInstalled = false;
  bool SvgInstalled = false;
  int AcrobatVersion = 0;
  int VersionChanged = 0;
  QString Version;
  QString UserSelectDir;
  QString ClipboardFormat = QString::fromLatin1(kNodeClipboardFormat);
  int BookIconIndex = -1;
  int PageIconIndex = -1;
  static constexpr std::array<std::int16_t, 4> kBookColumnWidths{200, 50, 300, 300};
  static constexpr std::array<std::int16_t, 5> kPageColumnWidths{200, 50, 100, 200, 300};
  static constexpr std::array<std::int16_t, 6> kTagColumnWidths{200, 50, 100, 50, 100, 200};
  std::array<std::int16_t, 4> BookColumnWidths = kBookColumnWidths;
  std::array<std::int16_t, 5> PageColumnWidths = kPageColumnWidths;
  std::array<std::int16_t, 6> TagColumnWidths = kTagColumnWidths;
  int KeywordWinHeight = -1;
  zy::TLightStrings PendingFiles;
  int FindStatus = 0; // 0 idle, 2 a search runs, 1 asked to stop
  TArchiverTable ArchiverTable;
  zy::TZyToolItems ToolItems;
  TQVViewOption ViewOption;
  bool TargetTitle = true;
  bool TargetKeyword = true;
  int FindOption = 1; // 1 fuzzy, 2 exact
  int FindPageOption = 1;
  std::uint8_t FindBookOperator = 0; // 0 AND, 1 OR
  std::uint8_t FindPageOperator = 0;
  std::uint8_t PageViewType = 1; // 1 list the page's scraps, 0 show its first
  bool TreeViewFullExpand = false;
  bool ScrapPathAutoEdit = true;
  bool AutoBackup = true;
  bool AutoAssoc = false;
  QString ScrapSearchPath;
  zy::TLightStrings ScrapSearchDirs; // each ending in "/"
  bool TreeNoCache = false;
  std::uint8_t DBPathChange = 0; // 0 stored folder, 1 set anew, 2 from the command line
  QString TreeViewRootNodeName;
  bool AutoScrapType = true;

  // The data module, once it exists (not owned); nullptr removes it.
  void SetScrapInfo(IQVScrapInfo *info) { scrapInfo_ = info; }

  // Folders.
  void InitDataDir();
  void InitDBPath(const QString &folder);
  void SetDBPath(const QString &folder) { DBPath = folder; }

  // Current position.
  void SetCurrentPage(int bookId, int pageId);
  void SetCurrent(int bookId, int pageId, int scrapIndex);
  void NextScrap();
  void PriorScrap();
  bool IsRootSelected() const { return BookID == -1; }
  bool IsScrapSelected() const { return ScrapIndex != -1; }
  int GetSelectionKind() const;
  TNodeInfo GetCurrentNodeInfo() const;
  void SetViewStyle(int style) { ViewStyle = style; }
  void SetKeywordWinVisible(bool visible) { KeywordWinVisible = visible; }

  // Search folders and added files.
  void ParseScrapSearchPath();
  void JoinScrapSearchPath();
  QString StripSearchPath(const QString &fileName) const;
  void SetPendingFiles(const QStringList &names);

  // Column widths of the 4-, 5- and 6-column list layouts, by the list's
  // column count; other counts change nothing. The scrap list is a
  // TImageListView, whose own column table must follow; other lists pass
  // their item view.
  void StoreColumnWidths(zy::TImageListView *listView);
  void ApplyColumnWidths(zy::TImageListView *listView) const;
  void StoreColumnWidths(QAbstractItemView *listView);
  void ApplyColumnWidths(QAbstractItemView *listView) const;

  // Whether the program shows a scrap of that type itself.
  bool CanView(int scrapType) const;

private:
  void InitViewers();
  void InitArchiverTable();
  void ClearStaleClipboard() const;

  IQVScrapInfo *scrapInfo_ = nullptr;
};

// The one instance, made at start-up before any window.
extern TQVAppInf *AppInf;
