/*
 * Gives the dialogs one access point to the main window and the command controller. FormLink()
 * answers the link set by SetFormLink, or else a built-in one that passes each call on to FormMain
 * or Action. The built-in link holds no state and looks at these globals anew in each call, so it
 * may be used before the main window exists: actions then do nothing, and queries answer null,
 * false or an empty value.
 */
#include "QVFormLink.h"

#include "QVAction.h"
#include "QVMain.h"
#include "QVView.h"
#include "lib/zy/MenuImgList.h"
#include "lib/zy/ZyTagCloud.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

// Not owned: whoever installs a link must keep it alive until another one, or nullptr, replaces
// it.
TQVFormLink *installed = nullptr;

// The main window and the command controller of the running program.
class TQVMainFormLink : public TQVFormLink {
public:
  QWidget *MainWindow() const override { return FormMain; }
  void SetStatusText(const QString &text, bool beep) override {
    if (FormMain)
      FormMain->SetStatusText(text, beep);
  }
  void UpdateStatusInfo(int kind, const QString &name1, const QString &name2) override {
    if (FormMain)
      FormMain->UpdateStatusInfo(kind, name1, name2);
  }
  void ShowHelpTopic(int helpContext) override {
    if (FormMain)
      FormMain->ShowHelpTopic(0, helpContext);
  }
  void SetUpdateHandlers(bool enable) override {
    // The controller alone is not enough: without a main window the call is dropped, as in the
    // next two methods.
    if (Action && FormMain)
      Action->SetUpdateHandlers(enable);
  }
  void SetEditShortCuts(bool enable) override {
    if (Action && FormMain)
      Action->SetEditShortCuts(enable);
  }
  void MakeToolMenu() override {
    if (Action && FormMain)
      Action->MakeToolMenu();
  }
  TQVMainControls MainControls() const override {
    return FormMain ? FormMain->MainControls() : TQVMainControls{};
  }
  TQVControlSettings *ControlSettings() override {
    // Points at the main window's own member, not a copy, so what a caller changes takes effect
    // there directly and the pointer must not outlive the window.
    return FormMain ? &FormMain->ControlSettings : nullptr;
  }
  QTreeWidget *TreeView() const override { return FormMain ? FormMain->TreeView : nullptr; }
  QString TreeTopCaption() const override {
    return FormMain && FormMain->LabelTreeTop ? FormMain->LabelTreeTop->text() : QString();
  }
  zy::TBigView *BigViewText() const override { return FormMain ? FormMain->BigViewText : nullptr; }
  QTextEdit *RichEditViewRtf() const override {
    return FormMain ? FormMain->RichEditViewRtf : nullptr;
  }
  QWidget *HelpCntView() const override { return FormMain ? FormMain->HelpCntView : nullptr; }
  QIcon SmallImage(int index) const override {
    // Valid indexes run from 0 to Count() - 1: with 10 images, 9 gives an icon, while 10 and -1
    // give an empty one.
    if (!FormMain || !FormMain->ImageList16x16 || index < 0 ||
        index >= FormMain->ImageList16x16->Count())
      return {};
    return FormMain->ImageList16x16->Icon(index);
  }
  QString KeywordText() const override {
    return FormMain && FormMain->MemoKeywordWin ? FormMain->MemoKeywordWin->toPlainText()
                                                : QString();
  }
  bool IsKeywordModified() const override {
    // Without a keyword pane there is no typing to lose, so the answer is false.
    return FormMain && FormMain->MemoKeywordWin && FormMain->IsKeywordModified();
  }
  void LoadKeyword(bool clear) override {
    if (FormMain && FormMain->MemoKeywordWin)
      FormMain->LoadKeyword(clear);
  }
  void ShowKeywordWin(bool show) override {
    if (FormMain)
      FormMain->ShowKeywordWin(show);
  }
  void AddItemIcons() override {
    if (FormMain)
      FormMain->AddItemIcons();
  }
  void ShowPage(int bookId, int pageId, int scrapIndex, bool extractAgain) override {
    // The leading :: is needed: without it the name would mean this method, which would call
    // itself without end. FormMain is tested although the global function does not take it.
    if (FormMain)
      ::ShowPage(bookId, pageId, scrapIndex, extractAgain);
  }
  // Opens the selected row's item in the main window.
  void ListViewDblClick(QWidget *list) override {
    if (FormMain && list)
      FormMain->ListViewDblClick(list);
  }
  void GotoBookmark(int bookmarkId) override {
    if (FormMain)
      FormMain->GotoBookmark(bookmarkId);
  }
  QMenu *BookmarkMenu() const override {
    return FormMain ? FormMain->PopupActionBarBookmark : nullptr;
  }
  void menuBookmarkSelectClick(QAction *sender) override {
    if (FormMain)
      FormMain->menuBookmarkSelectClick(sender);
  }
  void DeleteNode(QTreeWidgetItem *node) override {
    if (FormMain)
      FormMain->DeleteNode(node);
  }
  void RefreshSelection(QTreeWidgetItem *node) override {
    if (FormMain)
      FormMain->RefreshSelection(node);
  }
  void SetSearchWindow(QWidget *window) override {
    // Only the pointer is stored here; a window that is destroyed earlier than the main window has
    // to be withdrawn with nullptr.
    if (FormMain)
      FormMain->SearchWindow = window;
  }
  void SetBookmarkWindow(QWidget *window) override {
    if (FormMain)
      FormMain->BookmarkWindow = window;
  }
};

} // namespace

TQVFormLink *FormLink() {
  // Built on the first call and kept to the end of the program, so the answer is never null.
  static TQVMainFormLink main;
  return installed ? installed : &main;
}

// Takes effect from the next FormLink() call; nullptr brings back the link to FormMain and Action.
void SetFormLink(TQVFormLink *link) {
  installed = link;
}
