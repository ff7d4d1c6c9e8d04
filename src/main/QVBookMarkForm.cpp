/*
 * Keeps a list of bookmarks on screen in step with the database behind DM. Buttons, the context
 * menu and the keys caught in eventFilter lead to the same handlers for adding, deleting and
 * showing. Adding and deleting go to the database first, then change the one row and rebuild the
 * main window's menu, while FormShow and RefreshList load the list whole. Selecting a row copies
 * its title into the edit, so code that changes the rows blocks the list's signals and settles the
 * title and the buttons itself afterwards.
 */
#include "QVBookMarkForm.h"

#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVWaitCursor.h"
#include "lib/zy/ZyLengthLimit.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVAppInf.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormBookMark *FormBookMark = nullptr;

namespace {

QPushButton *button(QWidget *parent, const char *name, const char *caption) {
  auto *b = new QPushButton(U8(caption), parent);
  b->setObjectName(name);
  // Keeps Enter from pressing a button the dialog would pick as its default; eventFilter gives
  // Enter its meaning in the edit and the list.
  b->setAutoDefault(false);
  return b;
}

} // namespace

TFormBookMark::TFormBookMark(QWidget *owner) : QDialog(owner) {
  setObjectName("FormBookMark");
  setWindowTitle(U8("しおり"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  SetDialogFont(this);
  setMinimumSize(367, 179);
  resize(380, 300);

  EditTitle = new QLineEdit(this);
  EditTitle->setObjectName("EditTitle");
  zy::LimitLength(EditTitle, 250); // characters, as the column counts them
  LabelTitle = new QLabel(U8("しおりのタイトル(&T) ： "), this);
  LabelTitle->setObjectName("LabelTitle");
  LabelTitle->setBuddy(EditTitle);
  ListBoxBookMark = new QListWidget(this);
  ListBoxBookMark->setObjectName("ListBoxBookMark");
  ButtonAdd = button(this, "ButtonAdd", "追  加(&A)");
  ButtonDelete = button(this, "ButtonDelete", "削  除(&D)");
  ButtonShow = button(this, "ButtonShow", "表  示(&V)");
  ButtonClose = button(this, "ButtonClose", "閉じる(&C)");

  PopupMenuBookMark = new QMenu(this);
  PopupMenuBookMark->setObjectName("PopupMenuBookMark");
  menuAddBookmark = PopupMenuBookMark->addAction(U8("追加(&A)"));
  menuAddBookmark->setObjectName("menuAddBookmark");
  menuDeleteBookMark = PopupMenuBookMark->addAction(U8("削除(&D)"));
  menuDeleteBookMark->setObjectName("menuDeleteBookMark");
  menuShowBookMark = PopupMenuBookMark->addAction(U8("表示(&V)"));
  menuShowBookMark->setObjectName("menuShowBookMark");
  ListBoxBookMark->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBoxBookMark, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
    PopupMenuBookMark->popup(ListBoxBookMark->viewport()->mapToGlobal(p));
  });

  auto *grid = new QGridLayout(this);
  grid->addWidget(LabelTitle, 0, 0, 1, 2);
  grid->addWidget(EditTitle, 1, 0);
  grid->addWidget(ButtonAdd, 1, 1);
  grid->addWidget(ListBoxBookMark, 2, 0, 4, 1);
  grid->addWidget(ButtonDelete, 2, 1);
  grid->addWidget(ButtonShow, 3, 1);
  grid->addWidget(ButtonClose, 5, 1, Qt::AlignBottom);
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(0, 1);

  connect(EditTitle, &QLineEdit::textChanged, this, &TFormBookMark::UpdateButtons);
  EditTitle->installEventFilter(this);
  ListBoxBookMark->installEventFilter(this);
  // Both signals are needed: clicking the row that is current already changes no row, yet brings
  // its title back into the edit. A click on another row runs the handler twice with the same
  // result.
  connect(ListBoxBookMark, &QListWidget::itemClicked, this, &TFormBookMark::ListBoxBookMarkClick);
  connect(ListBoxBookMark, &QListWidget::currentRowChanged, this,
          &TFormBookMark::ListBoxBookMarkClick);
  connect(ListBoxBookMark, &QListWidget::itemDoubleClicked, this, &TFormBookMark::ButtonShowClick);
  connect(ButtonAdd, &QPushButton::clicked, this, &TFormBookMark::ButtonAddClick);
  connect(menuAddBookmark, &QAction::triggered, this, &TFormBookMark::ButtonAddClick);
  connect(ButtonDelete, &QPushButton::clicked, this, &TFormBookMark::ButtonDeleteClick);
  connect(menuDeleteBookMark, &QAction::triggered, this, &TFormBookMark::ButtonDeleteClick);
  connect(ButtonShow, &QPushButton::clicked, this, &TFormBookMark::ButtonShowClick);
  connect(menuShowBookMark, &QAction::triggered, this, &TFormBookMark::ButtonShowClick);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, [] { return kHelpContext; });
  FormLink()->SetBookmarkWindow(this);
}

void TFormBookMark::ShowWindow() {
  TQVWaitCursor wait;
  if (isVisible()) {
    ProposeTitle();
    if (isMinimized())
      showNormal();
    raise();
    activateWindow();
  } else {
    show();
  }
}

void TFormBookMark::RefreshList() {
  // Rows of bookmarks added or deleted elsewhere (the page dialog, deleted
  // items) would otherwise stay listed or missing.
  if (!isVisible() || !DM || DM->bmGetCount() == ListBoxBookMark->count())
    return;
  const QSignalBlocker block(ListBoxBookMark);
  DM->bmMakeList(ListBoxBookMark);
  SelectRow(-1);
  UpdateButtons();
}

void TFormBookMark::showEvent(QShowEvent *event) {
  // Spontaneous show events come from the window system, as when a minimized window is restored;
  // the list, the selection and a typed title then stay as they were.
  if (!event->spontaneous())
    FormShow();
  QDialog::showEvent(event);
}

void TFormBookMark::FormShow() {
  PlaceKeptWindow(this, FirstShow, 80);
  {
    const QSignalBlocker block(ListBoxBookMark);
    DM->bmMakeList(ListBoxBookMark);
    SelectRow(-1);
  }
  ProposeTitle();
  UpdateButtons();
}

void TFormBookMark::ProposeTitle() {
  QTreeWidget *tree = FormLink()->TreeView();
  QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
  // The tree can have a current item that is not selected; the text in the edit then stays.
  if (node && node->isSelected()) {
    QString title = node->text(0);
    // Scrap 3 of a page named Trees gives "Trees（スクラップ：3）"; an index of 0 or less adds nothing.
    if (AppInf->ScrapIndex > 0)
      title += U8("（スクラップ：") + QString::number(AppInf->ScrapIndex) + U8("）");
    EditTitle->setText(title);
  }
  if (isVisible()) {
    EditTitle->setFocus();
    EditTitle->selectAll();
  }
}

int TFormBookMark::SelectedRow() const {
  return SelectedListRow(ListBoxBookMark);
}

void TFormBookMark::SelectRow(int row) {
  SelectListRow(ListBoxBookMark, row);
}

void TFormBookMark::UpdateButtons() {
  const bool selected = SelectedRow() >= 0;
  ButtonDelete->setEnabled(selected);
  menuDeleteBookMark->setEnabled(selected);
  ButtonShow->setEnabled(selected);
  menuShowBookMark->setEnabled(selected);
  const bool title = !EditTitle->text().isEmpty();
  ButtonAdd->setEnabled(title);
  menuAddBookmark->setEnabled(title);
}

void TFormBookMark::RebuildMenu() {
  if (QMenu *menu = FormLink()->BookmarkMenu())
    DM->bmMakeMenu(menu, 2, [](QAction *a) { FormLink()->menuBookmarkSelectClick(a); });
}

void TFormBookMark::ButtonAddClick() {
  TQVWaitCursor wait;
  const QString title = EditTitle->text();
  if (title.isEmpty())
    return;
  // Without a current book there is nothing to mark; returning here keeps the title in the edit,
  // unlike the duplicate case below.
  if (AppInf->BookID == -1) {
    FormLink()->SetStatusText(QVMessage(65076), true);
    return;
  }
  const int book = AppInf->BookID;
  const int page = AppInf->PageID;
  // -1 stands for a level not used: page 12 with scrap index 3 marks scrap 3, with index 0 the
  // page itself, and page -1 gives scrap -1 whatever the index.
  const int scrap = page != -1 && AppInf->ScrapIndex > 0 ? AppInf->ScrapIndex : -1;
  if (DM->bmExists(book, page, scrap)) {
    FormLink()->SetStatusText(QVMessage(65075), true);
  } else {
    const int id = DM->bmAddBookMark(book, page, scrap, title);
    // An id below 1 is taken as a failed add: no row appears and the menu is not rebuilt.
    if (id >= 1) {
      auto *item = new QListWidgetItem(title);
      item->setData(Qt::UserRole, id);
      {
        const QSignalBlocker block(ListBoxBookMark);
        ListBoxBookMark->addItem(item);
      }
      SelectRow(ListBoxBookMark->count() - 1);
      RebuildMenu();
    } else {
      SelectRow(-1);
    }
  }
  // Comes after SelectRow, because a change of selection can put the row's title into the edit.
  EditTitle->clear();
  UpdateButtons();
}

void TFormBookMark::ButtonDeleteClick() {
  TQVWaitCursor wait;
  const int row = SelectedRow();
  if (row < 0)
    return;
  DM->bmDelete(ListBoxBookMark->item(row)->data(Qt::UserRole).toInt(), true);
  {
    const QSignalBlocker block(ListBoxBookMark);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBoxBookMark->takeItem(row);
  }
  RebuildMenu();
  // Selects the row that moved up, or else the new last one: after row 4 of rows 0 to 4 goes,
  // min(4, 3) gives 3; after the only row goes, min(0, -1) gives -1, no selection.
  SelectRow(std::min(row, ListBoxBookMark->count() - 1));
  EditTitle->clear();
  UpdateButtons();
}

void TFormBookMark::ButtonShowClick() {
  const int row = SelectedRow();
  if (row >= 0)
    FormLink()->GotoBookmark(ListBoxBookMark->item(row)->data(Qt::UserRole).toInt());
}

void TFormBookMark::ListBoxBookMarkClick() {
  const int row = SelectedRow();
  if (row >= 0)
    EditTitle->setText(ListBoxBookMark->item(row)->text());
  // Needed even after setText: an equal title emits no textChanged, and the delete and show
  // commands depend on the selection, not the title.
  UpdateButtons();
}

bool TFormBookMark::event(QEvent *event) {
  SwitchMainActions(event);
  return QDialog::event(event);
}

bool TFormBookMark::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent *>(event)->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (watched == EditTitle && enter) {
    const QString title = EditTitle->text();
    if (!title.isEmpty()) {
      // Enter beeps for a title already in the list, ignoring case, so Oak and oak are equal. The
      // Add button makes no such test; ButtonAddClick goes by the book, page and scrap in
      // bmExists.
      bool listed = false;
      for (int i = 0; i < ListBoxBookMark->count() && !listed; ++i)
        listed = ListBoxBookMark->item(i)->text().compare(title, Qt::CaseInsensitive) == 0;
      if (listed)
        QApplication::beep();
      else
        ButtonAddClick();
    }
    // Returning true stops the key here, so the dialog does not act on Enter as well, even when
    // the title is empty.
    return true;
  }
  if (watched == ListBoxBookMark && enter) {
    ButtonShowClick();
    return true;
  }
  if (watched == ListBoxBookMark && key == Qt::Key_Delete) {
    if (ButtonDelete->isEnabled())
      ButtonDeleteClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
