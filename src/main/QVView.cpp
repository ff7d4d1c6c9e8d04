#include "QVView.h"

#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVMemberJobs.h"
#include "QVMemberWait.h"
#include "QVPictureFile.h"
#include "QVScrapFile.h"
#include "QVWaitCursor.h"
#include "lib/platform/ShellOpen.h"
#include "lib/platform/UniqueFd.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/BvTextLoad.h"
#include "lib/viewers/ImageListView.h"
#include "lib/viewers/QVWebBrowser.h"
#include "lib/viewers/RtfReader.h"
#include "lib/viewers/XmlStyleSheetScan.h"
#include "lib/viewers/ZyHelpCntView.h"
#include "lib/zy/ZyFileUtils.h"
#include "lib/zy/ZyFontSizeCombo.h"
#include "lib/zy/ZyScrollBox.h"
#include "src/common/QVAppInf.h"
#include "src/common/QVCommon.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QTextEdit>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const char kFileOpenError[] = "ファイル オープン エラー。";
const QString kPdfFileName = QStringLiteral("ShownPdfFile");

void reportOpenError() {
  FormMain->SetStatusText(QString::fromUtf8(kFileOpenError), true);
}

// The file opened for reading, or -1 when it is no regular file. Opened
// without waiting: a pipe another user put in the file's place after it was
// found would keep the window waiting.
int openRegular(const QString &fileName, struct stat &st) {
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    return fd;
  if (fd >= 0)
    ::close(fd);
  return -1;
}

// Whether the file can be opened for reading; reported when it cannot.
bool openable(const QString &fileName) {
  struct stat st;
  if (zy::UniqueFd(openRegular(fileName, st)).get() >= 0)
    return true;
  reportOpenError();
  return false;
}

// Why the PDF reader refused a file, as the user can act on it.
QString pdfProblem(QPdfDocument::Error error) {
  switch (error) {
  case QPdfDocument::Error::IncorrectPassword:
    return QVMessage(65142);
  case QPdfDocument::Error::UnsupportedSecurityScheme:
    return QVMessage(65143);
  default:
    return QVMessage(65141);
  }
}

// Why the web engine would show its own error page for an SVG file instead
// of a drawing: the file is not well-formed XML, or its root is no SVG
// element. Empty when it would draw it. A compressed file is left to the
// engine, and so is one too large for the browser to show, which it refuses
// without reading it on the window's thread.
QString svgProblem(const QString &fileName) {
  struct stat st;
  const zy::UniqueFd fd(openRegular(fileName, st));
  QFile file;
  if (fd.get() < 0 || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return QVMessage(65097);
  if (st.st_size > zy::kMostScannedFile)
    return {};
  if (file.peek(2) == QByteArrayLiteral("\x1f\x8b"))
    return {};
  QXmlStreamReader xml(&file);
  bool root = false;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && !root) {
      root = true;
      if (xml.name() != QLatin1String("svg") ||
          xml.namespaceUri() != QLatin1String("http://www.w3.org/2000/svg"))
        return QVMessage(65145);
    }
  }
  if (!root)
    return QVMessage(65145);
  if (xml.hasError())
    return QVMessage(65144, {QString::number(xml.lineNumber())});
  return {};
}

bool isPictureGroup(int t) {
  return TQVViewOption::GroupOf(t) == TQVViewOption::ZoomGroup::Picture;
}

bool isIconOrCursor(int t) {
  return t == cFTYPE_ID_ICO || t == cFTYPE_ID_CUR;
}

QString upperExtension(const QString &fileName) {
  return FileExtension(fileName).toUpper();
}

// The picture control's own picture size; empty without a picture.
QSize pictureSize() {
  return FormMain->ImageView->pixmap().size();
}

// Scroll bars as needed (on) or none (off), as the scroll box's automatic
// scrolling.
void setAutoScroll(zy::TZyScrollBox *box, bool on) {
  const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  box->setHorizontalScrollBarPolicy(policy);
  box->setVerticalScrollBarPolicy(policy);
}

// The picture sized by the program and stretched to that size.
// The largest zoomed picture: the label keeps a scaled copy of the picture
// at its own size, so a picture zoomed without end would take all memory
// (and its sides would overflow int). As large as the largest picture shown.
constexpr std::int64_t kMaxZoomSide = 32767;
constexpr std::int64_t kMaxZoomPixels = std::int64_t(1) << 28; // 1 GiB at 32 bits

bool fitsZoomLimit(std::int64_t w, std::int64_t h) {
  return w <= kMaxZoomSide && h <= kMaxZoomSide && w * h <= kMaxZoomPixels;
}

// The text viewer's largest font size, as the font size pickers allow.
constexpr int kMaxTextZoomSize = zy::TZyFontSizeCombo::kMaxSize;

void setStretched(zy::TZyScrollBox *box, QLabel *image) {
  box->setWidgetResizable(false);
  image->setScaledContents(true);
}

// The contents file of a WinHelp file: the same name with ".CNT", in the
// letter case of the help file's extension when that one exists.
QString contentsFileOf(const QString &helpFile) {
  const QString base = helpFile.left(helpFile.size() - 4);
  const QString ext = FileExtension(helpFile);
  QString likeHelp = QStringLiteral(".CNT");
  for (int i = 1; i < 4 && i < ext.size(); ++i)
    if (ext[i].isLower())
      likeHelp[i] = likeHelp[i].toLower();
  for (const QString &candidate : {likeHelp, QStringLiteral(".CNT"), QStringLiteral(".cnt")})
    if (QFileInfo::exists(base + candidate))
      return base + candidate;
  return base + likeHelp;
}

} // namespace

namespace {

// Set when the viewer was to take the focus while its member was still
// being extracted: it takes it once the member is shown.
bool focusWhenShown = false;

// Whether that scrap is still the current one: not when another scrap or
// page was made current, or a list shown (no scrap).
std::function<bool()> stillCurrent(int bookId, int pageId, int scrapIndex) {
  return [=] {
    return AppInf->BookID == bookId && AppInf->PageID == pageId && AppInf->ScrapIndex == scrapIndex;
  };
}

// The member's copy for the viewer: answered at once when kept (or when its
// format is extracted by the data module), else the extraction goes on in
// the background and ShowPage runs again when it is done. False when the
// viewer has nothing to show now.
bool memberForViewer(int bookId, int pageId, int scrapIndex, bool reExtract, const QString &archive,
                     QString &fileName) {
  TFormMain *f = FormMain;
  TQVMemberWait *wait = TQVMemberWait::Of(f);
  if (!TQVMemberJobs::CanExtract(archive)) {
    wait->Drop();
    fileName = DM->ExtractArchive(archive, fileName, reExtract);
    // A member that could not be written out is a file that cannot be
    // opened, not nothing at all.
    if (fileName.isEmpty())
      reportOpenError();
    return !fileName.isEmpty();
  }
  TQVMemberJobs::TTicket job = TQVMemberJobs::Instance().Start(
      archive, fileName, DM->MemberPath(archive, fileName), reExtract);
  if (job.Done()) {
    wait->Drop();
    fileName = job.Path();
    if (fileName.isEmpty())
      f->SetStatusText(job.Error(), true);
    return !fileName.isEmpty();
  }
  focusWhenShown = false;
  wait->Follow(std::move(job), stillCurrent(bookId, pageId, scrapIndex), [=](const QString &path) {
    const bool focus = std::exchange(focusWhenShown, false);
    if (path.isEmpty())
      return;
    if (ShowPage(bookId, pageId, scrapIndex, false)) {
      if (focus)
        FocusCurrentViewer();
    } else if (ShowPending()) {
      focusWhenShown = focus; // its text is being read now
    }
  });
  return false;
}

// Texts from this size on are read in the background; a smaller one takes a
// few milliseconds.
constexpr qint64 kTextAsideBytes = qint64(1) << 20;

// A text being read for the viewer, as the window's waiter follows it.
class TTextRead : public TQVWaitJob {
public:
  TTextRead(std::shared_ptr<zy::TBvTextLoad> load, const QString &fileName)
      : load_(std::move(load)), fileName_(fileName), name_(QFileInfo(fileName).fileName()) {}
  bool Done() const override { return load_->Done(); }
  QString Result() const override { return load_->Succeeded() ? fileName_ : QString(); }
  QString Error() const override { return QString::fromUtf8(kFileOpenError); }
  int Progress() const override { return load_->Progress(); }
  void Stop() override { load_->Stop(); }
  QString Running() const override {
    return QString::fromUtf8("%1 を読み込んでいます...").arg(name_);
  }
  QString Stopped() const override {
    return QString::fromUtf8("%1 の読み込みを中止しました。").arg(name_);
  }

private:
  std::shared_ptr<zy::TBvTextLoad> load_;
  QString fileName_, name_;
};

// Reads a large text on a worker thread; the viewer takes it over once it
// is read, while its scrap is still the current one.
void showTextLater(const QString &fileName) {
  TFormMain *f = FormMain;
  zy::TBigView *view = f->BigViewText;
  // Nothing of the text shown before stays in the viewer meanwhile.
  view->Clear();
  std::shared_ptr<zy::TBvTextLoad> load = zy::TBvTextLoad::Start(fileName, view->LayoutParams());
  focusWhenShown = false;
  TQVMemberWait::Of(f)->Follow(std::make_unique<TTextRead>(load, fileName),
                               stillCurrent(AppInf->BookID, AppInf->PageID, AppInf->ScrapIndex),
                               [load](const QString &file) {
                                 if (file.isEmpty())
                                   return;
                                 const std::unique_ptr<zy::TBvText> text = load->Take();
                                 FormMain->BigViewText->TakeText(*text);
                                 FormMain->BigViewText->show();
                                 if (std::exchange(focusWhenShown, false))
                                   FocusCurrentViewer();
                               });
}

} // namespace

bool ShowPage(int bookId, int pageId, int scrapIndex, bool reExtract) {
  TFormMain *f = FormMain;
  HideViewers();
  const int t = AppInf->ScrapType;
  UpdateViewCaption();
  f->SetStatusText(QString());
  f->repaint();
  if (scrapIndex == -1) {
    TQVMemberWait::Of(f)->Drop();
    return false;
  }

  QString fileName, archive;
  if (!DM->ResolveScrapFile(bookId, pageId, scrapIndex, fileName, archive)) {
    TQVMemberWait::Of(f)->Drop();
    f->SetStatusText(QString::fromUtf8("スクラップ ファイル（%1）が見つかりません。").arg(fileName),
                     true);
    HideViewers();
    f->ActionPriorScrap->Update();
    f->ActionNextScrap->Update();
    return false;
  }

  TQVWaitCursor wait;
  // Errors of the viewers and of the extraction go to the caller's error
  // report; no viewer is left half shown.
  try {
    if (!archive.isEmpty()) {
      if (!memberForViewer(bookId, pageId, scrapIndex, reExtract, archive, fileName))
        return false;
    } else {
      TQVMemberWait::Of(f)->Drop();
    }
    switch (t) {
    case cFTYPE_ID_TXT:
      return ShowTextScrap(fileName);
    case cFTYPE_ID_RTF:
      return ShowRtfScrap(fileName);
    case cFTYPE_ID_HTM:
    case cFTYPE_ID_URL:
      return ShowHtmlScrap(fileName);
    case cFTYPE_ID_PDF:
      return AppInf->CanView(t) && ShowPdfScrap(fileName);
    case cFTYPE_ID_HLP:
      return ShowHelpScrap(fileName);
    case cFTYPE_ID_DOC:
    case cFTYPE_ID_XLS:
    case cFTYPE_ID_PPT:
      return AppInf->CanView(t) && ShowOfficeDoc(fileName);
    case cFTYPE_ID_DWF:
      return AppInf->CanView(t) && ShowDwfScrap(fileName);
    case cFTYPE_ID_SVG:
      return AppInf->CanView(t) && ShowSvgScrap(fileName);
    default:
      break;
    }
    if (isPictureGroup(t) || isIconOrCursor(t))
      return AppInf->CanView(t) && ShowImageScrap(t, fileName);
    if (t == cFTYPE_ID_NONE || t > cFTYPE_ID_GRAPHICEX) {
      if (AppInf->AutoAssoc)
        ShellOpenFile(fileName);
      else
        f->SetStatusText(QVMessage(65140, {QFileInfo(fileName).fileName()}), false);
    }
    return false;
  } catch (...) {
    HideViewers();
    throw;
  }
}

bool ShowPending() {
  return FormMain && TQVMemberWait::Of(FormMain)->IsActive();
}

void ShowCurrentScrap() {
  TFormMain *f = FormMain;
  if (!f->ListView->isHidden())
    return;
  if (ShowPage(AppInf->BookID, AppInf->PageID, AppInf->ScrapIndex, false) || ShowPending())
    FocusCurrentViewer();
}

void FocusCurrentViewer() {
  if (ShowPending()) {
    focusWhenShown = true;
    return;
  }
  TFormMain *f = FormMain;
  const int t = AppInf->ScrapType;
  QWidget *viewer = nullptr;
  if (t == cFTYPE_ID_TXT)
    viewer = f->BigViewText;
  else if (t == cFTYPE_ID_RTF)
    viewer = f->RichEditViewRtf;
  else if (isPictureGroup(t) || isIconOrCursor(t))
    viewer = f->ZyScrollBoxImgView;
  else if (t == cFTYPE_ID_HTM || t == cFTYPE_ID_URL || t == cFTYPE_ID_SVG)
    viewer = f->WebBrowser;
  else if (t == cFTYPE_ID_PDF)
    viewer = f->PDFView;
  else if (t == cFTYPE_ID_HLP)
    viewer = f->HelpCntView;
  else if (t == cFTYPE_ID_DOC || t == cFTYPE_ID_XLS || t == cFTYPE_ID_PPT)
    viewer = f->OfficeViewer;
  else if (t == cFTYPE_ID_DWF)
    viewer = f->DWFView;
  if (viewer && !viewer->isHidden() && !viewer->parentWidget()->isHidden())
    viewer->setFocus();
}

void HideViewers() {
  TFormMain *f = FormMain;
  // No document of one scrap lives on, hidden, into the next.
  if (zy::TQVWebBrowser *browser = f->Browser())
    browser->Clear();
  if (f->OfficeViewer)
    f->CloseOfficeDocument();
  for (QWidget *w :
       {static_cast<QWidget *>(f->ZyScrollBoxImgView), f->WebBrowser, f->OfficeViewer,
        static_cast<QWidget *>(f->RichEditViewRtf), static_cast<QWidget *>(f->BigViewText),
        f->PDFView, f->DWFView, f->PanelHelpViewBase})
    if (w)
      w->hide();
}

void UpdateViewCaption() {
  if (AppInf->IsRootSelected()) {
    FormMain->UpdateStatusInfo(-1, QString::fromUtf8("パンドレル"), QString());
    return;
  }
  QTreeWidgetItem *node = FormMain->TreeView->currentItem();
  if (!node)
    return;
  const TNodeInfo info = TFormMain::NodeInfoOf(node);
  if (info.Kind == cNODE_ROOT)
    return;
  FormMain->UpdateStatusInfo(info.Kind, node->parent() ? node->parent()->text(0) : QString(),
                             node->text(0));
}

// ---- zoom and fit

void ZoomView(int mode) {
  TFormMain *f = FormMain;
  TQVViewOption &option = AppInf->ViewOption;
  const int t = AppInf->ScrapType;
  if (t == cFTYPE_ID_TXT) {
    const int size = option.TextFontSize + option.TextZoom;
    if (size < 1 || size > kMaxTextZoomSize) {
      QApplication::beep();
      if (size < 1)
        option.ZoomIn(t);
      else
        option.ZoomOut(t);
      return;
    }
    QFont font = f->BigViewText->font();
    font.setPointSize(size);
    f->BigViewText->setFont(font);
    f->BigViewText->Redraw();
    return;
  }
  if (t == cFTYPE_ID_HTM || t == cFTYPE_ID_URL) {
    if (f->WebBrowser && !f->WebBrowser->isHidden())
      SetBrowserZoom(option.MsHTMLFontSize + option.HtmlZoom);
    return;
  }
  if (!isPictureGroup(t))
    return;

  zy::TZyScrollBox *box = f->ZyScrollBoxImgView;
  QLabel *image = f->ImageView;
  const QSize own = pictureSize();
  if (own.isEmpty())
    return;
  const int hpos = box->horizontalScrollBar()->value();
  const int vpos = box->verticalScrollBar()->value();
  setAutoScroll(box, true);
  setStretched(box, image);

  std::int64_t w = own.width(), h = own.height();
  if (mode == 1 || mode == 2) {
    const int s = mode == 1 ? 1 : -1;
    w = image->width() + image->width() * s / 10;
    h = image->height() + image->height() * s / 10;
  } else if (mode == 0) {
    // From the picture's own size, so that applying the steps again (the
    // view area resized) gives the same size, not one more step each time.
    const int s = option.ImageZoom < 0 ? -1 : 1;
    for (int i = 0; i < std::abs(option.ImageZoom) && fitsZoomLimit(w, h); ++i) {
      w += w / 10 * s;
      h += h / 10 * s;
    }
  }
  if (w > 10 && h > 10 && fitsZoomLimit(w, h)) {
    image->resize(int(w), int(h));
    box->horizontalScrollBar()->setValue(hpos);
    box->verticalScrollBar()->setValue(vpos);
  } else {
    // Too small or too large: the step is taken back.
    QApplication::beep();
    if (w > 10 && h > 10)
      option.ZoomOut(t);
    else
      option.ZoomIn(t);
  }
}

void StretchImageView() {
  const int viewSize = AppInf->ViewOption.ViewSize;
  // Icons and cursors keep their own size.
  if ((viewSize != 2 && viewSize != 3) || !isPictureGroup(AppInf->ScrapType))
    return;
  zy::TZyScrollBox *box = FormMain->ZyScrollBoxImgView;
  QLabel *image = FormMain->ImageView;
  setAutoScroll(box, false);
  box->horizontalScrollBar()->setValue(0);
  box->verticalScrollBar()->setValue(0);
  setStretched(box, image);
  const QSize own = pictureSize();
  if (own.isEmpty())
    return;
  // The client area without scroll bars.
  const QSize client = box->contentsRect().size();
  const double rw = double(client.width() - 32) / own.width();
  const double rh = double(client.height() - 16) / own.height();
  const double r = viewSize == 2 ? std::min(rw, rh) : rw;
  const int width = int(own.width() * r);
  const int height = int(own.height() * r);
  setAutoScroll(box, viewSize == 3);
  // Room for the vertical scroll bar; a tiny view still shows a pixel.
  image->resize(std::max(1, width - 16), std::max(1, height));
}

void SetBrowserZoom(int level) {
  zy::TQVWebBrowser *browser = FormMain->Browser();
  if (!browser || browser->url().isEmpty())
    return;
  browser->ExecWB(zy::TQVWebBrowser::OLECMDID_ZOOM, 2, level);
}

// ---- the viewers

bool ShowTextScrap(const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  if (QFileInfo(fileName).size() >= kTextAsideBytes) {
    if (openable(fileName))
      showTextLater(fileName);
    return false;
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    reportOpenError();
    return false;
  }
  FormMain->BigViewText->LoadFromStream(file);
  file.close();
  FormMain->BigViewText->show();
  return true;
}

bool ShowRtfScrap(const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  QTextEdit *edit = FormMain->RichEditViewRtf;
  edit->setLineWrapMode(QTextEdit::WidgetWidth);
  if (!zy::LoadRtfFile(fileName, edit->document())) {
    edit->clear();
    reportOpenError();
    return false;
  }
  edit->moveCursor(QTextCursor::Start);
  edit->show();
  return true;
}

bool ShowImageScrap(int scrapType, const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  TFormMain *f = FormMain;
  zy::TZyScrollBox *box = f->ZyScrollBoxImgView;
  QLabel *image = f->ImageView;
  image->clear();
  box->horizontalScrollBar()->setValue(0);
  box->verticalScrollBar()->setValue(0);
  // Sized to the view area even while hidden, so that fitting measures it.
  box->setGeometry(f->PanelViewArea->contentsRect());

  const bool icon = isIconOrCursor(scrapType);
  const QImage picture = icon ? ExtractFileIcon(fileName) : LoadPictureFile(fileName);
  if (picture.isNull()) {
    if (!openable(fileName))
      return false;
    // Many desktops play no beep: say which file it was.
    FormMain->SetStatusText(
        QString::fromUtf8("画像ファイル（%1）を表示できません。壊れているか、読めない形式です。")
            .arg(fileName),
        true);
    return false;
  }
  image->setPixmap(QPixmap::fromImage(picture));
  if (icon) {
    // Centred in the whole box at its own size.
    box->setWidgetResizable(true);
    image->setScaledContents(false);
    image->setAlignment(Qt::AlignCenter);
    setAutoScroll(box, true);
  } else {
    box->setWidgetResizable(false);
    image->setScaledContents(false);
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->resize(picture.size());
    if (AppInf->ViewOption.ViewSize != 1) {
      StretchImageView();
    } else {
      setAutoScroll(box, true);
      ZoomView(0);
    }
  }
  box->show();
  return true;
}

bool ShowHtmlScrap(const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  QString address = fileName;
  // A web address ending in ".url" is no shortcut file.
  if (!IsWebAddress(fileName) && upperExtension(fileName) == QLatin1String(".URL")) {
    if (!openable(fileName))
      return false;
    address = zy::GetInternetShortcutURL(fileName);
    if (address.isEmpty())
      return false;
  }
  TFormMain *f = FormMain;
  f->CreateWebBrowser(f->PanelViewArea);
  zy::TQVWebBrowser *browser = f->Browser();
  if (!browser)
    return false;
  browser->show();
  browser->Navigate(address);
  return true;
}

bool ShowSvgScrap(const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  if (!openable(fileName))
    return false;
  // The engine's own error page would show, in another language.
  if (const QString problem = svgProblem(fileName); !problem.isEmpty()) {
    FormMain->SetStatusText(QVMessage(65139, {fileName, problem}), true);
    return false;
  }
  return ShowHtmlScrap(fileName);
}

bool ShowPdfScrap(const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  TFormMain *f = FormMain;
  f->CreatePdfViewer();
  QPdfView *view = f->PdfViewer();
  if (!view)
    return false;
  if (AppInf->AcrobatVersion < 4) {
    f->SetStatusText(QString::fromUtf8("PDF 表示には Adobe Reader (Acrobat Reader) のバージョン 4 "
                                       "以降が必要です。"),
                     true);
    return false;
  }
  // The document reads its file as its pages are drawn: the file, opened
  // as openable checked it, stays with the document until the next one.
  QPdfDocument *document = view->document();
  const QList<QFile *> earlier =
      document->findChildren<QFile *>(kPdfFileName, Qt::FindDirectChildrenOnly);
  struct stat st;
  const int fd = openRegular(fileName, st);
  auto *file = new QFile(fileName, document);
  file->setObjectName(kPdfFileName);
  if (fd < 0 || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0)
      ::close(fd);
    delete file;
    reportOpenError();
    return false;
  }
  document->load(file);
  qDeleteAll(earlier);
  // A damaged file may load as a document of no pages: a blank view.
  QPdfDocument::Error error = document->error();
  if (error == QPdfDocument::Error::None && document->pageCount() < 1)
    error = QPdfDocument::Error::InvalidFileFormat;
  if (error != QPdfDocument::Error::None) {
    document->close();
    delete file;
    f->SetStatusText(QVMessage(65138, {fileName, pdfProblem(error)}), true);
    return false;
  }
  view->show();
  return true;
}

bool ShowHelpScrap(const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  TFormMain *f = FormMain;
  zy::TZyHelpCntView *help = f->HelpContents();
  const QString contents =
      upperExtension(fileName) == QLatin1String(".HLP") ? contentsFileOf(fileName) : fileName;
  bool loaded = false;
  help->setUpdatesEnabled(false);
  try {
    loaded = help->LoadFromFile(contents);
  } catch (...) {
    // An included contents file that is missing: the caller reports it.
    help->setUpdatesEnabled(true);
    f->PanelHelpViewTitle->clear();
    throw;
  }
  help->setUpdatesEnabled(true);
  if (loaded) {
    f->PanelHelpViewTitle->setText(QLatin1Char(' ') + help->Title());
    f->PanelHelpViewBase->show();
  } else {
    f->PanelHelpViewTitle->clear();
    f->PanelHelpViewBase->hide();
  }
  return loaded;
}

bool ShowOfficeDoc(const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  TFormMain *f = FormMain;
  if (f->OfficeViewer)
    f->CloseOfficeDocument();
  else
    f->CreateOfficeViewer();
  if (!f->OfficeViewer)
    return false;
  f->OfficeViewer->show();
  f->OpenOfficeDocument(fileName);
  return true;
}

bool ShowDwfScrap(const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  TFormMain *f = FormMain;
  f->CreateDwfViewer();
  // No drawing viewer exists on this system; CreateDwfViewer makes none.
  if (!f->DWFView)
    return false;
  f->DWFView->show();
  return true;
}

bool ShellOpenFile(const QString &fileName) {
  const QFileInfo info(fileName);
  if (fileName.isEmpty() || !info.exists())
    return false;
  return zy::OpenWithDesktop(QUrl::fromLocalFile(info.absoluteFilePath())) ==
         zy::TDesktopOpen::Opened;
}
