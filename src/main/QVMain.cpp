/*
 * Builds the main window: a tree or tag cloud on the left, a stack of interchangeable viewers with
 * a keyword pane on the right, and the actions that drive them. A table describes the actions; the
 * constructor turns it into objects first, then hangs those same objects into menus, tool bar and
 * popups, so enabling or checking one shows in each place. The tree class keeps no rules of its
 * own for renaming, dropping or right clicks: it forwards these events to the main window and acts
 * on the answer. The delegate does the same for finished caption edits.
 */
#include "QVMain.h"

#include "QVAction.h"
#include "QVActionLink.h"
#include "QVColumnFit.h"
#include "QVNodeImages.h"
#include "QVPictureFile.h"
#include "QVStepRunner.h"
#include "QVThumbMakers.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/ImageListView.h"
#include "lib/viewers/SPIs.h"
#include "lib/zy/MenuImgList.h"
#include "lib/zy/ZyLengthLimit.h"
#include "lib/zy/ZyRepeatBtn.h"
#include "lib/zy/ZyScrollBox.h"
#include "lib/zy/ZyTagCloud.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"
#include "src/db/QVScheme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TFormMain *FormMain = nullptr;
TQVAction *Action = nullptr;

void QVMainInitialization() {
  AllowLargePictures();
  // The null tests make a second call harmless: objects that already exist are kept and not
  // leaked.
  if (!AppInf)
    AppInf = new TQVAppInf;
  if (!Action)
    Action = new TQVAction;
}

void QVMainFinalization() {
  // Each global is cleared after its delete, so a later QVMainInitialization builds new objects
  // instead of keeping a dangling pointer.
  delete AppInf;
  AppInf = nullptr;
  delete Action;
  Action = nullptr;
}

namespace {

// A caption strip over the tree and the view area: a soft gradient, the
// text cut with an ellipsis and shown as it is ("&" included); the whole
// caption is its tool tip.
class TQVHeaderLabel : public QLabel {
public:
  explicit TQVHeaderLabel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setMinimumWidth(10);
    setContentsMargins(4, 2, 4, 2);
    // The Ignored policy keeps a long caption from dictating the pane's width. Together with the
    // minimum of 10 pixels it lets the splitter make the pane narrower than the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    // The end points share the same height, so the colour runs from left to right: lightened
    // highlight at the left edge, plain window colour at the right.
    QLinearGradient g(rect().topLeft(), rect().topRight());
    const QColor base = palette().color(QPalette::Highlight);
    g.setColorAt(0, base.lighter(150));
    g.setColorAt(1, palette().color(QPalette::Window));
    p.fillRect(rect(), g);
    const QRect area = contentsRect();
    p.setPen(palette().color(QPalette::WindowText));
    // The ellipsis is worked out at each paint from the current width, so the cut follows the
    // splitter while text() still returns the whole caption.
    p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
};

// Hands a finished caption edit of the tree to the main window, which may
// refuse it (the old caption stays) or store it.
class TQVTreeEditDelegate : public QStyledItemDelegate {
public:
  TQVTreeEditDelegate(TFormMain *form, TQVTreeView *tree)
      : QStyledItemDelegate(tree), form_(form), tree_(tree) {}

  // Book and page names take no more than their column holds.
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The limit is set on the editor itself, so a name that is too long is stopped while typing
    // and not first when it is stored.
    zy::LimitLength(qobject_cast<QLineEdit *>(editor), kNameColumnChars);
    return editor;
  }

  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override {
    auto *edit = qobject_cast<QLineEdit *>(editor);
    // The index is turned into its node before anything is stored. Without a line edit or a node
    // there is nothing to hand over, and the edit is dropped.
    QTreeWidgetItem *node = tree_->ItemOf(index);
    if (!edit || !node)
      return;
    QString text = edit->text();
    // A refused name is reported here, not thrown through the toolkit, and
    // the node keeps the stored one.
    bool stored = false;
    // The flag is set after TreeViewEdited returns, so an exception from it skips that line and
    // the model is left untouched. The main window therefore stores first and the tree's caption
    // follows.
    form_->RunReported([&] {
      form_->TreeViewEdited(node, text);
      stored = true;
    });
    if (stored)
      model->setData(index, text, Qt::EditRole);
  }

protected:
  // A node marked as cut is drawn faded until it is pasted.
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Clearing the enabled state changes this one paint option, not the item's flags, so a cut
    // node is drawn in disabled colours yet can still be selected and pasted elsewhere.
    if (index.data(kCutMarkRole).toBool())
      option->state &= ~QStyle::State_Enabled;
  }

private:
  TFormMain *form_;
  TQVTreeView *tree_;
};

// One row of the action table. The pointer to member lets BuildActions fill the matching TFormMain
// field in a loop, so a new action needs a field and a row, not its own creation code.
struct TActionDef {
  TActionItem *TFormMain::*member;
  const char *name;
  const char *category;
  const char *caption;
  // An empty string, not a null pointer, means no shortcut: BuildActions reads the first character
  // without testing the pointer.
  const char *shortcut;
  // Copied to the action's Tag. Values repeat between groups, for example 101 is both ActionCut
  // and ActionZoomIn, so a tag identifies an action only within its group.
  int tag;
  const char *hint; // "short|long", or one text for both
};

// The actions in form order.
const TActionDef kActions[] = {
    {&TFormMain::ActionAddBook, "ActionAddBook", "ファイル(&F)", "ブック追加(&B)", "Alt+B", 0,
     "ブック追加|新しいブックを追加します。"},
    {&TFormMain::ActionAddPage, "ActionAddPage", "ファイル(&F)", "ページ追加(&P)...", "Alt+P", 0,
     "ページ追加|選択中のブックに新しいページを追加します。"},
    {&TFormMain::ActionAddScrap, "ActionAddScrap", "ファイル(&F)", "スクラップ追加(&S)...", "Alt+S",
     0, "スクラップ追加|ファイルを選択して現在のページにスクラップを追加します。"},
    {&TFormMain::ActionAddScrapFromClipboard, "ActionAddScrapFromClipboard", "ファイル(&F)",
     "クリップボードからスクラップ追加(&L)...", "", 0,
     "クリップボードからスクラップ追加|クリップボードから現在のページにスクラップを追加します。"},
    {&TFormMain::ActionDelete, "ActionDelete", "ファイル(&F)", "削除(&D)", "Shift+Del", 0,
     "削除|選択中のアイテムを削除します。"},
    {&TFormMain::ActionRename, "ActionRename", "ファイル(&F)", "名称変更(&M)", "F2", 0,
     "名称変更|選択中のアイテムの名称を変更します。"},
    {&TFormMain::ActionPropertyPage, "ActionPropertyPage", "ファイル(&F)", "プロパティ(&R)...",
     "Alt+Return", 0, "プロパティ|プロパティを設定します。"},
    {&TFormMain::ActionSort, "ActionSort", "ファイル(&F)", "並び替え(&S)...", "", 0,
     "並び替え|アイテムの並び替えを行います。"},
    {&TFormMain::ActionSaveKeyword, "ActionSaveKeyword", "ファイル(&F)", "キーワード登録(&Y)",
     "Ctrl+K", 0, "キーワード登録|ページのキーワードを登録します。"},
    {&TFormMain::ActionShellExec, "ActionShellExec", "ファイル(&F)",
     "関連付けアプリケーション起動(&R)", "Shift+Return", 0,
     "関連付けアプリ起動|選択中のスクラップファイルの関連付けアプリケーションを実行します。"},
    {&TFormMain::ActionExit, "ActionExit", "ファイル(&F)", "終了(&X)", "", 0,
     "Zy's PANDREL を終了します。"},
    {&TFormMain::ActionCut, "ActionCut", "編集(&E)", "切り取り(&T)", "Ctrl+X", 101,
     "切り取り|選択中のアイテムを切り取ります。"},
    {&TFormMain::ActionCopy, "ActionCopy", "編集(&E)", "コピー(&C)", "Ctrl+C", 102,
     "コピー|選択中のアイテムをコピーします。"},
    {&TFormMain::ActionPaste, "ActionPaste", "編集(&E)", "貼り付け(&P)", "Ctrl+V", 0,
     "貼り付け|切り取りまたはコピーされたアイテムを貼り付けます。"},
    {&TFormMain::ActionSelectAll, "ActionSelectAll", "編集(&E)", "すべて選択(&A)", "Ctrl+A", 0,
     "すべて選択|表示中のテキストを全て選択します。"},
    {&TFormMain::ActionPriorScrap, "ActionPriorScrap", "編集(&E)", "前のスクラップ(&B)", "Alt+Left",
     0, "前のスクラップ|前のスクラップを表示します。"},
    {&TFormMain::ActionNextScrap, "ActionNextScrap", "編集(&E)", "次のスクラップ(&N)", "Alt+Right",
     0, "次のスクラップ|次のスクラップを表示します。"},
    {&TFormMain::ActionFind, "ActionFind", "検索(&S)", "アイテム検索(&S)...", "F3", 0,
     "アイテム検索|ブック、ページまたはスクラップの検索を行います。"},
    {&TFormMain::ActionFindText, "ActionFindText", "検索(&S)", "テキスト検索(&F)...", "Ctrl+F", 0,
     "テキスト検索|表示中のスクラップ内から文字列検索をします。"},
    {&TFormMain::ActionBookmark, "ActionBookmark", "検索(&S)", "しおり(&B)...", "Alt+F2", 0,
     "しおり|しおりを設定します。"},
    {&TFormMain::ActionVisibleToolbar, "ActionVisibleToolbar", "表示(&V)", "ツールバー(&T)", "", 0,
     "ツールバー|ツールバーの表示有無を切り替えます。"},
    {&TFormMain::ActionVisibleStatusBar, "ActionVisibleStatusBar", "表示(&V)", "ステータスバー(&S)",
     "", 0, "ステータスバーの表示有無を切り替えます。"},
    {&TFormMain::ActionKeywordWin, "ActionKeywordWin", "表示(&V)", "キーワード ウィンドウ(&K)", "",
     0, "キーワードウィンドウ表示|キーワード ウィンドウの表示有無を切り替えます。"},
    {&TFormMain::ActionViewTypeScrapView, "ActionViewTypeScrapView", "表示(&V)",
     "スクラップ表示(&V)", "", 0, "スクラップ表示|ページ選択時に先頭のスクラップを表示します。"},
    {&TFormMain::ActionRefresh, "ActionRefresh", "表示(&V)", "最新の情報に更新(&R)", "F5", 0,
     "最新の情報に更新|表示中のスクラップを最新の状態に更新します。"},
    {&TFormMain::ActionViewStyleLargeIcon, "ActionViewStyleLargeIcon", "アイコン(&I)",
     "大きいアイコン(&G)", "", 101, "大きいアイコン|アイテムを大きいアイコンで表示します。"},
    {&TFormMain::ActionViewStyleSmallIcon, "ActionViewStyleSmallIcon", "アイコン(&I)",
     "小さいアイコン(&M)", "", 102, "小さいアイコン|アイテムを小さいアイコンで表示します。"},
    {&TFormMain::ActionViewStyleList, "ActionViewStyleList", "アイコン(&I)", "一覧(&L)", "", 103,
     "一覧|アイテムを一覧表示します。"},
    {&TFormMain::ActionViewStyleDetail, "ActionViewStyleDetail", "アイコン(&I)", "詳細(&D)", "",
     104, "詳細|アイテムの情報を詳細表示します。"},
    {&TFormMain::ActionZoomIn, "ActionZoomIn", "ズーム(&Z)", "拡大(&I)", "Ctrl+]", 101,
     "拡大|スクラップの表示を拡大します。"},
    {&TFormMain::ActionZoomOut, "ActionZoomOut", "ズーム(&Z)", "縮小(&O)", "Ctrl+[", 102,
     "縮小|スクラップの表示を縮小します。"},
    {&TFormMain::ActionZoomReset, "ActionZoomReset", "ズーム(&Z)", "元に戻す(&D)", "", 103,
     "元に戻す|スクラップの拡大、縮小表示を元に戻します。"},
    {&TFormMain::ActionZoomFitWindow, "ActionZoomFitWindow", "ズーム(&Z)",
     "表示エリアに合わせる(&F)", "", 1,
     "表示エリアに合わせる|スクラップの表示を表示エリアに収まるように表示します。"},
    {&TFormMain::ActionZoomFidWidth, "ActionZoomFidWidth", "ズーム(&Z)",
     "表示エリアの幅に合わせる(&W)", "", 2,
     "表示エリアの幅に合わせる|スクラップの表示を表示エリアの幅に合わせて表示します。"},
    {&TFormMain::ActionOption, "ActionOption", "ツール(&T)", "オプション(&O)...", "", 0,
     "オプションの設定を行います。"},
    {&TFormMain::ActionConfigDB, "ActionConfigDB", "ツール(&T)", "データベースの設定(&D)...", "", 0,
     "データベースの設定|データベースのパスの設定を行います。"},
    {&TFormMain::ActionConfigTool, "ActionConfigTool", "ツール(&T)", "ツールの設定(&S)...", "", 0,
     "ユーザー設定ツールの設定を行います。"},
    {&TFormMain::ActionHelpContents, "ActionHelpContents", "ヘルプ(&H)", "目次(&C)", "F1", 0,
     "ヘルプを開きます。"},
    {&TFormMain::ActionHelpKeyword, "ActionHelpKeyword", "ヘルプ(&H)", "キーワード検索(&K)", "", 0,
     "ヘルプを表示し、キーワード検索を行います。"},
    {&TFormMain::ActionAbouut, "ActionAbouut", "ヘルプ(&H)", "バージョン情報(&A)...", "", 0,
     "バージョン情報を表示します。"},
    {&TFormMain::ActionHideKeywordWin, "ActionHideKeywordWin", "その他", "非表示(&V)", "", 0,
     "キーワードウィンドウを非表示にします。"},
    {&TFormMain::ActionUndo, "ActionUndo", "その他", "元に戻す(&U)", "", 1,
     "元に戻す|編集操作を元に戻します。"},
    {&TFormMain::ActionViewStyleThumbnail, "ActionViewStyleThumbnail", "アイコン(&I)",
     "サムネイル(&T)", "", 105, "詳細|アイテムをサムネイル表示します。"},
    {&TFormMain::ActionSelectUp, "ActionSelectUp", "その他", "上へ移動", "", 0,
     "上へ|１つ上のブックを選択します。"},
    {&TFormMain::ActionEditTag, "ActionEditTag", "ファイル(&F)", "タグの編集(&G)...", "Ctrl+T", 0,
     "タグの編集|選択中のアイテムのタグを編集します。"},
};

void setHint(QAction *action, const QString &hint) {
  // With "削除|選択中のアイテムを削除します。" the bar is at index 2: the tool tip becomes "削除" and the status tip
  // starts at index 3. Without a bar, indexOf gives -1 and both tips get the whole text.
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  action->setToolTip(bar < 0 ? hint : hint.left(bar));
  action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

QWidget *panel(QWidget *parent, const char *name) {
  auto *w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

} // namespace

// ---- TQVTreeView

TQVTreeView::TQVTreeView(TFormMain *form, QWidget *parent) : QTreeWidget(parent), form_(form) {
  setObjectName(QStringLiteral("TreeView"));
  setHeaderHidden(true);
  setColumnCount(1);
  // Lets the view measure one row and reuse its height for the others, which keeps large trees
  // quick. It holds as long as rows stay one line high.
  setUniformRowHeights(true);
  setAnimated(false);
  setIconSize(QSize(16, 16));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // These two triggers are also what edit() tests against, so changing them here changes which
  // gestures reach TreeViewEditing.
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  // setItemDelegate does not take ownership. The delegate is freed with the tree because the tree
  // is passed to it as parent.
  setItemDelegate(new TQVTreeEditDelegate(form, this));
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DragDrop);
  // As wide as the pane: a name longer than the pane's width ends in "…"
  // rather than running under its edge.
  header()->setStretchLastSection(true);
  setTextElideMode(Qt::ElideRight);
}

void TQVTreeView::SetShowButtons(bool on) {
  showButtons_ = on;
  // Root decoration also decides whether top-level nodes have an indentation column, which
  // drawBranches allows for when it counts levels.
  setRootIsDecorated(on);
  viewport()->update();
}

void TQVTreeView::SetShowLines(bool on) {
  showLines_ = on;
  // The flag is read while painting, so without this repaint the lines would change only where the
  // tree happens to be redrawn.
  viewport()->update();
}

QTreeWidgetItem *TQVTreeView::NodeAt(const QPoint &pos) const {
  // The row counts up to the right edge, so that a drop beside a short
  // caption still finds its node.
  if (pos.x() < 0 || pos.x() >= viewport()->width())
    return nullptr;
  // Probes the middle of the row at the same height instead of the given x. In a viewport 200
  // wide, a point at (190, 30) is looked up at (100, 30).
  QModelIndex index = indexAt(QPoint(viewport()->width() / 2, pos.y()));
  // The second lookup, at the exact point, covers a middle that hits nothing. Below the last row
  // both fail and the result is null.
  if (!index.isValid())
    index = indexAt(pos);
  return index.isValid() ? itemFromIndex(index) : nullptr;
}

// Puts the main window's consent in front of Qt's own editing. A return of false means that no
// editor was opened.
bool TQVTreeView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) {
  QTreeWidgetItem *node = itemFromIndex(index);
  // Qt also calls this for plain mouse presses, with NoEditTriggers, and for changes of the
  // current item. Those go straight to the base class, so TreeViewEditing is not asked on each
  // click.
  if (trigger != QAbstractItemView::NoEditTriggers &&
      trigger != QAbstractItemView::CurrentChanged && node) {
    // A trigger that is not enabled is turned away before the main window is asked: a double click
    // is not among the two set in the constructor and ends here. AllEditTriggers passes, being
    // what Qt uses when code calls edit(index) or editItem.
    if ((trigger & editTriggers()) == 0 && trigger != QAbstractItemView::AllEditTriggers)
      return false;
    if (!form_->TreeViewEditing(node))
      return false;
    // The base class opens no editor for an item without this flag. Setting it after the consent
    // keeps a refused node from gaining it through this call.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
  }
  return QTreeWidget::edit(index, trigger, event);
}

void TQVTreeView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    // The base class is not called for the right button, so its selecting and drag handling do not
    // run; what the click does to the node is up to TreeViewMouseDown. The position is in viewport
    // coordinates, as NodeAt expects.
    form_->TreeViewMouseDown(event->button(), event->position().toPoint());
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

void TQVTreeView::contextMenuEvent(QContextMenuEvent *event) {
  // A right click has opened the menu already (mousePressEvent); the menu
  // key opens it at the selected node.
  event->accept();
  if (event->reason() == QContextMenuEvent::Mouse)
    return;
  if (QTreeWidgetItem *node = currentItem()) {
    // The rectangle is in viewport coordinates, hence the mapping through the viewport. The menu
    // opens just under the node's row; with no current node none opens.
    const QRect r = visualItemRect(node);
    form_->PopupActionBarTreeView->popup(viewport()->mapToGlobal(r.bottomLeft()));
  }
}

// Replaces the toolkit's drag, which would offer the item's own data and remove the source row
// after a move. Here the tree's rows are left to the main window's drop handling.
void TQVTreeView::startDrag(Qt::DropActions) {
  QTreeWidgetItem *node = currentItem();
  if (!node)
    return;
  auto *mime = new QMimeData;
  // The format is a mere marker with an empty payload. The drop side has to find out what is
  // dragged from the source widget and the application's own state.
  mime->setData(QString::fromLatin1(kNodeDragFormat), QByteArray());
  // QDrag takes over the mime data and is itself disposed of by Qt after the drag, so neither is
  // deleted here.
  auto *drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(node->icon(0).pixmap(16, 16));
  // exec returns when the drag is over, so a drop on this tree runs dropEvent inside this call.
  // The returned action is not used.
  drag->exec(Qt::MoveAction);
  // However the drag ended (dropped elsewhere, cancelled), the frozen update
  // rules come back.
  form_->TreeViewDragEnd();
}

namespace {
// Books, pages and scraps dragged inside the window; drags from other
// programs are the window's drop target's.
bool isNodeDrag(const QDropEvent *event) {
  // source() is set for a drag begun by a widget of this application, whatever data it carries,
  // and is null for one from another program. The format test is the second way to be recognised.
  return event->source() || event->mimeData()->hasFormat(QString::fromLatin1(kNodeDragFormat));
}
} // namespace

void TQVTreeView::dragEnterEvent(QDragEnterEvent *event) {
  if (!isNodeDrag(event)) {
    event->ignore();
    return;
  }
  // The answer is not used at this point, but the call already gives the main window the first
  // position.
  form_->TreeViewDragOver(event->source(), event->position().toPoint());
  // Entering is accepted so that the moves and the leaving arrive; each move
  // says whether a drop is possible there.
  event->acceptProposedAction();
}

void TQVTreeView::dragMoveEvent(QDragMoveEvent *event) {
  // The test order matters: for a foreign drag TreeViewDragOver is not called at all. A refused
  // position is ignored, so the cursor shows that nothing can be dropped there, and the next move
  // asks again.
  if (isNodeDrag(event) && form_->TreeViewDragOver(event->source(), event->position().toPoint()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TQVTreeView::dragLeaveEvent(QDragLeaveEvent *event) {
  // A drag that started here, left the tree and then ended calls TreeViewDragEnd twice, once here
  // and once from startDrag. That method has to bear repeated calls.
  form_->TreeViewDragEnd();
  event->accept();
}

void TQVTreeView::dropEvent(QDropEvent *event) {
  event->setDropAction(Qt::IgnoreAction); // the move is ours, not the source's
  event->accept();
  // The kind of drag is not tested again, since Qt delivers a drop only where the drag was
  // accepted, and the enter and move handlers accept node drags only.
  form_->TreeViewDragDrop(event->source(), event->position().toPoint());
}

// Draws the connecting lines itself and leaves the expand buttons to the base class, which paints
// after them and so on top. The two flags are independent: either part can be switched off alone.
void TQVTreeView::drawBranches(QPainter *painter, const QRect &rect,
                               const QModelIndex &index) const {
  if (showLines_) {
    // Dotted connecting lines in the indentation: one vertical line for
    // every ancestor that has a later sibling, and the elbow of the node.
    painter->save();
    QPen pen(palette().color(QPalette::Mid));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    const int step = indentation();
    const int midY = rect.center().y();
    int level = 0;
    // Counts the ancestors, so a top-level node has level 0 and its grandchild level 2.
    for (QModelIndex i = index.parent(); i.isValid(); i = i.parent())
      ++level;
    // Without root decoration top-level nodes have no indentation column. Their level becomes -1
    // and no line is drawn for them, while deeper nodes move one column to the left.
    if (!rootIsDecorated())
      --level;
    auto hasNext = [this](const QModelIndex &i) {
      return i.row() + 1 < model()->rowCount(i.parent());
    };
    if (level >= 0) {
      const int x = rect.left() + level * step + step / 2;
      // A node with a later sibling gets a line through the full row height, which meets the one
      // in the row below. The last sibling's line stops at mid height and forms the corner.
      painter->drawLine(x, rect.top(), x, hasNext(index) ? rect.bottom() : midY);
      painter->drawLine(x, midY, x + step / 2, midY);
      int l = level - 1;
      // Walks outward one ancestor and one column at a time. An ancestor that is the last of its
      // siblings leaves its column empty. The test on l stops the walk before a top-level ancestor
      // that has no column.
      for (QModelIndex a = index.parent(); a.isValid() && l >= 0; a = a.parent(), --l)
        if (hasNext(a)) {
          const int ax = rect.left() + l * step + step / 2;
          painter->drawLine(ax, rect.top(), ax, rect.bottom());
        }
    }
    // The dotted pen must not reach the base class, which uses the same painter next.
    painter->restore();
  }
  if (showButtons_)
    QTreeWidget::drawBranches(painter, rect, index);
}

// ---- TFormMain

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QStringLiteral("Zy's PANDREL"));
  // Closing the window just hides it; the object lives on until its owner deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  ImageList16x16 = new zy::TMenuImgList(16, 16, this);
  ImageList16x16->setObjectName(QStringLiteral("ImageList16x16"));
  ImageList16x16Disabled = new zy::TMenuImgList(16, 16, this);
  ImageList16x16Disabled->setObjectName(QStringLiteral("ImageList16x16Disabled"));
  ImageList16x16->SetDisabledImages(ImageList16x16Disabled);
  ImageListTabSet = new zy::TMenuImgList(16, 16, this);
  ImageListTabSet->setObjectName(QStringLiteral("ImageListTabSet"));
  ImageList32x32 = new zy::TMenuImgList(32, 32, this);
  ImageList32x32->setObjectName(QStringLiteral("ImageList32x32"));

  // The order of these steps matters. Actions come first because menus, bars and popups insert
  // them; panes come before BuildPopups, which attaches menus to the viewers; menus and tool bar
  // come before it too, as it copies the entries of two submenus and sets the menus of three tool
  // buttons.
  BuildActions();
  BuildPanes();
  AttachExpandHandlers(true);
  BuildMenus();
  BuildToolBar();
  BuildPopups();
  BuildStatusBar();
  BuildViewers();
  InitPaneHandlers();
  resize(630, 460);

  // The plug-ins load with the window; each picture format one of them reads
  // gets thumbnails in the scrap list too.
  SPIs = std::make_unique<zy::TSPIs>();
  // The callbacks are assigned before Loaded() so that whatever is reported during that call
  // already finds them. Decisions go back through the reference parameters, accept here and cls
  // below.
  SPIs->OnSearch = [this](zy::TSPIs *, zy::TSPI *spi, bool &accept) { SPIsSearch(spi, accept); };
  SPIs->OnPictureRegister = [this](zy::TSPIs *, zy::TSPI *, const QString &ext, const QString &,
                                   zy::TGraphicClass &cls) { SPIsPictureRegister(ext, cls); };
  // A plug-in that cannot be used is skipped; the log says which.
  SPIs->OnWarning = [](zy::TSPIs *, const QString &message) {
    WriteLogQuietly(QStringLiteral("WAR : ") + message);
  };
  SPIs->Loaded();
}

TFormMain::~TFormMain() {
  // The manager is a child object and is deleted after this body has run. It is therefore stopped
  // before FormDestroy starts taking things down.
  if (ActionManager)
    ActionManager->Stop();
  FormDestroy();
  // The global is cleared only if it points to this window, so destroying one instance does not
  // wipe the pointer to another.
  if (FormMain == this)
    FormMain = nullptr;
}

// Creates one TActionItem per table row, owned by the window, and registers it with the manager.
// Later steps use the fields without null tests, so an action field missing from the table would
// reach the menus as null.
void TFormMain::BuildActions() {
  ActionManager = new TActionManager(this);
  for (const TActionDef &d : kActions) {
    auto *a = new TActionItem(this);
    a->setObjectName(QString::fromLatin1(d.name));
    a->setText(QString::fromUtf8(d.caption));
    a->setProperty("Category", QString::fromUtf8(d.category));
    if (*d.shortcut)
      a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
    a->Tag = d.tag;
    setHint(a, QString::fromUtf8(d.hint));
    // Writes the new action into the TFormMain field named by the row; for the first row this is
    // ActionAddBook = a.
    this->*d.member = a;
    ActionManager->Add(a);
    addAction(a); // shortcuts work while the menus are closed
  }
  // Checkable has to be set before the checked states below, because Qt ignores setChecked on an
  // action that is not checkable.
  for (TActionItem *a :
       {ActionVisibleToolbar, ActionVisibleStatusBar, ActionKeywordWin, ActionViewStyleDetail,
        ActionViewTypeScrapView, ActionViewStyleLargeIcon, ActionViewStyleSmallIcon,
        ActionViewStyleList, ActionViewStyleThumbnail, ActionZoomFitWindow, ActionZoomFidWidth})
    a->setCheckable(true);
  // Starting states: bars and keyword window marked as shown, details as the icon style. No
  // QActionGroup is made here, so checking one icon style does not make Qt uncheck the others.
  for (TActionItem *a :
       {ActionVisibleToolbar, ActionVisibleStatusBar, ActionKeywordWin, ActionViewStyleDetail})
    a->setChecked(true);
  ActionSelectUp->setEnabled(false);
}

void TFormMain::BuildMenus() {
  ActionMainMenuBar = new QMenuBar(this);
  ActionMainMenuBar->setObjectName(QStringLiteral("ActionMainMenuBar"));
  setMenuBar(ActionMainMenuBar);
  // Remembers which control had the focus when the menu bar took it, for commands that depend on
  // that control. The isAncestorOf test leaves out widgets of other windows.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
    if (now == ActionMainMenuBar && old && isAncestorOf(old))
      FocusBeforeMenuBar = old;
  });
  auto menu = [this](const char *title) {
    QMenu *m = ActionMainMenuBar->addMenu(QString::fromUtf8(title));
    // Refreshes the actions just before the menu appears, so its entries do not show a state from
    // an earlier selection.
    connect(m, &QMenu::aboutToShow, ActionManager, &TActionManager::UpdateActions);
    return m;
  };
  QMenu *file = menu("ファイル(&F)");
  file->setObjectName(QStringLiteral("MenuFile"));
  file->addActions({ActionAddBook, ActionAddPage, ActionAddScrap, ActionAddScrapFromClipboard});
  file->addSeparator();
  file->addActions({ActionDelete, ActionRename});
  file->addSeparator();
  file->addActions({ActionPropertyPage, ActionSort, ActionSaveKeyword, ActionEditTag});
  file->addSeparator();
  // The menu item names the associated program with another mnemonic.
  auto *shell =
      new TActionLink(ActionShellExec, this, QString::fromUtf8("関連付けアプリケーション起動(&Z)"));
  shell->setObjectName(QStringLiteral("menuShellExec"));
  file->addAction(shell);
  file->addSeparator();
  file->addAction(ActionExit);

  QMenu *edit = menu("編集(&E)");
  edit->setObjectName(QStringLiteral("MenuEdit"));
  edit->addActions({ActionCut, ActionCopy, ActionPaste});
  edit->addSeparator();
  edit->addAction(ActionSelectAll);
  edit->addSeparator();
  edit->addActions({ActionPriorScrap, ActionNextScrap});

  QMenu *search = menu("検索(&S)");
  search->setObjectName(QStringLiteral("MenuSearch"));
  search->addActions({ActionFind, ActionFindText});
  search->addSeparator();
  search->addAction(ActionBookmark);

  QMenu *view = menu("表示(&V)");
  view->setObjectName(QStringLiteral("MenuView"));
  view->addActions({ActionVisibleToolbar, ActionVisibleStatusBar, ActionKeywordWin});
  view->addSeparator();
  // This submenu and the zoom one are not connected to UpdateActions themselves: opening the
  // parent menu has already refreshed them. They are kept in fields because BuildPopups copies
  // their entries.
  MenuViewStyle = view->addMenu(QString::fromUtf8("アイコン(&I)"));
  MenuViewStyle->setObjectName(QStringLiteral("MenuViewStyle"));
  MenuViewStyle->addAction(ActionViewTypeScrapView);
  MenuViewStyle->addSeparator();
  MenuViewStyle->addActions({ActionViewStyleLargeIcon, ActionViewStyleSmallIcon,
                             ActionViewStyleList, ActionViewStyleDetail, ActionViewStyleThumbnail});
  MenuZoom = view->addMenu(QString::fromUtf8("ズーム(&Z)"));
  MenuZoom->setObjectName(QStringLiteral("MenuZoom"));
  MenuZoom->addActions({ActionZoomIn, ActionZoomOut});
  MenuZoom->addSeparator();
  MenuZoom->addActions({ActionZoomReset, ActionZoomFitWindow, ActionZoomFidWidth});
  view->addAction(ActionRefresh);

  MenuTools = menu("ツール(&T)");
  MenuTools->setObjectName(QStringLiteral("MenuTools"));
  MenuTools->addActions({ActionOption, ActionConfigDB, ActionConfigTool});

  QMenu *help = menu("ヘルプ(&H)");
  help->setObjectName(QStringLiteral("MenuHelp"));
  help->addActions({ActionHelpContents, ActionHelpKeyword});
  help->addSeparator();
  help->addAction(ActionAbouut);
}

void TFormMain::BuildToolBar() {
  ControlBar = new QToolBar(QString::fromUtf8("ツールバー"), this);
  ControlBar->setObjectName(QStringLiteral("ControlBar"));
  ControlBar->setMovable(false);
  ControlBar->setIconSize(QSize(16, 16));
  // QMainWindow lists this toggle in its own context menu. Hiding it leaves ActionVisibleToolbar
  // as the way to switch the bar, so its check mark is not bypassed.
  ControlBar->toggleViewAction()->setVisible(false);
  addToolBar(ControlBar);
  ControlBar->addActions({ActionAddBook, ActionAddPage, ActionAddScrap});
  ControlBar->addSeparator();
  ControlBar->addActions({ActionCut, ActionCopy, ActionPaste, ActionDelete});
  ControlBar->addSeparator();
  ControlBar->addActions({ActionPropertyPage, ActionEditTag, ActionSaveKeyword});
  ControlBar->addSeparator();
  ControlBar->addActions({ActionFind, ActionFindText});

  ToolButtonBMark = new QToolButton(ControlBar);
  ToolButtonBMark->setObjectName(QStringLiteral("ToolButtonBMark"));
  ToolButtonBMark->setDefaultAction(ActionBookmark);
  // The button's body triggers ActionBookmark while the arrow beside it opens the menu that
  // BuildPopups sets later.
  ToolButtonBMark->setPopupMode(QToolButton::MenuButtonPopup);
  ControlBar->addWidget(ToolButtonBMark);
  ControlBar->addSeparator();
  ControlBar->addAction(ActionSelectUp);

  ZyRepeatSpeedBtnPriorScrap = new zy::TZyRepeatSpeedBtn(ControlBar);
  ZyRepeatSpeedBtnPriorScrap->setObjectName(QStringLiteral("ZyRepeatSpeedBtnPriorScrap"));
  ZyRepeatSpeedBtnNextScrap = new zy::TZyRepeatSpeedBtn(ControlBar);
  ZyRepeatSpeedBtnNextScrap->setObjectName(QStringLiteral("ZyRepeatSpeedBtnNextScrap"));
  // Both buttons share these settings and differ in the increment below: -1 for the prior scrap,
  // +1 for the next.
  for (auto *b : {ZyRepeatSpeedBtnPriorScrap, ZyRepeatSpeedBtnNextScrap}) {
    b->SetInterval(400);
    b->SetLoop(true);
    b->setAutoRaise(true);
  }
  ZyRepeatSpeedBtnPriorScrap->SetIncrement(-1);
  ZyRepeatSpeedBtnNextScrap->SetIncrement(1);
  // Each button is given the other as its partner, so both must exist before either call.
  ZyRepeatSpeedBtnPriorScrap->SetSyncComponent(ZyRepeatSpeedBtnNextScrap);
  ZyRepeatSpeedBtnNextScrap->SetSyncComponent(ZyRepeatSpeedBtnPriorScrap);
  MaskEditScrapNo = new QLineEdit(QStringLiteral("0"), ControlBar);
  MaskEditScrapNo->setObjectName(QStringLiteral("MaskEditScrapNo"));
  // Limits typing to whole numbers from 0 to 9999, which the length of 4 matches. The validator
  // belongs to the edit and goes with it.
  MaskEditScrapNo->setValidator(new QIntValidator(0, 9999, MaskEditScrapNo));
  MaskEditScrapNo->setMaxLength(4);
  MaskEditScrapNo->setAlignment(Qt::AlignRight);
  // Five zeros plus 12 pixels: room for the four digits allowed and the frame, measured in the
  // current font.
  MaskEditScrapNo->setFixedWidth(
      MaskEditScrapNo->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  MaskEditScrapNo->setEnabled(false);
  ControlBar->addWidget(ZyRepeatSpeedBtnPriorScrap);
  ControlBar->addWidget(MaskEditScrapNo);
  ControlBar->addWidget(ZyRepeatSpeedBtnNextScrap);
  ControlBar->addSeparator();

  ControlBar->addAction(ActionViewTypeScrapView);
  ToolButtonVIconStyle = new QToolButton(ControlBar);
  ToolButtonVIconStyle->setObjectName(QStringLiteral("ToolButtonVIconStyle"));
  // Unlike the bookmark button, a click anywhere on this one opens the menu, since it has no
  // default action. The menu itself arrives in BuildPopups.
  ToolButtonVIconStyle->setPopupMode(QToolButton::InstantPopup);
  ToolButtonVIconStyle->setToolTip(QString::fromUtf8("アイコン"));
  ControlBar->addWidget(ToolButtonVIconStyle);
  ToolButtonZoomMode = new QToolButton(ControlBar);
  ToolButtonZoomMode->setObjectName(QStringLiteral("ToolButtonZoomMode"));
  ToolButtonZoomMode->setPopupMode(QToolButton::InstantPopup);
  ToolButtonZoomMode->setToolTip(QString::fromUtf8("ズーム"));
  ControlBar->addWidget(ToolButtonZoomMode);
  ControlBar->addActions({ActionZoomIn, ActionZoomOut});
  ControlBar->addSeparator();
  ControlBar->addActions({ActionRefresh, ActionKeywordWin});
  ControlBar->addSeparator();
  ControlBar->addActions({ActionOption, ActionHelpContents});
}

void TFormMain::BuildPanes() {
  // A widget created with a splitter as parent becomes its next pane without an explicit add. The
  // order of creation therefore sets the layout: PanelTree is pane 0 and PanelViewAreaBase pane 1.
  JvOutlookSplitterTreeAndView = new QSplitter(Qt::Horizontal, this);
  JvOutlookSplitterTreeAndView->setObjectName(QStringLiteral("JvOutlookSplitterTreeAndView"));
  JvOutlookSplitterTreeAndView->setChildrenCollapsible(false);
  setCentralWidget(JvOutlookSplitterTreeAndView);

  // Left: the tree or the tag cloud, the tab set below.
  PanelTree = panel(JvOutlookSplitterTreeAndView, "PanelTree");
  auto *left = new QVBoxLayout(PanelTree);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  LabelTreeTop = new TQVHeaderLabel(PanelTree);
  LabelTreeTop->setObjectName(QStringLiteral("LabelTreeTop"));
  left->addWidget(LabelTreeTop);
  TreeView = new TQVTreeView(this, PanelTree);
  // Names deep in the tree are cut: the whole name shows on the mouse.
  ShowCutCellsInToolTips(TreeView);
  left->addWidget(TreeView, 1);
  // Shares the place of the tree: both are in the layout with stretch 1 and the one that is hidden
  // takes no space. Code that shows one has to hide the other.
  ScrollBoxTagCloudBase = new zy::TZyScrollBox(PanelTree);
  ScrollBoxTagCloudBase->setObjectName(QStringLiteral("ScrollBoxTagCloudBase"));
  // The cloud keeps its own size instead of being fitted to the box, so a cloud larger than the
  // pane can be scrolled.
  ScrollBoxTagCloudBase->setWidgetResizable(false);
  ScrollBoxTagCloudBase->setFocusPolicy(Qt::StrongFocus);
  {
    QPalette pal = ScrollBoxTagCloudBase->palette();
    pal.setColor(QPalette::Window, QColor(0xff, 0xfb, 0xf0)); // cream
    ScrollBoxTagCloudBase->setPalette(pal);
    // The viewport is what covers the visible area, so it gets the palette too, and it needs auto
    // fill to paint the background around the cloud.
    ScrollBoxTagCloudBase->viewport()->setPalette(pal);
    ScrollBoxTagCloudBase->viewport()->setAutoFillBackground(true);
  }
  // Created without a parent because setWidget below takes ownership.
  ZyTagCloud = new zy::TZyTagCloud;
  ZyTagCloud->setObjectName(QStringLiteral("ZyTagCloud"));
  ScrollBoxTagCloudBase->setWidget(ZyTagCloud);
  ScrollBoxTagCloudBase->hide();
  left->addWidget(ScrollBoxTagCloudBase, 1);
  TabSetLeft = new QTabBar(PanelTree);
  TabSetLeft->setObjectName(QStringLiteral("TabSetLeft"));
  TabSetLeft->setShape(QTabBar::RoundedSouth);
  TabSetLeft->setDrawBase(false);
  TabSetLeft->setExpanding(false);
  // Tab 0 is the tree and tab 1 the tag cloud. Code that reads the current index depends on this
  // order.
  TabSetLeft->addTab(QString::fromUtf8("ツリー"));
  TabSetLeft->addTab(QString::fromUtf8("タグ"));
  left->addWidget(TabSetLeft);

  // Right: the caption, the view area with the keyword pane below it.
  PanelViewAreaBase = panel(JvOutlookSplitterTreeAndView, "PanelViewAreaBase");
  auto *right = new QVBoxLayout(PanelViewAreaBase);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  LabelViewTop = new TQVHeaderLabel(PanelViewAreaBase);
  LabelViewTop->setObjectName(QStringLiteral("LabelViewTop"));
  right->addWidget(LabelViewTop);
  JvOutlookSplitterViewAndKeyword = new QSplitter(Qt::Vertical, PanelViewAreaBase);
  JvOutlookSplitterViewAndKeyword->setObjectName(QStringLiteral("JvOutlookSplitterViewAndKeyword"));
  right->addWidget(JvOutlookSplitterViewAndKeyword, 1);

  PanelViewArea = panel(JvOutlookSplitterViewAndKeyword, "PanelViewArea");
  // All viewers go into the same grid cell, so each gets the full area and they lie on top of one
  // another. Which one is seen depends purely on which is visible.
  auto *area = new QGridLayout(PanelViewArea);
  area->setContentsMargins(0, 0, 0, 0);
  ListView = new zy::TImageListView(PanelViewArea);
  ListView->setObjectName(QStringLiteral("ListView"));
  // Thumbnails are made by worker threads, so that a page of thousands of
  // pictures is listed at once and the window keeps answering meanwhile.
  ListView->SetThumbSize(kThumbnailSize);
  // With worker threads, code that supplies thumbnails may run outside the window's thread and
  // must not touch widgets.
  ListView->SetUseThread(true);
  // The selected scrap stays marked while a command, the keyword pane or
  // the tree has the focus.
  ListView->SetHideSelection(false);
  area->addWidget(ListView, 0, 0);
  BigViewText = new zy::TBigView(PanelViewArea);
  BigViewText->setObjectName(QStringLiteral("BigViewText"));
  // Both scroll bars: the arrow and page keys scroll through them too.
  BigViewText->SetScrollBar(zy::ssBoth);
  BigViewText->SetPCanLimit(5);
  BigViewText->SetWordWrap(false);
  area->addWidget(BigViewText, 0, 0);
  RichEditViewRtf = new QTextEdit(PanelViewArea);
  RichEditViewRtf->setObjectName(QStringLiteral("RichEditViewRtf"));
  RichEditViewRtf->setReadOnly(true);
  area->addWidget(RichEditViewRtf, 0, 0);
  ZyScrollBoxImgView = new zy::TZyScrollBox(PanelViewArea);
  ZyScrollBoxImgView->setObjectName(QStringLiteral("ZyScrollBoxImgView"));
  // Has no parent at first; the scroll box becomes its owner through setWidget.
  ImageView = new QLabel;
  ImageView->setObjectName(QStringLiteral("ImageView"));
  ImageView->setCursor(Qt::OpenHandCursor); // the grabbing hand while dragged
  ZyScrollBoxImgView->setWidget(ImageView);
  area->addWidget(ZyScrollBoxImgView, 0, 0);
  PanelHelpViewBase = panel(PanelViewArea, "PanelHelpViewBase");
  auto *help = new QVBoxLayout(PanelHelpViewBase);
  help->setContentsMargins(0, 0, 0, 0);
  help->setSpacing(0);
  PanelHelpViewTitle = new QLabel(PanelHelpViewBase);
  PanelHelpViewTitle->setObjectName(QStringLiteral("PanelHelpViewTitle"));
  PanelHelpViewTitle->setTextFormat(Qt::PlainText);
  help->addWidget(PanelHelpViewTitle);
  help->addStretch(1);
  area->addWidget(PanelHelpViewBase, 0, 0);

  PanelKeywordBase = new QFrame(JvOutlookSplitterViewAndKeyword);
  PanelKeywordBase->setObjectName(QStringLiteral("PanelKeywordBase"));
  PanelKeywordBase->setFrameShape(QFrame::Panel);
  PanelKeywordBase->setFrameShadow(QFrame::Raised);
  PanelKeywordBase->setLineWidth(1);
  auto *kw = new QVBoxLayout(PanelKeywordBase);
  kw->setContentsMargins(1, 1, 1, 1);
  MemoKeywordWin = new QPlainTextEdit(PanelKeywordBase);
  MemoKeywordWin->setObjectName(QStringLiteral("MemoKeywordWin"));
  kw->addWidget(MemoKeywordWin);
  // The view area cannot be dragged shut, while the keyword pane below it can.
  JvOutlookSplitterViewAndKeyword->setCollapsible(0, false);
  // The numbers act as proportions, not pixels: the whole height goes to the view area and the
  // keyword pane starts collapsed.
  JvOutlookSplitterViewAndKeyword->setSizes({1, 0});

  // Stretch 0 against 1 gives extra width to the view area when the window grows, and the tree
  // keeps the width the user chose.
  JvOutlookSplitterTreeAndView->setStretchFactor(0, 0);
  JvOutlookSplitterTreeAndView->setStretchFactor(1, 1);
  // 150 and 480 add up to the 630 pixels of width that the constructor gives the window.
  JvOutlookSplitterTreeAndView->setSizes({150, 480});
  // Leaves the list view as the one viewer shown at the start. The casts give the braced list a
  // single element type, without which the loop does not compile.
  for (QWidget *w : {static_cast<QWidget *>(BigViewText), static_cast<QWidget *>(RichEditViewRtf),
                     static_cast<QWidget *>(ZyScrollBoxImgView), PanelHelpViewBase})
    w->hide();
}

void TFormMain::BuildPopups() {
  auto popup = [this](const char *name) {
    auto *m = new QMenu(this);
    m->setObjectName(QString::fromLatin1(name));
    connect(m, &QMenu::aboutToShow, ActionManager, &TActionManager::UpdateActions);
    return m;
  };
  PopupActionBarTreeView = popup("PopupActionBarTreeView");
  // popup() has already connected UpdateActions, and Qt calls slots in the order of connection.
  // PopupMenuTreeViewPopup thus decides what to show after the actions have been refreshed.
  connect(PopupActionBarTreeView, &QMenu::aboutToShow, this, &TFormMain::PopupMenuTreeViewPopup);
  // The entries this popup shows and hides by its own rules are links: the
  // actions themselves stay in the menu bar, the tool bar and the keys.
  auto link = [this](QAction *action, const char *name) {
    // Hiding a link affects this popup alone, whereas hiding the action would remove it from the
    // menu bar and tool bar and disable its shortcut.
    auto *entry = new TActionLink(action, this);
    entry->setObjectName(QString::fromLatin1(name));
    PopupActionBarTreeView->addAction(entry);
    return entry;
  };
  menuPopAddBook = link(ActionAddBook, "menuPopAddBook");
  menuPopAddPage = link(ActionAddPage, "menuPopAddPage");
  menuPopAddScrap = link(ActionAddScrap, "menuPopAddScrap");
  PopupActionBarTreeView->addSeparator();
  menuPopFind = link(ActionFind, "menuPopFind");
  QAction *sepClip = PopupActionBarTreeView->addSeparator();
  // No field is kept for this separator or the two named ones below; the object name is the way to
  // find them when the entries around them are hidden.
  sepClip->setObjectName(QStringLiteral("menuPopSepClipboard"));
  menuPopCut = link(ActionCut, "menuPopCut");
  menuPopCopy = link(ActionCopy, "menuPopCopy");
  menuPopPaste = link(ActionPaste, "menuPopPaste");
  QAction *sepEdit = PopupActionBarTreeView->addSeparator();
  sepEdit->setObjectName(QStringLiteral("menuPopSepEdit"));
  menuPopDelete = link(ActionDelete, "menuPopDelete");
  menuPopRename = link(ActionRename, "menuPopRename");
  QAction *sepView = PopupActionBarTreeView->addSeparator();
  sepView->setObjectName(QStringLiteral("menuPopSepView"));
  QMenu *viewMenu = PopupActionBarTreeView->addMenu(QString::fromUtf8("表示(&V)"));
  viewMenu->addActions({ActionViewStyleLargeIcon, ActionViewStyleSmallIcon, ActionViewStyleList,
                        ActionViewStyleDetail, ActionViewStyleThumbnail});
  // The submenu is shown or hidden through its menu action, so that is what the field keeps. The
  // entries inside are the shared actions themselves.
  menuPopView = viewMenu->menuAction();
  menuPopView->setObjectName(QStringLiteral("menuPopView"));
  menuPopShellExec = link(ActionShellExec, "menuPopShellExec");
  PopupActionBarTreeView->addSeparator();
  // These three are inserted directly, not as links, so the popup's own rules must not hide them:
  // they would vanish from the other menus as well.
  PopupActionBarTreeView->addActions({ActionPropertyPage, ActionEditTag, ActionSort});
  PopupActionBarTreeView->addSeparator();
  menuPopTool = PopupActionBarTreeView->addMenu(QString::fromUtf8("ツール(&T)"));
  menuPopTool->setObjectName(QStringLiteral("menuPopTool"));

  PopupActionBarViewArea = popup("PopupActionBarViewArea");
  PopupActionBarViewArea->addActions({ActionCopy, ActionSelectAll});
  PopupActionBarViewArea->addSeparator();
  PopupActionBarViewArea->addActions({ActionPriorScrap, ActionNextScrap});
  PopupActionBarViewArea->addSeparator();
  PopupActionBarViewArea->addActions(
      {ActionZoomIn, ActionZoomOut, ActionZoomReset, ActionZoomFitWindow, ActionZoomFidWidth});
  PopupActionBarViewArea->addSeparator();
  PopupActionBarViewArea->addActions({ActionFindText, ActionShellExec, ActionRefresh});
  PopupActionBarViewArea->addSeparator();
  menuPVATool = PopupActionBarViewArea->addMenu(QString::fromUtf8("ツール(&T)"));
  menuPVATool->setObjectName(QStringLiteral("menuPVATool"));

  PopupActionBarKeywordWin = popup("PopupActionBarKeywordWin");
  PopupActionBarKeywordWin->addActions({ActionUndo});
  PopupActionBarKeywordWin->addSeparator();
  PopupActionBarKeywordWin->addActions({ActionCut, ActionCopy, ActionPaste, ActionSelectAll});
  PopupActionBarKeywordWin->addSeparator();
  PopupActionBarKeywordWin->addActions({ActionSaveKeyword, ActionHideKeywordWin});
  // Replaces the standard edit menu of the text control with the popup built above.
  MemoKeywordWin->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(MemoKeywordWin, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    PopupActionBarKeywordWin->popup(MemoKeywordWin->mapToGlobal(pos));
  });

  PopupActionBarBookmark = popup("PopupActionBarBookmark");
  // The fixed head of this menu: one entry and a separator. Entries for single bookmarks have to
  // go after these two.
  PopupActionBarBookmark->addAction(ActionBookmark);
  PopupActionBarBookmark->addSeparator();
  ToolButtonBMark->setMenu(PopupActionBarBookmark);

  PopupActionBarViewStyle = popup("PopupActionBarViewStyle");
  // Takes the entries present at this moment, separators included. The QAction objects are shared,
  // so check marks agree in both places, but an entry added to MenuViewStyle later would not show
  // up here.
  PopupActionBarViewStyle->addActions(MenuViewStyle->actions());
  ToolButtonVIconStyle->setMenu(PopupActionBarViewStyle);
  PopupActionBarZoom = popup("PopupActionBarZoom");
  // The zoom popup is filled in the same way, so it too depends on BuildMenus having run.
  PopupActionBarZoom->addActions(MenuZoom->actions());
  ToolButtonZoomMode->setMenu(PopupActionBarZoom);

  // The four viewers that can show a scrap or help text share one popup. The list view is not
  // among them and gets no menu here.
  for (QWidget *w : {static_cast<QWidget *>(BigViewText), static_cast<QWidget *>(RichEditViewRtf),
                     static_cast<QWidget *>(ZyScrollBoxImgView), PanelHelpViewBase}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambda captures w by value. Captured by reference, it would refer to a loop variable
    // that is gone by the time the menu is requested.
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint &pos) { PopupActionBarViewArea->popup(w->mapToGlobal(pos)); });
  }
}

void TFormMain::BuildStatusBar() {
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  setStatusBar(StatusBar);
  StatusPanel0 = new QLabel(StatusBar);
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  StatusPanel0->setTextFormat(Qt::PlainText);
  StatusPanel0->setMinimumWidth(10);
  // A long hint would otherwise widen the window. Ignoring the text's own width, the label takes
  // the space left by panel 1 and cuts what does not fit.
  StatusPanel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusPanel1 = new QLabel(StatusBar);
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusPanel1->setTextFormat(Qt::PlainText);
  StatusPanel1->setFixedWidth(90);
  StatusBar->addWidget(StatusPanel0, 1);
  // As a permanent widget it sits at the right end and is not covered by temporary status bar
  // messages.
  StatusBar->addPermanentWidget(StatusPanel1);
}

// Hands out a snapshot of control pointers. Ownership stays with the window, so the struct must
// not be used after the window is gone.
TQVMainControls TFormMain::MainControls() const {
  TQVMainControls c;
  // The struct holds a non-const window pointer, so the const of this method is cast away; callers
  // can change the window through it.
  c.Window = const_cast<TFormMain *>(this);
  c.PanelTree = PanelTree;
  c.ControlBar = ControlBar;
  c.StatusBar = StatusBar;
  c.MemoKeywordWin = MemoKeywordWin;
  c.TreeView = TreeView;
  c.ListView = ListView;
  c.TagCloud = ZyTagCloud;
  c.BigViewText = BigViewText;
  c.RichEditViewRtf = RichEditViewRtf;
  c.PanelHelpViewTitle = PanelHelpViewTitle;
  // Copied as it stands now. If the pointer is set or replaced later, a struct taken earlier does
  // not follow, so it should be fetched afresh.
  c.HelpCntView = HelpCntView;
  return c;
}

bool TFormMain::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::StatusTip:
    // The long hint of the control or action under the mouse goes to panel 0.
    if (!closing_)
      StatusPanel0->setText(static_cast<QStatusTipEvent *>(event)->tip());
    // Ends the handling here. Passed on, QMainWindow would show the same text as a temporary
    // message, which hides panel 0 while it lasts.
    return true;
  case QEvent::WindowBlocked:
    // Qt sends this when a modal window starts to block this one, so InModal also covers dialogs
    // opened elsewhere in the program. Both cases go on to the base class.
    InModal = true;
    break;
  case QEvent::WindowUnblocked:
    InModal = false;
    break;
  default:
    break;
  }
  return QMainWindow::event(event);
}
