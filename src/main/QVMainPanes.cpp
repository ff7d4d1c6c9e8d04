// The smaller panes of the main window: the keyword pane below the view
// area (its toggle by the splitter), the tag cloud that the second tab
// shows in place of the tree (its tag clicks fill the scrap list), and the
// scrap-number box on the tool bar with its two repeat buttons.

#include "QVDBUnit.h"
#include "QVMain.h"
#include "QVView.h"
#include "QVWaitCursor.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyScrollBox.h"
#include "lib/zy/ZyTagCloud.h"
#include "src/common/QVAppInf.h"
#include "src/common/QVUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QWheelEvent>

namespace {

// The input of the small panes: the keyword splitter's double click, the
// wheel and the width of the tag cloud's box, Enter in the scrap-number box.
class TQVPaneInput : public QObject {
public:
  explicit TQVPaneInput(TFormMain *form) : QObject(form), form_(form) {
    setObjectName(QLatin1String(TFormMain::kPaneInputName));
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == form_->MaskEditScrapNo) {
      if (event->type() != QEvent::KeyPress)
        return false;
      return form_->MaskEditScrapNoKeyPress(static_cast<QKeyEvent *>(event)->key());
    }
    if (watched == form_->ScrollBoxTagCloudBase->viewport()) {
      if (event->type() == QEvent::Wheel) {
        form_->ScrollBoxTagCloudBaseMouseWheel(static_cast<QWheelEvent *>(event));
        return true;
      }
      if (event->type() == QEvent::Resize)
        fitCloud();
      return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
      form_->JvOutlookSplitterViewAndKeywordDblClick();
      return true;
    }
    return false;
  }

private:
  // The cloud is as wide as its box and as high as its words.
  void fitCloud() {
    int width = form_->ScrollBoxTagCloudBase->viewport()->width();
    int height = form_->ZyTagCloud->height();
    bool resize = true;
    form_->ZyTagCloudCanResize(width, height, resize);
    if (!resize)
      return;
    form_->ZyTagCloud->setFixedWidth(width);
    form_->ZyTagCloud->resize(width, height);
  }

  TFormMain *form_;
};

} // namespace

void TFormMain::InitKeywordAndTagCloudHandlers() {
  auto *input = new TQVPaneInput(this);
  MaskEditScrapNo->installEventFilter(input);
  ScrollBoxTagCloudBase->viewport()->installEventFilter(input);
  if (QSplitterHandle *handle = JvOutlookSplitterViewAndKeyword->handle(1))
    handle->installEventFilter(input);
  // A move of either splitter is a resize of the panes beside it.
  for (QSplitter *splitter : {JvOutlookSplitterViewAndKeyword, JvOutlookSplitterTreeAndView})
    connect(splitter, &QSplitter::splitterMoved, this, [this] {
      if (resizeAttached_)
        FormResize();
    });

  connect(TabSetLeft, &QTabBar::currentChanged, this,
          [this](int tab) { RunReported([&] { TabSetLeftChange(tab); }); });
  connect(ZyTagCloud, &zy::TZyTagCloud::OnTagItemClick, this,
          [this](zy::TZyTagCloud *, zy::TZyTagItem *item) {
            RunReported([&] { ZyTagCloudTagItemClick(item); });
          });
  connect(ZyTagCloud, &zy::TZyTagCloud::OnClick, this, &TFormMain::ZyTagCloudClick);

  // The repeat buttons step a counter while held and show its scrap when
  // released; the prior and next commands keep their shortcuts and menu
  // items, and the buttons follow their state.
  const std::pair<zy::TZyRepeatSpeedBtn *, TActionItem *> buttons[] = {
      {ZyRepeatSpeedBtnPriorScrap, ActionPriorScrap}, {ZyRepeatSpeedBtnNextScrap, ActionNextScrap}};
  for (const auto &pair : buttons) {
    // Named copies: clang 14 cannot capture structured bindings.
    zy::TZyRepeatSpeedBtn *button = pair.first;
    TActionItem *action = pair.second;
    auto follow = [button, action] {
      button->setEnabled(action->isEnabled());
      button->setIcon(action->icon());
      button->setToolTip(action->toolTip());
      button->setStatusTip(action->statusTip());
    };
    follow();
    connect(action, &QAction::changed, button, follow);
    connect(button, &zy::TZyRepeatSpeedBtn::OnMouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint) {
              if (b == Qt::LeftButton)
                ZyRepeatSpeedBtnPriorNextScrapMouseDown();
            });
    connect(button, &zy::TZyRepeatSpeedBtn::OnMouseUp, this,
            [this, button](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint) {
              // Only the release that ends a press of the button shows a scrap.
              if (b == Qt::LeftButton && button->isEnabled())
                RunReported([this] { ZyRepeatSpeedBtnPriorNextScrapMouseUp(); });
            });
  }
}

// ---- the keyword pane

void TFormMain::JvOutlookSplitterViewAndKeywordDblClick() {
  ActionKeywordWin->Update();
  if (ActionKeywordWin->isEnabled())
    QMetaObject::invokeMethod(this, &TFormMain::WMToggleKeywordWin, Qt::QueuedConnection);
}

void TFormMain::WMToggleKeywordWin() {
  ActionKeywordWin->Update();
  if (ActionKeywordWin->isEnabled())
    ActionKeywordWin->Execute();
}

void TFormMain::FitPictureToViewArea() {
  if (!ZyScrollBoxImgView->isVisible())
    return;
  const int size = AppInf->ViewOption.ViewSize;
  if (size == 2 || size == 3)
    StretchImageView();
  else
    ZoomView(0);
}

// ---- the tag cloud pane

void TFormMain::TabSetLeftChange(int newTab) {
  if (newTab == 0) {
    TreeView->show();
    ScrollBoxTagCloudBase->hide();
  } else {
    if (ListView->isHidden()) {
      AppInf->SetCurrent(AppInf->BookID, AppInf->PageID, -1);
      HideViewers();
      ListView->show();
    }
    LoadTagCloud();
    TreeView->hide();
    ScrollBoxTagCloudBase->show();
    if (QAbstractItemView *view = ListView->ActiveView())
      view->setFocus();
  }
  // The tab set has changed by then: the keyword pane and the status follow
  // the new mode.
  QMetaObject::invokeMethod(this, &TFormMain::WMRefreshAfterTab, Qt::QueuedConnection);
}

void TFormMain::WMRefreshAfterTab() {
  RunReported([this] {
    ShowKeywordWin(AppInf->KeywordWinVisible);
    if (IsTreeMode())
      RefreshSelection(nullptr);
    else
      ClearStatusInfo();
  });
}

void TFormMain::LoadTagCloud() {
  ZyTagCloudTagItemClick(nullptr);
  ZyTagCloud->ClearSelection();
  ZyTagCloud->TagItems()->Clear();
  QStringList titles;
  DM->GetAllTags(titles);
  ZyTagCloud->TagItems()->SetTagList(titles);
  int width = ScrollBoxTagCloudBase->viewport()->width();
  int height = ZyTagCloud->height();
  bool resize = true;
  ZyTagCloudCanResize(width, height, resize);
  ZyTagCloud->setFixedWidth(width);
  ZyTagCloud->resize(width, height);
}

void TFormMain::ZyTagCloudTagItemClick(zy::TZyTagItem *tagItem) {
  HideViewers();
  ClearStatusInfo();
  ListView->show();
  SetListColumns(ListView, 5);
  ListView->BeginUpdate();
  struct EndUpdate {
    zy::TImageListView *list;
    ~EndUpdate() { list->EndUpdate(); }
  } end{ListView};
  ListView->SetLargeImages(DM->AssocIcon->LargeImages());
  ListView->SetSmallImages(DM->AssocIcon->SmallImages());
  ClearNodeList(ListView);
  if (tagItem) {
    const QString name = tagItem->Name();
    DM->bkFindByTag(ListView, name);
    DM->pgFindByTag(ListView, name);
    DM->spFindByTag(ListView, name);
  }
  if (ScrollBoxTagCloudBase->isVisible() && ScrollBoxTagCloudBase->isEnabled())
    ScrollBoxTagCloudBase->setFocus();
}

void TFormMain::ZyTagCloudCanResize(int &newWidth, int &newHeight, bool &resize) {
  // Exactly the height the words take at that width (the margins alone
  // without words).
  newHeight = ZyTagCloud->heightForWidth(newWidth);
  resize = true;
}

void TFormMain::ZyTagCloudClick() {
  ScrollBoxTagCloudBase->setFocus();
}

void TFormMain::ScrollBoxTagCloudBaseMouseWheel(QWheelEvent *event) {
  ViewerMouseWheel(ScrollBoxTagCloudBase, event);
}

// ---- the scrap-number box and the repeat buttons

bool TFormMain::MaskEditScrapNoKeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter)
    return false;
  bool number = false;
  const int n = MaskEditScrapNo->text().trimmed().toInt(&number);
  if (!number) {
    QApplication::beep();
    if (AppInf->ScrapIndex >= 1)
      MaskEditScrapNo->setText(QString::number(AppInf->ScrapIndex));
    return true;
  }
  if (n >= 1 && n <= ZyRepeatSpeedBtnPriorScrap->MaxCount() && AppInf->ScrapIndex >= 1 &&
      n != AppInf->ScrapIndex) {
    RunReported([this, n] {
      AppInf->SetCurrent(AppInf->BookID, AppInf->PageID, n);
      ZyRepeatSpeedBtnPriorScrap->SetCount(AppInf->ScrapIndex);
      ZyRepeatSpeedBtnNextScrap->SetCount(AppInf->ScrapIndex);
      ShowCurrentScrap();
    });
    return true;
  }
  QApplication::beep();
  MaskEditScrapNo->setText(QString::number(AppInf->ScrapIndex >= 1 ? AppInf->ScrapIndex : 0));
  return true;
}

void TFormMain::ZyRepeatSpeedBtnPriorNextScrapMouseDown() {
  if (AppInf->ScrapIndex < 1)
    return;
  MaskEditScrapNo->setText(QString::number(ZyRepeatSpeedBtnPriorScrap->Count()));
  MaskEditScrapNo->repaint();
}

void TFormMain::ZyRepeatSpeedBtnPriorNextScrapMouseUp() {
  TQVWaitCursor wait;
  const int n = ZyRepeatSpeedBtnPriorScrap->Count();
  // A counter outside the page's scraps (a page changed under the held
  // button) shows nothing.
  if (n < 1 || n > AppInf->ScrapCount)
    return;
  AppInf->SetCurrent(AppInf->BookID, AppInf->PageID, n);
  ShowCurrentScrap();
}
