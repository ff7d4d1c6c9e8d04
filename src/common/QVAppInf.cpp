/*
 * Keeps the run's shared state: which book, page and scrap is current, what the program can
 * display, and the folders, search paths and column widths in use. The constructor settles
 * viewers, archive readers and folders, and the database path is built from the data folder. Moves
 * between scraps pass through SetCurrent and from there SetCurrentPage, where a handler may refuse
 * a page change before its fields are overwritten. Scrap counts and types come from the installed
 * IQVScrapInfo. Zoom state sits apart in TQVViewOption, where a scrap type maps to one of three
 * shared counters or to none.
 */
#include "QVAppInf.h"

#include "lib/archive/ArchiverTypes.h"
#include "lib/platform/InstalledViewers.h"
#include "lib/platform/UserFolders.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyFileUtils.h"
#include "lib/zy/ZyStrUtils.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

TQVAppInf *AppInf = nullptr;

namespace {

// An empty dir becomes "/", the file system root, so ParseScrapSearchPath drops blank pieces
// before calling this.
QString withSlash(const QString &dir) {
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// A view that is neither a tree nor a table gives nullptr, and storing or applying widths then
// does nothing.
QHeaderView *headerOf(QAbstractItemView *view) {
  if (auto *tree = qobject_cast<QTreeView *>(view))
    return tree->header();
  if (auto *table = qobject_cast<QTableView *>(view))
    return table->horizontalHeader();
  return nullptr;
}

// widthOf(i) gives column i's width, setWidth(i, w) sets it. A column
// dragged wider than 16 bits hold is kept at the widest they hold, not
// wrapped round to a negative width.
template <size_t N, typename W> void storeWidths(std::array<std::int16_t, N> &widths, W &&widthOf) {
  // For example, a width of 40000 is stored as 32767 and a negative one as 0.
  for (size_t i = 0; i < N; ++i)
    widths[i] = static_cast<std::int16_t>(std::clamp(int(widthOf(int(i))), 0, INT16_MAX));
}

template <size_t N, typename S>
void applyWidths(const std::array<std::int16_t, N> &widths, S &&setWidth) {
  for (size_t i = 0; i < N; ++i)
    setWidth(int(i), widths[i]);
}

// Calls f with the widths of the layout that has that many columns.
template <typename A4, typename A5, typename A6, typename F>
void byColumnCount(int count, A4 &four, A5 &five, A6 &six, F &&f) {
  // The three arrays differ in type, so f has to be a generic callable. Lists with the same column
  // count share one set of widths.
  if (count == 4)
    f(four);
  else if (count == 5)
    f(five);
  else if (count == 6)
    f(six);
}

} // namespace

// ---- TQVViewOption

TQVViewOption::ZoomGroup TQVViewOption::GroupOf(int t) {
  // Tested before the switch because the plug-in types are a range plus one single value, and the
  // switch does not list them.
  if (IsPluginPictureType(t))
    return ZoomGroup::Picture;
  switch (t) {
  case cFTYPE_ID_TXT:
    return ZoomGroup::Text;
  case cFTYPE_ID_BMP:
  case cFTYPE_ID_WMF:
  case cFTYPE_ID_JPG:
  case cFTYPE_ID_PNG:
  case cFTYPE_ID_GRAPHICEX:
    return ZoomGroup::Picture;
  case cFTYPE_ID_HTM:
  case cFTYPE_ID_URL:
    return ZoomGroup::Browser;
  default:
    return ZoomGroup::None;
  }
}

// Returns the counter itself, so that Zoom and ZoomReset can change it in place; nullptr means the
// type has no zoom.
int *TQVViewOption::StepOf(int scrapType) {
  switch (GroupOf(scrapType)) {
  case ZoomGroup::Text:
    return &TextZoom;
  case ZoomGroup::Picture:
    return &ImageZoom;
  case ZoomGroup::Browser:
    return &HtmlZoom;
  case ZoomGroup::None:
    break;
  }
  return nullptr;
}

bool TQVViewOption::Zoom(int scrapType, int delta) {
  int *step = StepOf(scrapType);
  if (!step)
    return false;
  if (step == &HtmlZoom) {
    // The browser has five text sizes only.
    const int z = HtmlZoom + delta;
    // With MsHTMLFontSize 2 and HtmlZoom 2, a step up gives z = 3 and 2 + 3 = 5, which is over 4,
    // so it is refused. HtmlZoom then runs from -2 to 2. Text and picture steps skip this test and
    // have no bound here.
    const bool ok =
        delta > 0 ? (z < 5 && MsHTMLFontSize + z <= 4) : (z >= -4 && MsHTMLFontSize + z >= 0);
    if (!ok)
      return false;
  }
  *step += delta;
  return true;
}

bool TQVViewOption::ZoomIn(int scrapType) {
  return Zoom(scrapType, 1);
}

bool TQVViewOption::ZoomOut(int scrapType) {
  return Zoom(scrapType, -1);
}

void TQVViewOption::ZoomReset(int scrapType) {
  if (int *step = StepOf(scrapType))
    *step = 0;
}

void TQVViewOption::ResetZoom() {
  TextZoom = HtmlZoom = ImageZoom = 0;
}

// ---- TQVAppInf

TQVAppInf::TQVAppInf() : TreeViewRootNodeName(QString::fromUtf8("パンドレル")) {
  InitViewers();
  InitArchiverTable();
  // Ends by calling InitDBPath, which needs DataDir to be filled already.
  InitDataDir();
  ClearStaleClipboard();
  TempDir = zy::TempFolderPath();
}

TQVAppInf::~TQVAppInf() {
  // Clears the global only if it points here, so destroying another instance leaves it usable.
  if (AppInf == this)
    AppInf = nullptr;
}

void TQVAppInf::InitViewers() {
  const zy::InstalledViewers v = zy::QueryInstalledViewers();
  WebBrowserInstalled = v.WebBrowser;
  PdfInstalled = v.Pdf;
  // The built-in PDF view stands in for a reader of the newest version the
  // design knows when it finds none registered.
  AcrobatVersion = PdfInstalled ? 5 : 0;
  WordInstalled = ExcelInstalled = PowerPointInstalled = v.Office;
  DwfInstalled = v.Dwf;
  SvgInstalled = v.Svg;
}

void TQVAppInf::InitArchiverTable() {
  static const char *const rows[9][2] = {
      {".LZH", "UNLHA32.DLL"}, {".ZIP", "LMZIP32.DLL"},  {".ZIP", "UNZIP32.DLL"},
      {".CAB", "CAB32.DLL"},   {".ARJ", "UNARJ32J.DLL"}, {".TAR", "TAR32.DLL"},
      {".GZ", "TAR32.DLL"},    {".TGZ", "TAR32.DLL"},    {".BZ2", "TAR32.DLL"},
  };
  // A row counts when the archive layer reads files of its extension: its
  // backends stand in for the libraries, so both ".ZIP" rows follow the one
  // ZIP reader.
  for (size_t i = 0; i < ArchiverTable.size(); ++i) {
    ArchiverTable[i].Ext = QString::fromLatin1(rows[i][0]);
    ArchiverTable[i].DllName = QString::fromLatin1(rows[i][1]);
    // The check takes a file name, not an extension, so a one-letter stem is put in front: ".LZH"
    // is asked as "a.LZH".
    ArchiverTable[i].Available = zyarc::IsSupportedArchiveName(std::string("a") + rows[i][0]);
  }
  SetArchiverTable(ArchiverTable);
}

void TQVAppInf::InitDataDir() {
  DataDir = zy::DataFolder();
  if (DataDir.isEmpty()) // no writable data home: the program's own folder
    DataDir = QCoreApplication::applicationDirPath();
  SetLogFolder(DataDir);
  InitDBPath(QString());
}

void TQVAppInf::InitDBPath(const QString &folder) {
  // A folder that is not blank replaces DBPath and marks it 2. Without one, an existing DBPath and
  // its mark are kept, and only an empty DBPath gets the default "DB" under DataDir, marked 1.
  // DBFile is rebuilt in all three cases, so calling this with an empty text after SetDBPath
  // brings DBFile into line.
  if (!zy::TrimBlanks(folder).isEmpty()) {
    DBPath = folder;
    DBPathChange = 2;
  } else if (DBPath.isEmpty()) {
    DBPath = withSlash(DataDir) + QStringLiteral("DB");
    DBPathChange = 1;
  }
  DBFile = withSlash(DBPath) + QStringLiteral("QV.FDB");
}

void TQVAppInf::ClearStaleClipboard() const {
  // A node left by an earlier run names ids of that run's data.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return;
  // The clipboard belongs to the GUI application object, so a run with only a core application, or
  // none, has returned by now.
  QClipboard *clip = QGuiApplication::clipboard();
  const QMimeData *data = clip->mimeData();
  if (data && data->hasFormat(ClipboardFormat))
    clip->clear();
}

void TQVAppInf::SetCurrentPage(int bookId, int pageId) {
  if (bookId == BookID && pageId == PageID)
    return;
  // Both records are built before any field changes, as the two events need the old and the new
  // position. Their Kind is 0 whatever they name, so handlers have to go by the ids.
  const TNodeInfo current{0, BookID, PageID, ScrapIndex};
  const TNodeInfo after{0, bookId, pageId, -1};
  if (OnChangingPage) {
    bool canChange = true;
    OnChangingPage(current, after, canChange);
    if (!canChange)
      return;
  }
  BookID = bookId;
  PageID = pageId;
  ScrapCount = scrapInfo_ ? scrapInfo_->spGetScrapCount(bookId, pageId) : 0;
  // The scrap is cleared before OnChangedPage runs, so its handler sees the new page with no scrap
  // selected, even when SetCurrent is about to select one.
  ScrapIndex = -1;
  ScrapType = cFTYPE_ID_NONE;
  if (OnChangedPage)
    OnChangedPage(current, after);
}

void TQVAppInf::SetCurrent(int bookId, int pageId, int scrapIndex) {
  // Has to come first: a page change resets ScrapIndex and ScrapType, which would wipe the values
  // set below.
  SetCurrentPage(bookId, pageId);
  ScrapIndex = scrapIndex;
  ScrapType = (scrapIndex >= 1 && scrapInfo_)
                  ? scrapInfo_->spGetFileType(bookId, pageId, scrapIndex)
                  : cFTYPE_ID_NONE;
  // Read again because SetCurrentPage returns early when the page stays the same, and the number
  // of scraps may have changed since.
  ScrapCount = scrapInfo_ ? scrapInfo_->spGetScrapCount(bookId, pageId) : 0;
}

void TQVAppInf::NextScrap() {
  if (ScrapIndex == 0)
    return;
  // Wraps round: with three scraps, 3 goes to 1. From -1, no scrap, it goes to the first.
  SetCurrent(BookID, PageID, ScrapIndex < ScrapCount ? ScrapIndex + 1 : 1);
}

void TQVAppInf::PriorScrap() {
  if (ScrapIndex == 0)
    return;
  // The mirror of NextScrap: with three scraps, both 1 and -1 go to 3.
  SetCurrent(BookID, PageID, ScrapIndex < 2 ? ScrapCount : ScrapIndex - 1);
}

int TQVAppInf::GetSelectionKind() const {
  if (BookID == -1)
    return 0;
  if (PageID == -1)
    return 1;
  if (ScrapIndex == -1)
    return 2;
  return 3;
}

TNodeInfo TQVAppInf::GetCurrentNodeInfo() const {
  // Indexed by GetSelectionKind, whose numbering differs from the node kinds: a book is selection
  // kind 1 but cNODE_BOOK is 0.
  static const std::uint8_t kinds[4] = {cNODE_ROOT, cNODE_BOOK, cNODE_PAGE, cNODE_SCRAP};
  return TNodeInfo{kinds[GetSelectionKind()], BookID, PageID, ScrapIndex};
}

void TQVAppInf::ParseScrapSearchPath() {
  // Each pass removes one blank beside a ";", so the loop ends. "a ; b;c" becomes "a; b;c", then
  // "a;b;c", which gives the folders "a/", "b/" and "c/". Blanks inside a folder name stay.
  for (;;) {
    qsizetype at = ScrapSearchPath.indexOf(QLatin1String(" ;"));
    if (at < 0) {
      at = ScrapSearchPath.indexOf(QLatin1String("; "));
      if (at >= 0)
        ++at; // the blank after the ";"
    }
    if (at < 0)
      break;
    ScrapSearchPath.remove(at, 1);
  }
  ScrapSearchDirs.Clear();
  if (ScrapSearchPath.contains(QLatin1Char(';'))) {
    QString text = ScrapSearchPath;
    if (!text.endsWith(QLatin1Char(';')))
      text += QLatin1Char(';');
    const QStringList pieces = text.split(QLatin1Char(';'));
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) { // the piece after the last ";" is empty
      const QString dir = zy::TrimBlanks(pieces[i]);
      if (!dir.isEmpty())
        ScrapSearchDirs.Add(withSlash(dir));
    }
  } else {
    const QString dir = zy::TrimBlanks(ScrapSearchPath);
    if (!dir.isEmpty())
      ScrapSearchDirs.Add(withSlash(dir));
  }
}

void TQVAppInf::JoinScrapSearchPath() {
  QString text;
  // The ";" after the last folder is harmless when the text is parsed again, as
  // ParseScrapSearchPath skips the empty piece behind it.
  for (int i = 0; i < ScrapSearchDirs.Count(); ++i)
    text += ScrapSearchDirs[i] + QLatin1Char(';');
  ScrapSearchPath = text;
}

QString TQVAppInf::StripSearchPath(const QString &fileName) const {
  if (!ScrapPathAutoEdit || ScrapSearchDirs.Count() == 0)
    return fileName;
  // Only a folder that begins the name is cut, in its exact spelling: file
  // names differ by case here, and a match further in would leave a path
  // that resolves nowhere.
  for (int i = 0; i < ScrapSearchDirs.Count(); ++i) {
    // The first matching folder in list order wins, not the longest. With "/d/" listed before
    // "/d/sub/", the name "/d/sub/a.txt" becomes "sub/a.txt". The closing "/" keeps "/d/" from
    // matching "/d2/a.txt".
    const QString dir = zy::ExpandEnvStr(ScrapSearchDirs[i]);
    if (!dir.isEmpty() && fileName.startsWith(dir))
      return fileName.mid(dir.size());
  }
  return fileName;
}

void TQVAppInf::SetPendingFiles(const QStringList &names) {
  // The new names replace the earlier list; they are not added to it.
  PendingFiles.Clear();
  for (const QString &name : names)
    PendingFiles.Add(StripSearchPath(name));
}

void TQVAppInf::StoreColumnWidths(QAbstractItemView *listView) {
  Q_ASSERT(listView);
  if (QHeaderView *header = headerOf(listView))
    byColumnCount(
        header->count(), BookColumnWidths, PageColumnWidths, TagColumnWidths,
        [&](auto &widths) { storeWidths(widths, [&](int i) { return header->sectionSize(i); }); });
}

void TQVAppInf::ApplyColumnWidths(QAbstractItemView *listView) const {
  Q_ASSERT(listView);
  if (QHeaderView *header = headerOf(listView))
    byColumnCount(header->count(), BookColumnWidths, PageColumnWidths, TagColumnWidths,
                  [&](const auto &widths) {
                    applyWidths(widths, [&](int i, int w) { header->resizeSection(i, w); });
                  });
}

// Reads the list's own column table instead of a header, but fills the same three arrays as the
// item view overload.
void TQVAppInf::StoreColumnWidths(zy::TImageListView *listView) {
  Q_ASSERT(listView);
  if (listView)
    byColumnCount(listView->ColumnCount(), BookColumnWidths, PageColumnWidths, TagColumnWidths,
                  [&](auto &widths) {
                    storeWidths(widths, [&](int i) { return listView->ColumnWidth(i); });
                  });
}

void TQVAppInf::ApplyColumnWidths(zy::TImageListView *listView) const {
  Q_ASSERT(listView);
  if (listView)
    byColumnCount(listView->ColumnCount(), BookColumnWidths, PageColumnWidths, TagColumnWidths,
                  [&](const auto &widths) {
                    applyWidths(widths, [&](int i, int w) { listView->SetColumnWidth(i, w); });
                  });
}

bool TQVAppInf::CanView(int t) const {
  // Plug-in pictures need both the user's setting and a plug-in marked as available; either one
  // alone is not enough.
  if (IsPluginPictureType(t))
    return ViewOption.UseSPI && ViewOption.SPIAvailable;
  switch (t) {
  case cFTYPE_ID_TXT:
  case cFTYPE_ID_RTF:
  case cFTYPE_ID_BMP:
  case cFTYPE_ID_ICO:
  case cFTYPE_ID_WMF:
  case cFTYPE_ID_JPG:
  case cFTYPE_ID_HTM:
  case cFTYPE_ID_CUR:
  case cFTYPE_ID_HLP:
  case cFTYPE_ID_PNG:
  case cFTYPE_ID_URL:
  case cFTYPE_ID_GRAPHICEX:
    return true;
  case cFTYPE_ID_PDF:
    return PdfInstalled;
  case cFTYPE_ID_DOC:
    return WordInstalled;
  case cFTYPE_ID_XLS:
    return ExcelInstalled;
  case cFTYPE_ID_PPT:
    return PowerPointInstalled;
  case cFTYPE_ID_DWF:
    return DwfInstalled;
  case cFTYPE_ID_SVG:
    return SvgInstalled;
  default:
    return false;
  }
}
