// The commands that change what the main window shows: previous and next
// scrap, how a selected page is shown and the list style, zoom, refresh, the
// keyword pane, the tool bar and the status bar, the parent item, help, the
// about box and closing. The commands that open the search, bookmark, sort,
// options, database and tools windows are in QVActionDialogs.cpp.

#include "QVAbout.h"
#include "QVAction.h"
#include "QVMain.h"
#include "QVView.h"
#include "QVWaitCursor.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Shows the selected page again the way PageViewType now asks for, while the
// tree is shown (the tag cloud keeps its list).
void reshowSelectedPage() {
  if (!FormMain->TreeView->currentItem() || !FormMain->IsTreeMode())
    return;
  AppInf->SetCurrent(AppInf->BookID, AppInf->PageID, -1);
  FormMain->RefreshSelection();
}

// Steps to the previous or next scrap of the page and shows it. The button's
// own mouse-up handling (which shows the scrap its counter names) is kept out
// while the command moves the counter itself.
void stepScrap(zy::TZyRepeatSpeedBtn *button, void (TQVAppInf::*step)()) {
  TQVWaitCursor wait;
  const QSignalBlocker detached(button);
  (AppInf->*step)();
  ShowCurrentScrap();
}

QString helpFile() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/ZyPANDREL.CHM");
}

} // namespace

void TQVAction::ActionPriorScrapExecute(TActionItem *) {
  stepScrap(FormMain->ZyRepeatSpeedBtnPriorScrap, &TQVAppInf::PriorScrap);
}

void TQVAction::ActionNextScrapExecute(TActionItem *) {
  stepScrap(FormMain->ZyRepeatSpeedBtnNextScrap, &TQVAppInf::NextScrap);
}

void TQVAction::ActionViewTypeScrapViewExecute(TActionItem *) {
  AppInf->PageViewType = 0;
  reshowSelectedPage();
}

void TQVAction::ActionViewStyleExecute(TActionItem *Sender) {
  TQVWaitCursor wait;
  const int style = Sender->Tag - 101;
  if (style < zy::ivsIcon || style > zy::ivsThumbnail)
    return;
  if (AppInf->ViewStyle != style) {
    AppInf->SetViewStyle(style);
    FormMain->ListView->SetViewStyle(zy::TImageViewStyle(style));
  }
  AppInf->PageViewType = 1;
  reshowSelectedPage();
}

void TQVAction::ActionZoomExecute(TActionItem *Sender) {
  TQVWaitCursor wait;
  TQVViewOption &option = AppInf->ViewOption;
  option.ViewSize = 1;
  const int type = AppInf->ScrapType;
  bool changed = false;
  int mode = 0;
  switch (Sender->Tag) {
  case 101:
    changed = option.ZoomIn(type);
    mode = 1;
    break;
  case 102:
    changed = option.ZoomOut(type);
    mode = 2;
    break;
  case 103:
    option.ZoomReset(type);
    changed = true;
    mode = 3;
    break;
  default:
    return;
  }
  if (changed)
    ZoomView(mode);
  else
    QApplication::beep(); // the zoom is at its end already
}

void TQVAction::ActionZoomFitExecute(TActionItem *Sender) {
  TQVWaitCursor wait;
  AppInf->ViewOption.ViewSize = Sender->Tag == 1 ? 2 : 3;
  if (FormMain->ListView->isHidden())
    ShowPage(AppInf->BookID, AppInf->PageID, AppInf->ScrapIndex, false);
}

void TQVAction::ActionRefreshExecute(TActionItem *) {
  TQVWaitCursor wait;
  zy::TImageListView *list = FormMain->ListView;
  if (!list->isHidden() && list->ViewStyle() == zy::ivsThumbnail) {
    // Every thumbnail is made again from its file. The cache, reopened,
    // would find its records again and remake only files whose time or size
    // changed; a thumbnail can go stale without that (a desktop thumbnail
    // that appeared later, the files an HTML page links), so the records go.
    // The file holds this run's thumbnails only.
    list->CloseCache();
    QFile::remove(list->CacheFile());
    FormMain->RefreshSelection();
  } else {
    ShowPage(AppInf->BookID, AppInf->PageID, AppInf->ScrapIndex, true);
  }
}

void TQVAction::ActionKeywordWinExecute(TActionItem *Sender) {
  // The check mark follows the setting (a checkable action has already
  // turned its mark over when a click or a key triggered it).
  const bool visible = !AppInf->KeywordWinVisible;
  Sender->setChecked(visible);
  AppInf->SetKeywordWinVisible(visible);
  FormMain->ShowKeywordWin(visible);
}

void TQVAction::ActionHideKeywordWinExecute(TActionItem *) {
  FormMain->ShowKeywordWin(false);
  AppInf->SetKeywordWinVisible(false);
  ActionKeywordWinUpdate(FormMain->ActionKeywordWin);
}

void TQVAction::ActionVisibleToolbarExecute(TActionItem *) {
  AppInf->ToolBarVisible = !AppInf->ToolBarVisible;
  FormMain->ControlBar->setVisible(AppInf->ToolBarVisible);
}

void TQVAction::ActionVisibleStatusBarExecute(TActionItem *) {
  AppInf->StatusBarVisible = !AppInf->StatusBarVisible;
  FormMain->StatusBar->setVisible(AppInf->StatusBarVisible);
}

void TQVAction::ActionSelectUpExecute(TActionItem *) {
  FormMain->SelectUp();
}

void TQVAction::ActionAbouutExecute(TActionItem *) {
  TFormAbout about(FormMain);
  about.setWindowTitle(QString::fromUtf8("Zy's PANDREL のバージョン情報"));
  about.ButtonOk->show();
  about.exec();
}

void TQVAction::ActionHelpContentsExecute(TActionItem *) {
  // The topic, then the contents: both are the help window's first page
  // here, which opens at once (no wait for another program's window).
  zy::HtmlHelp(nullptr, helpFile(), zy::HH_DISPLAY_TOPIC, 0);
  zy::HtmlHelp(nullptr, helpFile(), zy::HH_DISPLAY_TOC, 0);
}

void TQVAction::ActionHelpKeywordExecute(TActionItem *) {
  zy::HtmlHelp(nullptr, helpFile(), zy::HH_DISPLAY_INDEX, 0);
}

void TQVAction::ActionExitExecute(TActionItem *) {
  FormMain->close();
}
