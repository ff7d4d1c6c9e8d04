// The viewers of the main window's view area: the help contents viewer made
// with the form, the browser, PDF and office viewers made on first use, their
// event handlers, copying from the viewer pane, and the mouse over the text
// viewer and the picture.

#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVMemberJobs.h"
#include "QVView.h"
#include "QVWaitCursor.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/viewers/OfficeConverter.h"
#include "lib/viewers/QVWebBrowser.h"
#include "lib/viewers/ZyHelpCntView.h"
#include "lib/zy/ZyDropTarget.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "lib/zy/ZyScrollBox.h"
#include "src/common/QVAppInf.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWheelEvent>

#include <climits>
#include <cstdlib>

namespace {

const QPoint kNoDrag{INT_MAX, INT_MAX};

// Hands the mouse of the view area to the main window's handlers. The
// watched widgets are known by address only: events still come while the
// window is being destroyed.
class TQVViewerInput : public QObject {
public:
  explicit TQVViewerInput(TFormMain *form)
      : QObject(form), form_(form), text_(form->BigViewText->viewport()),
        box_(form->ZyScrollBoxImgView->viewport()), picture_(form->ImageView) {
    for (QObject *watched : {text_, box_, picture_})
      watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const bool text = watched == text_;
    const bool box = watched == box_;
    const bool picture = watched == picture_;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      if (text)
        form_->ViewAreaSetFocus(form_->BigViewText);
      else if (box)
        form_->ViewAreaSetFocus(form_->ZyScrollBoxImgView);
      else if (picture) {
        form_->ViewAreaSetFocus(form_->ImageView);
        if (mouse->button() == Qt::LeftButton)
          form_->ImageViewMouseDown(mouse->position().toPoint());
      }
      break;
    }
    case QEvent::MouseMove:
      if (picture)
        form_->ImageViewMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
      break;
    case QEvent::MouseButtonRelease:
      if (picture && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        form_->ImageViewMouseUp();
      break;
    case QEvent::Wheel:
      // Over the picture too: wheel events that a program sends do not
      // travel on to the parent.
      if (text || box || picture) {
        form_->ViewerMouseWheel(text ? static_cast<QAbstractScrollArea *>(form_->BigViewText)
                                     : form_->ZyScrollBoxImgView,
                                static_cast<QWheelEvent *>(event));
        return true;
      }
      break;
    default:
      break;
    }
    return false;
  }

private:
  TFormMain *form_;
  QObject *text_;
  QObject *box_;
  QObject *picture_;
};

// The browser's find dialog: the text, the letter case, the next match.
class TQVBrowserFindDialog : public QDialog {
public:
  explicit TQVBrowserFindDialog(TFormMain *form) : QDialog(form), form_(form) {
    setObjectName(QStringLiteral("BrowserFindDialog"));
    setWindowTitle(QString::fromUtf8("検索"));
    auto *label = new QLabel(QString::fromUtf8("検索する文字列(&N):"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("EditFindText"));
    label->setBuddy(edit_);
    matchCase_ = new QCheckBox(QString::fromUtf8("大文字と小文字を区別する(&C)"), this);
    matchCase_->setObjectName(QStringLiteral("CheckMatchCase"));
    auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
    auto *next =
        buttons->addButton(QString::fromUtf8("次を検索(&F)"), QDialogButtonBox::ActionRole);
    next->setObjectName(QStringLiteral("ButtonFindNext"));
    next->setDefault(true);
    auto *cancel =
        buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *fields = new QVBoxLayout;
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edit_, 1);
    fields->addLayout(row);
    fields->addWidget(matchCase_);
    fields->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addWidget(buttons);
    connect(next, &QPushButton::clicked, this, &TQVBrowserFindDialog::FindNext);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }

  void FindNext() {
    zy::TQVWebBrowser *browser = form_->Browser();
    if (!browser || edit_->text().isEmpty())
      return;
    QWebEnginePage::FindFlags flags;
    if (matchCase_->isChecked())
      flags |= QWebEnginePage::FindCaseSensitively;
    browser->findText(edit_->text(), flags, [](const QWebEngineFindTextResult &result) {
      if (result.numberOfMatches() == 0)
        QApplication::beep();
    });
  }

private:
  TFormMain *form_;
  QLineEdit *edit_;
  QCheckBox *matchCase_;
};

void fillViewArea(TFormMain *form, QWidget *viewer) {
  if (auto *grid = qobject_cast<QGridLayout *>(form->PanelViewArea->layout()))
    grid->addWidget(viewer, 0, 0);
}

QPdfView *makePdfView(TFormMain *form, const char *name) {
  auto *view = new QPdfView(form->PanelViewArea);
  view->setObjectName(QString::fromLatin1(name));
  view->hide();
  // The document outlives its view: closed while the view is destroyed, it
  // would signal the half-destroyed view.
  view->setDocument(new QPdfDocument(form));
  zy::SetPassDropsToParent(view);
  view->setPageMode(QPdfView::PageMode::MultiPage);
  view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(view, &QWidget::customContextMenuRequested, form, [form, view](const QPoint &p) {
    form->PopupActionBarViewArea->popup(view->mapToGlobal(p));
  });
  fillViewArea(form, view);
  return view;
}

} // namespace

void TFormMain::BuildViewers() {
  auto *help = new zy::TZyHelpCntView(PanelHelpViewBase);
  help->setObjectName(QStringLiteral("HelpCntView"));
  if (auto *layout = qobject_cast<QVBoxLayout *>(PanelHelpViewBase->layout())) {
    delete layout->takeAt(layout->count() - 1); // the stretch below the title
    layout->addWidget(help, 1);
  }
  connect(help, &zy::TZyHelpCntView::StatusText, this,
          [this](const QString &text, bool beep) { SetStatusText(text, beep); });
  HelpCntView = help;

  // Drops on a viewer are the window's, as if dropped beside it (the
  // browser passes them on by itself).
  for (QWidget *viewer : std::initializer_list<QWidget *>{BigViewText, RichEditViewRtf,
                                                          ZyScrollBoxImgView, PanelHelpViewBase})
    zy::SetPassDropsToParent(viewer);

  ZyScrollBoxImgView->setAlignment(Qt::AlignCenter);
  new TQVViewerInput(this);

  // The web engine draws through OpenGL. A window made for raster drawing
  // alone is destroyed and made anew when the first page joins it, which
  // takes the keyboard focus away and lets a window manager place it again.
  // A GL widget in place before the window is first made has it made for
  // GL from the start; hidden, it draws nothing and holds no context.
  // Platforms without windows of a desktop session (offscreen) have no GL
  // widgets and nothing to make anew.
  const QString platform = QGuiApplication::platformName();
  if (AppInf && AppInf->WebBrowserInstalled &&
      (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))) {
    WebSurface = new QOpenGLWidget(PanelViewArea);
    WebSurface->setObjectName(QStringLiteral("WebSurface"));
    WebSurface->hide();
  }

  OfficeConverter = new zy::OfficeConverter(this);
  connect(OfficeConverter, &zy::OfficeConverter::Finished, this,
          [this](const QString &file, const QString &pdf, const QString &error) {
            QPdfView *view = OfficeDocViewer();
            if (!view || view->isHidden() || file != OfficeFileName)
              return;
            if (pdf.isEmpty()) {
              SetStatusText(error, true);
              return;
            }
            if (view->document()->load(pdf) != QPdfDocument::Error::None) {
              SetStatusText(QString::fromUtf8("ファイル オープン エラー。"), true);
              return;
            }
            SetStatusText(QString());
          });

  ListView->OnLoadImage = [this](zy::TImageListView *sender, zy::TImageListItem *item,
                                 QImage &bitmap, bool &handled) {
    ListViewLoadImage(sender, item, bitmap, handled);
  };
  // Archive members are listed before they are extracted: a thumbnail
  // worker extracts one when its thumbnail is made.
  ListView->SetFileMaker({[this](const QString &file) {
                            if (!TQVMemberJobs::Instance().IsAnnounced(file))
                              return false;
                            // Extracting pays only where a thumbnail can be made of the copy.
                            if (ListView->GraphicClassList().ClassForFile(file).isValid())
                              return true;
                            const int type = DM->GetFileTypeByName(file);
                            return type == cFTYPE_ID_TXT || type == cFTYPE_ID_HTM ||
                                   type == cFTYPE_ID_CUR;
                          },
                          [](const QString &file, const std::function<bool()> &stopped) {
                            return TQVMemberJobs::Instance().Extract(file, stopped);
                          }});
  connect(ListView, &zy::TImageListView::FileMakeFailed, this, [](zy::TImageListItem *item) {
    item->SetImageIndex(DM->AssocIcon->IconIndexOfFile(QString()));
  });
}

zy::TQVWebBrowser *TFormMain::Browser() const {
  return qobject_cast<zy::TQVWebBrowser *>(WebBrowser);
}

QPdfView *TFormMain::PdfViewer() const {
  return qobject_cast<QPdfView *>(PDFView);
}

QPdfView *TFormMain::OfficeDocViewer() const {
  return qobject_cast<QPdfView *>(OfficeViewer);
}

zy::TZyHelpCntView *TFormMain::HelpContents() const {
  return qobject_cast<zy::TZyHelpCntView *>(HelpCntView);
}

// ---- viewers made on first use

void TFormMain::CreateWebBrowser(QWidget *parent) {
  if (!AppInf->WebBrowserInstalled || WebBrowser)
    return;
  auto *browser = new zy::TQVWebBrowser(parent);
  browser->setObjectName(QStringLiteral("WebBrowser"));
  browser->hide();
  fillViewArea(this, browser);
  connect(browser, &zy::TQVWebBrowser::StatusTextChange, this,
          &TFormMain::WebBrowserStatusTextChange);
  connect(browser, &zy::TQVWebBrowser::NavigateComplete, this,
          &TFormMain::WebBrowserNavigateComplete);
  browser->OnScriptError = [this](zy::TQVWebBrowser *sender, bool &continueScript,
                                  bool &showDialog) {
    WebBrowserOnScriptError(sender, continueScript, showDialog);
  };
  WebBrowser = browser;
}

void TFormMain::CreatePdfViewer() {
  if (!AppInf->PdfInstalled || PDFView || !AppInf->CanView(cFTYPE_ID_PDF))
    return;
  PDFView = makePdfView(this, "PDFView");
}

void TFormMain::CreateDwfViewer() {
  // No viewer for DWF drawings exists on this system (DwfInstalled is never
  // set), so there is nothing to make.
  if (!AppInf->DwfInstalled || DWFView || !AppInf->CanView(cFTYPE_ID_DWF))
    return;
}

void TFormMain::CreateOfficeViewer() {
  if (OfficeViewer)
    return;
  OfficeViewer = makePdfView(this, "OfficeViewer");
}

void TFormMain::OpenOfficeDocument(const QString &fileName) {
  OfficeFileName = fileName;
  if (OfficeConverter->CachedPdf(fileName).isEmpty())
    SetStatusText(QString::fromUtf8("Office 文書を PDF に変換しています..."));
  OfficeConverter->Convert(fileName);
}

void TFormMain::CloseOfficeDocument() {
  OfficeConverter->Cancel();
  OfficeFileName.clear();
  if (QPdfView *view = OfficeDocViewer())
    view->document()->close();
}

// ---- commands to the viewers

void TFormMain::BrowserCommand(int command) {
  zy::TQVWebBrowser *browser = Browser();
  if (!browser || browser->url().isEmpty() || command != 1)
    return;
  static QPointer<TQVBrowserFindDialog> dialog;
  if (!dialog)
    dialog = new TQVBrowserFindDialog(this);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void TFormMain::BrowserExecWB(int command, int option) {
  if (zy::TQVWebBrowser *browser = Browser(); browser && !browser->url().isEmpty())
    browser->ExecWB(command, option);
}

void TFormMain::ViewerCopySelectAll() {
  const int t = AppInf->ScrapType;
  if (t == cFTYPE_ID_NONE)
    return;
  TQVWaitCursor wait;
  if (t == cFTYPE_ID_TXT) {
    if (BigViewText->GetSelTextBuf(nullptr) < 0) {
      BigViewText->SelectAll();
      BigViewText->CopyToClipboard();
      BigViewText->ClearSelection();
    } else {
      BigViewText->CopyToClipboard();
    }
  } else if (t == cFTYPE_ID_RTF) {
    if (!RichEditViewRtf->textCursor().hasSelection()) {
      const QTextCursor kept = RichEditViewRtf->textCursor();
      RichEditViewRtf->selectAll();
      RichEditViewRtf->copy();
      RichEditViewRtf->setTextCursor(kept);
    } else {
      RichEditViewRtf->copy();
    }
  } else if (TQVViewOption::GroupOf(t) == TQVViewOption::ZoomGroup::Picture) {
    const QPixmap picture = ImageView->pixmap();
    if (!picture.isNull())
      QApplication::clipboard()->setPixmap(picture);
  } else if (t == cFTYPE_ID_HTM || t == cFTYPE_ID_URL) {
    if (WebBrowser && !WebBrowser->isHidden())
      BrowserExecWB(zy::TQVWebBrowser::OLECMDID_COPY, 0);
  }
}

// ---- event handlers

void TFormMain::WebBrowserStatusTextChange(const QString &text) {
  SetStatusText(text);
}

void TFormMain::WebBrowserNavigateComplete() {
  const TQVViewOption &option = AppInf->ViewOption;
  SetBrowserZoom(option.MsHTMLFontSize + option.HtmlZoom);
}

void TFormMain::WebBrowserOnScriptError(zy::TQVWebBrowser *, bool &continueScript,
                                        bool &showDialog) {
  continueScript = false;
  showDialog = false;
}

void TFormMain::WhipStreamLoaded() {
  SetStatusText(QString::fromUtf8("ページが表示されました。"));
}

void TFormMain::ViewAreaSetFocus(QWidget *sender) {
  QWidget *target = sender == ImageView ? ZyScrollBoxImgView : sender;
  if (target && !target->isHidden())
    target->setFocus(Qt::MouseFocusReason);
}

void TFormMain::ImageViewMouseDown(const QPoint &pos) {
  if (ImageDragStart == kNoDrag)
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  ImageDragStart = pos;
}

void TFormMain::ImageViewMouseMove(const QPoint &pos) {
  const int viewSize = AppInf->ViewOption.ViewSize;
  if (ImageDragStart == kNoDrag || viewSize == 2)
    return;
  // The grabbed point of the picture stays under the mouse: the picture's
  // coordinates of the mouse move with every scroll.
  if (viewSize != 3) {
    QScrollBar *h = ZyScrollBoxImgView->horizontalScrollBar();
    h->setValue(h->value() + ImageDragStart.x() - pos.x());
  }
  QScrollBar *v = ZyScrollBoxImgView->verticalScrollBar();
  v->setValue(v->value() + ImageDragStart.y() - pos.y());
}

void TFormMain::ImageViewMouseUp() {
  if (ImageDragStart == kNoDrag)
    return;
  QApplication::restoreOverrideCursor();
  ImageDragStart = kNoDrag;
}

void TFormMain::ViewerMouseWheel(QAbstractScrollArea *viewer, QWheelEvent *event) {
  event->accept();
  const QPoint angle = event->angleDelta();
  // A sideways wheel scrolls sideways as Shift does.
  const bool sideways = (event->modifiers() & Qt::ShiftModifier) || angle.y() == 0;
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (delta == 0)
    return;
  // Fine-grained wheels send parts of a notch; a step is taken per notch.
  if ((WheelRemainder > 0) != (delta > 0))
    WheelRemainder = 0;
  WheelRemainder += delta;
  const int notches = WheelRemainder / 120;
  WheelRemainder -= notches * 120;
  const bool page = event->modifiers() & Qt::ControlModifier;
  const auto action =
      notches < 0
          ? (page ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderSingleStepAdd)
          : (page ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderSingleStepSub);
  QScrollBar *bar = sideways ? viewer->horizontalScrollBar() : viewer->verticalScrollBar();
  for (int i = 0; i < std::abs(notches); ++i)
    bar->triggerAction(action);
}
