// The update rules of the main window's actions: run when the program is
// idle, each sets Enabled or Checked of its action from the focused pane, the
// selection and the settings. They only read state, so they stay cheap.

#include "QVAction.h"

#include "QVMain.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyTagCloud.h"
#include "src/common/QVAppInf.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>

#include <initializer_list>

namespace {

bool isPageOrScrap(int kind) {
  return kind == cNODE_PAGE || kind == cNODE_SCRAP;
}

bool isItem(int kind) {
  return kind == cNODE_BOOK || kind == cNODE_PAGE || kind == cNODE_SCRAP;
}

bool typeIn(std::initializer_list<QVScrapType> types) {
  for (QVScrapType t : types)
    if (AppInf->ScrapType == t)
      return true;
  return false;
}

// The scrap types the viewer area copies from; the zoom set is the same
// without rich text.
bool copyableType() {
  return typeIn({cFTYPE_ID_TXT, cFTYPE_ID_RTF, cFTYPE_ID_BMP, cFTYPE_ID_WMF, cFTYPE_ID_JPG,
                 cFTYPE_ID_HTM, cFTYPE_ID_GIF, cFTYPE_ID_TIFF, cFTYPE_ID_MAG, cFTYPE_ID_PI,
                 cFTYPE_ID_PIC, cFTYPE_ID_XLD4, cFTYPE_ID_SUSIE, cFTYPE_ID_PNG, cFTYPE_ID_URL,
                 cFTYPE_ID_GRAPHICEX});
}

bool zoomableType() {
  return AppInf->ScrapType != cFTYPE_ID_RTF && copyableType();
}

// A scrap target with a scrap of the page shown in one of the types.
bool shownScrapOf(int kind, bool typeMatches) {
  return kind == cNODE_SCRAP && AppInf->ScrapCount > 0 && typeMatches;
}

// What the clipboard offers, asked of the system once per change of its
// content (on X11 every question is a round trip to another program).
struct TClipboardOffer {
  bool picture = false;
  bool text = false;
  bool html = false;
};

// Answers from a static cache that dataChanged marks stale. It starts stale, so the first call
// reads the clipboard; later calls cost nothing until the content changes. Without a clipboard
// object the answer is an empty offer and the cache is left untouched.
TClipboardOffer clipboardOffer() {
  static TClipboardOffer offer;
  static bool stale = true;
  static bool watching = false;
  QClipboard *clip = QGuiApplication::clipboard();
  if (!clip)
    return {};
  if (!watching) {
    // Connected once, guarded by watching; a connection per call would pile up, as this runs in
    // idle passes.
    QObject::connect(clip, &QClipboard::dataChanged, [] { stale = true; });
    watching = true;
  }
  if (stale) {
    // Reset first, so that missing mime data leaves all three flags false instead of those of the
    // previous content.
    offer = {};
    if (const QMimeData *data = clip->mimeData()) {
      offer.picture = data->hasImage();
      offer.text = data->hasFormat(QStringLiteral("text/plain"));
      offer.html = data->hasHtml();
    }
    stale = false;
  }
  return offer;
}

} // namespace

void TQVAction::ActionAddBookUpdate(TActionItem *Sender) {
  const int selection = AppInf->GetSelectionKind();
  Sender->setEnabled((selection == 0 || selection == 1) && FormMain->GetFocusedPane() == fpTree);
}

void TQVAction::ActionAddPageUpdate(TActionItem *Sender) {
  Sender->setEnabled(IsTreeMode() && !AppInf->IsRootSelected());
}

void TQVAction::ActionAddScrapUpdate(TActionItem *Sender) {
  // The property command's rule evaluated now: its state from the previous
  // pass would let scraps be added with no page current.
  ActionPropertyPageUpdate(FormMain->ActionPropertyPage);
  Sender->setEnabled(FormMain->ActionPropertyPage->isEnabled());
}

void TQVAction::ActionAddScrapFromClipboardUpdate(TActionItem *Sender) {
  bool enabled = false;
  if (!IsTagCloudMode()) {
    const int kind = TargetKind(FormMain->GetFocusedPane(), cNODE_SCRAP, cNODE_SCRAP);
    // The clipboard is asked last, once the target fits, because a stale cache means a query to
    // the system.
    if (isPageOrScrap(kind)) {
      const TClipboardOffer offer = clipboardOffer();
      enabled = offer.picture || offer.text || offer.html;
    }
  }
  Sender->setEnabled(enabled);
}

// Also called directly by ActionAddScrapUpdate, so the result must come from present state alone
// and be written to Sender.
void TQVAction::ActionPropertyPageUpdate(TActionItem *Sender) {
  bool enabled = false;
  if (!IsTagCloudMode())
    enabled = isPageOrScrap(TargetKind(FormMain->GetFocusedPane(), cNODE_PAGE, cNODE_SCRAP));
  Sender->setEnabled(enabled);
}

// Follows the branches of ActionDeleteExecute. In the tree a book or a page qualifies, the same
// two kinds DeleteTreeNode accepts, so the root cannot be deleted. The tag cloud is enabled even
// with no tag selected; DeleteSelectedTag then returns at once because the index is negative.
void TQVAction::ActionDeleteUpdate(TActionItem *Sender) {
  bool enabled = false;
  switch (FormMain->GetFocusedPane()) {
  case fpTree: {
    const int kind = TreeNodeKind();
    enabled = kind == cNODE_BOOK || kind == cNODE_PAGE;
    break;
  }
  case fpList:
    enabled = ListItemKind() != kNoTarget;
    break;
  case fpTagCloud:
  case fpKeyword:
  case fpEmbedded:
    enabled = true;
    break;
  default:
    break;
  }
  Sender->setEnabled(enabled);
}

// Same rule as for delete in the tree and the list, but the keyword pane stays off:
// ActionRenameExecute has no branch for it.
void TQVAction::ActionRenameUpdate(TActionItem *Sender) {
  bool enabled = false;
  switch (FormMain->GetFocusedPane()) {
  case fpTree: {
    const int kind = TreeNodeKind();
    enabled = kind == cNODE_BOOK || kind == cNODE_PAGE;
    break;
  }
  case fpList:
    enabled = ListItemKind() != kNoTarget;
    break;
  case fpTagCloud:
    enabled = true;
    break;
  default:
    break;
  }
  Sender->setEnabled(enabled);
}

void TQVAction::ActionSortUpdate(TActionItem *Sender) {
  Sender->setEnabled(IsTreeMode());
}

void TQVAction::ActionSaveKeywordUpdate(TActionItem *Sender) {
  const int selection = AppInf->GetSelectionKind();
  // ActionSaveKeywordExecute clears the memo document's modified flag after storing the text and
  // leaves it set when storing throws.
  Sender->setEnabled((selection == 2 || selection == 3) && FormMain->IsKeywordModified());
}

void TQVAction::ActionShellExecUpdate(TActionItem *Sender) {
  bool enabled = false;
  switch (FormMain->GetFocusedPane()) {
  case fpViewer:
    enabled = true;
    break;
  case fpList:
    enabled = ListItemKind() == cNODE_SCRAP;
    break;
  case fpKeyword:
    // The same choice as in ActionShellExecExecute: a selected item of a visible list wins over
    // the scrap shown, so the state speaks of the item that would be opened. With a page selected
    // in that list the command is off, even while a scrap is current.
    if (!FormMain->ListView->isHidden() && FormMain->ListView->Selected())
      enabled = ListItemKind() == cNODE_SCRAP;
    else
      enabled = AppInf->IsScrapSelected();
    break;
  default:
    break;
  }
  Sender->setEnabled(enabled);
}

// Ignores its sender and sets Cut and Copy together. In the viewer there is nothing to cut, and
// Copy needs a scrap of a copyable type: with a cFTYPE_ID_HLP scrap shown, for example, both are
// off. In the other panes the two share one state.
void TQVAction::ActionCutCopyUpdate(TActionItem *) {
  TFormMain *f = FormMain;
  const int pane = f->GetFocusedPane();
  const bool editing = PaneEditing(pane);
  SyncEditShortCut(f->ActionCut, "Ctrl+X", editing);
  SyncEditShortCut(f->ActionCopy, "Ctrl+C", editing);
  if (pane == fpViewer) {
    f->ActionCopy->setEnabled(AppInf->ScrapCount > 0 && copyableType());
    f->ActionCut->setEnabled(false);
  } else {
    const bool enabled = IsTreeMode() && f->CanCutCopy();
    f->ActionCut->setEnabled(enabled);
    f->ActionCopy->setEnabled(enabled);
  }
}

void TQVAction::ActionPasteUpdate(TActionItem *Sender) {
  const int pane = FormMain->GetFocusedPane();
  SyncEditShortCut(FormMain->ActionPaste, "Ctrl+V", PaneEditing(pane));
  // The pane is tested first, so CanPaste is not asked while the viewer has the focus.
  Sender->setEnabled(pane != fpViewer && FormMain->CanPaste());
}

void TQVAction::ActionSelectAllUpdate(TActionItem *Sender) {
  const int pane = FormMain->GetFocusedPane();
  const bool editing = PaneEditing(pane);
  SyncEditShortCut(FormMain->ActionSelectAll, "Ctrl+A", editing);
  bool enabled = false;
  // A caption editor or the keyword memo can take the command whatever scrap is shown;
  // ActionSelectAllExecute tries these two first as well.
  if (editing || pane == fpKeyword) {
    enabled = true;
  } else {
    const int kind = TargetKind(pane, kNoTarget, cNODE_SCRAP);
    // These are the four types ActionSelectAllExecute has a case for. A type added here alone
    // would enable a command that does nothing.
    enabled =
        shownScrapOf(kind, typeIn({cFTYPE_ID_TXT, cFTYPE_ID_RTF, cFTYPE_ID_HTM, cFTYPE_ID_URL}));
  }
  Sender->setEnabled(enabled);
}

// Leaves the sender unused and sets the number field, both buttons and both actions itself, which
// lets ActionSelectUpUpdate call it with its own action. Stepping needs more than one scrap: a
// ScrapCount of 1 turns all five off, while 2 turns them on if a scrap is selected and the focus
// is outside the list.
void TQVAction::ActionPriorNextScrapUpdate(TActionItem *) {
  TFormMain *f = FormMain;
  const bool enabled =
      f->GetFocusedPane() != fpList && AppInf->ScrapCount > 1 && AppInf->IsScrapSelected();
  for (QWidget *w : {static_cast<QWidget *>(f->MaskEditScrapNo),
                     static_cast<QWidget *>(f->ZyRepeatSpeedBtnNextScrap),
                     static_cast<QWidget *>(f->ZyRepeatSpeedBtnPriorScrap)})
    w->setEnabled(enabled);
  f->ActionNextScrap->setEnabled(enabled);
  f->ActionPriorScrap->setEnabled(enabled);
}

void TQVAction::ActionFindTextUpdate(TActionItem *Sender) {
  const int kind = TargetKind(FormMain->GetFocusedPane(), kNoTarget, cNODE_SCRAP);
  // The select all types plus cFTYPE_ID_HLP.
  Sender->setEnabled(shownScrapOf(
      kind, typeIn({cFTYPE_ID_TXT, cFTYPE_ID_RTF, cFTYPE_ID_HTM, cFTYPE_ID_HLP, cFTYPE_ID_URL})));
}

// When neither mode holds, the state of the previous pass stays.
void TQVAction::ActionBookmarkUpdate(TActionItem *Sender) {
  if (IsTreeMode())
    Sender->setEnabled(true);
  else if (IsTagCloudMode())
    Sender->setEnabled(FormMain->ZyTagCloud->ItemIndex() != -1);
}

void TQVAction::ActionVisibleToolbarUpdate(TActionItem *Sender) {
  // setChecked emits toggled but not triggered, so following the setting here does not run the
  // execute handler.
  Sender->setChecked(AppInf->ToolBarVisible);
}

void TQVAction::ActionVisibleStatusBarUpdate(TActionItem *Sender) {
  Sender->setChecked(AppInf->StatusBarVisible);
}

// The check mark follows the setting in every pane and mode; the enabled state is worked out
// separately and is off in tag cloud mode.
void TQVAction::ActionKeywordWinUpdate(TActionItem *Sender) {
  if (Sender->isChecked() != AppInf->KeywordWinVisible)
    Sender->setChecked(AppInf->KeywordWinVisible);
  bool enabled = false;
  if (!IsTagCloudMode()) {
    switch (FormMain->GetFocusedPane()) {
    case fpTree:
      enabled = TreeNodeKind() == cNODE_PAGE;
      break;
    case fpList:
      // A PageID of -1 means that no page is current.
      enabled = AppInf->PageID != -1;
      break;
    case fpKeyword:
    case fpViewer:
      enabled = true;
      break;
    default:
      break;
    }
  }
  Sender->setEnabled(enabled);
}

void TQVAction::ActionViewTypeScrapViewUpdate(TActionItem *Sender) {
  Sender->setChecked(AppInf->PageViewType == 0);
}

// Enabled in two separate cases. A visible thumbnail list in tree mode suffices, whatever pane has
// the focus. Otherwise the list must be hidden, the target a page or scrap, and the focus in the
// tree or the viewer; a visible list in another style therefore ends with the command off.
void TQVAction::ActionRefreshUpdate(TActionItem *Sender) {
  const zy::TImageListView *list = FormMain->ListView;
  if (!list->isHidden() && list->ViewStyle() == zy::ivsThumbnail && IsTreeMode()) {
    Sender->setEnabled(true);
    return;
  }
  const int pane = FormMain->GetFocusedPane();
  const int kind = TargetKind(pane, cNODE_SCRAP, cNODE_SCRAP);
  Sender->setEnabled(isPageOrScrap(kind) && (pane == fpTree || pane == fpViewer) &&
                     list->isHidden());
}

namespace {
// The style counts only while PageViewType is 1. With PageViewType 1 and ViewStyle 2 the list
// command alone is checked; with PageViewType 0 all five are unchecked, whatever ViewStyle holds,
// and the scrap view command carries the mark.
void checkViewStyle(TActionItem *action, int style) {
  action->setChecked(AppInf->PageViewType == 1 && AppInf->ViewStyle == style);
}
} // namespace

void TQVAction::ActionViewStyleLargeIconUpdate(TActionItem *Sender) {
  checkViewStyle(Sender, 0);
}

void TQVAction::ActionViewStyleSmallIconUpdate(TActionItem *Sender) {
  checkViewStyle(Sender, 1);
}

void TQVAction::ActionViewStyleListUpdate(TActionItem *Sender) {
  checkViewStyle(Sender, 2);
}

void TQVAction::ActionViewStyleDetailUpdate(TActionItem *Sender) {
  checkViewStyle(Sender, 3);
}

void TQVAction::ActionViewStyleThumbnailUpdate(TActionItem *Sender) {
  checkViewStyle(Sender, 4);
}

void TQVAction::ActionZoomUpdate(TActionItem *Sender) {
  const int kind = TargetKind(FormMain->GetFocusedPane(), kNoTarget, cNODE_SCRAP);
  Sender->setEnabled(shownScrapOf(kind, zoomableType()));
}

void TQVAction::ActionZoomFitWindowUpdate(TActionItem *Sender) {
  // Tag 1 pairs with ViewSize 2 here and Tag 2 with ViewSize 3 in the next handler. As ViewSize
  // holds one value, the two marks exclude each other; an action with another Tag is unchecked.
  Sender->setChecked(Sender->Tag == 1 && AppInf->ViewOption.ViewSize == 2);
}

void TQVAction::ActionZoomFidWidthUpdate(TActionItem *Sender) {
  Sender->setChecked(Sender->Tag == 2 && AppInf->ViewOption.ViewSize == 3);
}

// ActionUndoExecute empties the undo stack after one step, so the command goes off after use until
// the memo is edited again.
void TQVAction::ActionUndoUpdate(TActionItem *Sender) {
  Sender->setEnabled(FormMain->MemoKeywordWin->document()->isUndoAvailable());
}

void TQVAction::ActionSelectUpUpdate(TActionItem *Sender) {
  // The six columns are the layout of tag results.
  Sender->setEnabled(!AppInf->IsRootSelected() && IsTreeMode() &&
                     FormMain->ListView->ColumnCount() != 6);
  // Keeps the previous and next controls current while their own handlers
  // are detached.
  ActionPriorNextScrapUpdate(Sender);
}

// The tree and the list need a book, page or scrap as target, which leaves out the root. The
// keyword pane and the viewer are enabled without a look at the selection, and the tag cloud falls
// to the default and stays off.
void TQVAction::ActionEditTagUpdate(TActionItem *Sender) {
  bool enabled = false;
  switch (FormMain->GetFocusedPane()) {
  case fpTree:
    enabled = IsTreeMode() && isItem(TreeNodeKind());
    break;
  case fpList:
    enabled = isItem(ListItemKind());
    break;
  case fpKeyword:
  case fpViewer:
    enabled = true;
    break;
  default:
    break;
  }
  Sender->setEnabled(enabled);
}
