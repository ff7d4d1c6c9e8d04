/*
 * A modal picker that lists the members of one archive and hands the selected ones to the page
 * form that owns it. The caller sets the archive name, then calls exec, which places and shows the
 * window, fills the list in FormShow and waits for the user. Select passes on a single member,
 * Register any number, and both then close the picker. Every way of closing goes through done,
 * which saves the placement and the last selected row in two globals for the next opening.
 */
#include "QVSelectArcFile.h"

#include "QVColumnFit.h"
#include "QVDBUnit.h"
#include "QVDlgUtils.h"
#include "QVFormLink.h"
#include "QVPageProp.h"
#include "QVStepRunner.h"
#include "QVWaitCursor.h"
#include "lib/archive/ArcBackend.h"
#include "lib/archive/Archives.h"
#include "lib/archive/ZyArcFileListView.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVCommon.h"
#include "src/db/QVScheme.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// These outlive each dialog: done writes them, PlaceForm and FormShow read them. Left and Top both
// at INT_MAX mean that no position is saved yet.
TPickerPlacement PickerPlacement;
TPickerLastArchive PickerLastArchive;

namespace {

// The column of the member's folders.
constexpr int kPathColumn = 5;

// The name that does not fit: the member's, else the archive's.
QString TooLongName(const QString &archive, const QString &member) {
  // Called only after the page has refused a pair of names, so when the member fits its column the
  // archive's name is taken as the one too long.
  return FitsColumn(member, kNameColumnChars) ? archive : member;
}

// Equal but for the case of ASCII letters.
bool SameAsciiNoCase(const QString &a, const QString &b) {
  // Equal lengths keep the index into b within range in the loop below.
  if (a.size() != b.size())
    return false;
  auto upper = [](QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
  };
  for (qsizetype i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i]))
      return false;
  return true;
}

// A cursor shape held from here to the end of the scope, and set again there.
struct TArrowCursor {
  // Qt stacks override cursors, so each one set needs its own restore; the destructor gives it
  // also when an exception leaves the scope.
  TArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~TArrowCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TFormSelectArcFile::TFormSelectArcFile(TFormPageProperty *owner) : QDialog(owner), page_(owner) {
  setObjectName(QStringLiteral("FormSelectArcFile"));
  setWindowTitle(U8("アーカイブファイルからの選択"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  SetDialogFont(this);
  InstallHelpKey(this, [] { return kHelpContext; });

  PanelTop = new QWidget(this);
  PanelTop->setObjectName(QStringLiteral("PanelTop"));
  PanelTop->setFixedHeight(97);
  LabelSelectArcFileNameLabel = new QLabel(U8("選択アーカイブ ファイル ："), PanelTop);
  LabelSelectArcFileNameLabel->setObjectName(QStringLiteral("LabelSelectArcFileNameLabel"));
  EditArcFileName = new QLineEdit(PanelTop);
  EditArcFileName->setObjectName(QStringLiteral("EditArcFileName"));
  SetReadOnlyLook(EditArcFileName);
  // Keeps the field out of the Tab order, so the keyboard stays with the list and the buttons.
  EditArcFileName->setFocusPolicy(Qt::NoFocus);
  auto button = [this](const char *name, const char *caption) {
    auto *b = new QPushButton(U8(caption), PanelTop);
    b->setObjectName(QString::fromLatin1(name));
    // A push button in a QDialog is otherwise an auto-default one, which Enter may press. Here
    // Enter in the list is left to eventFilter.
    b->setAutoDefault(false);
    return b;
  };
  ButtonSelect = button("ButtonSelect", "選  択(&S)");
  ButtonRegist = button("ButtonRegist", "登  録(&R)");
  ButtonClose = button("ButtonClose", "閉じる(&C)");

  auto *left = new QVBoxLayout;
  left->addWidget(LabelSelectArcFileNameLabel);
  left->addWidget(EditArcFileName);
  left->addStretch(1);
  auto *right = new QVBoxLayout;
  right->addWidget(ButtonSelect);
  right->addWidget(ButtonRegist);
  right->addStretch(1);
  right->addWidget(ButtonClose);
  auto *top = new QHBoxLayout(PanelTop);
  top->setContentsMargins(0, 0, 0, 0);
  top->addLayout(left, 1);
  top->addLayout(right);

  ZyArcFileListView = new zyarc::TZyArcFileListView(this);
  ZyArcFileListView->setObjectName(QStringLiteral("ZyArcFileListView"));
  ZyArcFileListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ZyArcFileListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ZyArcFileListView->setContextMenuPolicy(Qt::CustomContextMenu);
  KeepSelectionVisible(ZyArcFileListView);
  ZyArcFileListView->installEventFilter(this);
  // Without DM the list is simply given no icon source.
  if (DM)
    ZyArcFileListView->SetAssocIcon(DM->AssocIcon);
  zy::SetExplorerTheme(ZyArcFileListView);
  // The member's name and folders take the free width and give it up
  // first; sizes, date and ratio show whole.
  ShowPathsByName(ZyArcFileListView, {kPathColumn});
  FillFreeWidth(ZyArcFileListView, {0}, {kPathColumn});
  WidenToContents(ZyArcFileListView, {1, 2, 3, 4});

  PopupMenuSelectArcFile = new QMenu(this);
  PopupMenuSelectArcFile->setObjectName(QStringLiteral("PopupMenuSelectArcFile"));
  menuSelect = PopupMenuSelectArcFile->addAction(U8("選択(&S)"));
  menuSelect->setObjectName(QStringLiteral("menuSelect"));
  menuRegist = PopupMenuSelectArcFile->addAction(U8("登録(&R)"));
  menuRegist->setObjectName(QStringLiteral("menuRegist"));
  PopupMenuSelectArcFile->addSeparator();
  menuSelectAll = PopupMenuSelectArcFile->addAction(U8("すべて選択(&A)"));
  menuSelectAll->setObjectName(QStringLiteral("menuSelectAll"));
  menuSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  menuSelectAll->setShortcutContext(Qt::WindowShortcut);
  addAction(menuSelectAll); // the shortcut works with the menu closed
  menuDeselectAll = PopupMenuSelectArcFile->addAction(U8("すべて選択解除(&D)"));
  menuDeselectAll->setObjectName(QStringLiteral("menuDeselectAll"));

  LabelListMessage = new QLabel(this);
  LabelListMessage->setObjectName(QStringLiteral("LabelListMessage"));
  LabelListMessage->setWordWrap(true);
  LabelListMessage->setTextFormat(Qt::PlainText);
  LabelListMessage->hide();

  auto *all = new QVBoxLayout(this);
  all->addWidget(PanelTop);
  all->addWidget(LabelListMessage);
  all->addWidget(ZyArcFileListView, 1);

  connect(ButtonSelect, &QPushButton::clicked, this, &TFormSelectArcFile::ButtonSelectClick);
  connect(menuSelect, &QAction::triggered, this, &TFormSelectArcFile::ButtonSelectClick);
  connect(ButtonRegist, &QPushButton::clicked, this, &TFormSelectArcFile::ButtonRegistClick);
  connect(menuRegist, &QAction::triggered, this, &TFormSelectArcFile::ButtonRegistClick);
  // A double click registers the member, like Enter in the list; it does not act as Select.
  connect(ZyArcFileListView, &QAbstractItemView::doubleClicked, this,
          &TFormSelectArcFile::ButtonRegistClick);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(menuSelectAll, &QAction::triggered, this, &TFormSelectArcFile::menuSelectAllClick);
  connect(menuDeselectAll, &QAction::triggered, this, &TFormSelectArcFile::menuDeselectAllClick);
  // Whatever changes the selection (mouse, keys, code) brings the buttons in step.
  connect(ZyArcFileListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFormSelectArcFile::UpdateButtons);
  // The items are brought in step before the menu opens. popup returns at once, and the choice
  // arrives later through the triggered signals.
  connect(ZyArcFileListView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    UpdateButtons();
    PopupMenuSelectArcFile->popup(ZyArcFileListView->viewport()->mapToGlobal(pos));
  });

  resize(366, 342);
  // Nothing is selected yet, so this starts with both actions disabled.
  UpdateButtons();
}

void TFormSelectArcFile::SetArcFileName(const QString &name) {
  EditArcFileName->setText(name);
  EditArcFileName->selectAll();
}

// The edit field is the only store of the archive name. done empties it, so the name has to be set
// again before each exec.
QString TFormSelectArcFile::GetArcFileName() const {
  return EditArcFileName->text();
}

// Takes the place of QDialog::exec so that the window is already on screen while the archive is
// being listed. The modality is set by hand because show alone would leave the other windows open
// to input.
int TFormSelectArcFile::exec() {
  setWindowModality(Qt::ApplicationModal);
  setMinimumSize(kMinWidth, kMinHeight);
  PlaceForm();
  show();
  // Placed again with the frame the window now has.
  const QRect frame = frameGeometry();
  int left = frame.x();
  int top = frame.y();
  // The height comes before the width in this call, and left and top come back adjusted.
  zy::FitToWorkArea(this, left, top, frame.height(), frame.width());
  move(left, top);
  // Reset before FormShow, whose event processing can already deliver a click on Close. done then
  // sets the flag, and the return below gives that result; entering QDialog::exec instead would
  // show the dismissed window again.
  closed_ = false;
  try {
    FormShow();
  } catch (...) {
    // The caller gets the exception with no picker left on the screen.
    hide();
    throw;
  }
  // Events run while the archive was listed: the picker may be closed already.
  return closed_ ? result() : QDialog::exec();
}

void TFormSelectArcFile::PlaceForm() {
  TPickerPlacement &p = PickerPlacement;
  if (p.Left == INT_MAX && p.Top == INT_MAX) {
    zy::CenterFormOnForm(FormLink()->MainWindow(), this);
    return;
  }
  // A saved size counts only when above the minimum, each side for itself; otherwise the present
  // width or height stays.
  resize(p.Width > kMinWidth ? p.Width : width(), p.Height > kMinHeight ? p.Height : height());
  int left = p.Left;
  int top = p.Top;
  const QSize frame = frameGeometry().size();
  zy::FitToWorkArea(this, left, top, frame.height(), frame.width());
  // The corrected position is written back, so the globals no longer hold a place outside the work
  // area.
  p.Left = left;
  p.Top = top;
  move(left, top);
  // A width of 0 marks a column the user did not size; it is left to the automatic fitting.
  for (int c = 0; c < int(p.ColumnWidths.size()); ++c)
    if (p.ColumnWidths[size_t(c)] > 0)
      ZyArcFileListView->setColumnWidth(c, p.ColumnWidths[size_t(c)]);
}

void TFormSelectArcFile::FormShow() {
  TQVWaitCursor wait;
  // Lets the new window paint before the listing, which may hold up the event loop. The wait
  // cursor stays until FormShow ends.
  QCoreApplication::processEvents();
  const QString archive = GetArcFileName();
  ZyArcFileListView->SetFileName(archive);
  QCoreApplication::processEvents();
  // Without a saved width: sized for the members it shows.
  const TPickerPlacement &p = PickerPlacement;
  // True when no usable width was saved or no position was. The window is then widened for its
  // contents, and since that changes its extent it must be centred or fitted to the screen once
  // more.
  if (p.Width <= kMinWidth || (p.Left == INT_MAX && p.Top == INT_MAX)) {
    resize(WindowWidthShowing(this, ZyArcFileListView, width()), height());
    if (p.Left == INT_MAX && p.Top == INT_MAX)
      zy::CenterFormOnForm(FormLink()->MainWindow(), this);
    else {
      int left = x(), top = y();
      zy::FitToWorkArea(this, left, top, frameGeometry().height(), frameGeometry().width());
      move(left, top);
    }
  }
  // The row is remembered by position, not by member name. The count guards against an archive
  // that has shrunk: a saved row 7 needs at least 8 rows. An index of -1 means nothing is
  // remembered.
  const int last = PickerLastArchive.Index;
  if (last != -1 && SameAsciiNoCase(PickerLastArchive.Archive, archive) &&
      ZyArcFileListView->RowCount() > last) {
    const QModelIndex index = ZyArcFileListView->model()->index(last, 0);
    ZyArcFileListView->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ZyArcFileListView->scrollTo(index, QAbstractItemView::EnsureVisible);
  }
  ExplainList();
  UpdateButtons();
  ZyArcFileListView->setFocus();
  listed_ = true;
}

void TFormSelectArcFile::ExplainList() {
  const QString archive = GetArcFileName();
  // Three outcomes: a full listing with rows hides the label, a full listing without rows shows
  // message 65137, and a listing that stopped early shows 65136 whatever the row count. With no
  // archive name there is nothing to explain.
  const bool whole = ZyArcFileListView->LastResult() == zyarc::kArcEndOfList;
  if ((whole && ZyArcFileListView->RowCount() > 0) || archive.isEmpty()) {
    LabelListMessage->hide();
    return;
  }
  // A listing cut short by an error says the archive is damaged, also
  // under the rows it gave: they may not be all, nor sound.
  const QString message = QVMessage(whole ? 65137 : 65136, {QFileInfo(archive).fileName()});
  LabelListMessage->setText(message);
  LabelListMessage->show();
  FormLink()->SetStatusText(message, true);
}

QList<int> TFormSelectArcFile::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex &index : ZyArcFileListView->selectionModel()->selectedRows())
    rows << index.row();
  // The selection model promises no order. Sorting makes first the topmost row, makes last the one
  // done remembers, and lets Register add members in list order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Select needs exactly one row, Register at least one: with three rows selected only Register is
// enabled. The menu items copy the state of the buttons.
void TFormSelectArcFile::UpdateButtons() {
  const qsizetype selected = SelectedRows().size();
  ButtonSelect->setEnabled(selected == 1);
  ButtonRegist->setEnabled(selected >= 1);
  menuSelect->setEnabled(ButtonSelect->isEnabled());
  menuRegist->setEnabled(ButtonRegist->isEnabled());
}

void TFormSelectArcFile::ButtonSelectClick() {
  const QList<int> rows = SelectedRows();
  if (!rows.isEmpty()) {
    TQVWaitCursor wait;
    const int row = rows.first();
    try {
      const QString path = ZyArcFileListView->CellText(row, 5);
      const QString name = ZyArcFileListView->CellText(row, 0);
      // The last argument is false here and true in Register, where members are added one after
      // another. Path and name are joined for the report just as the cells give them, with no
      // separator put between.
      if (!page_->SetScrapFromArchive(GetArcFileName(), path, name, false))
        page_->ReportTooLong({TooLongName(GetArcFileName(), path + name)});
    } catch (...) {
      ShowErrorReport(this, CurrentErrorText());
    }
  }
  // Reached also after an error or a name too long, so the picker closes as accepted in each case;
  // the result does not tell whether a scrap was set.
  accept();
}

void TFormSelectArcFile::ButtonRegistClick() {
  const QList<int> rows = SelectedRows();
  // Enter and double click come here without passing the button, so its disabled state does not
  // protect against an empty selection.
  if (rows.isEmpty())
    return;
  TArrowCursor arrow;
  // The picker is hidden first, and the events let the windows behind it repaint. User input is
  // held back so that no click or key can act before the members are registered.
  hide();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  page_->EnableEditEvents(false);
  try {
    Register();
  } catch (...) {
    // Catching here makes sure the page's edit events are switched on again below. The report
    // belongs to the page, since the picker is already hidden.
    ShowErrorReport(page_, CurrentErrorText());
  }
  page_->EnableEditEvents(true);
  accept();
}

// Refused members are collected and reported once, after the loop. An exception ends the loop at
// that row: earlier members stay handed over, later ones are not tried, and neither the report nor
// the title suggestion follows.
void TFormSelectArcFile::Register() {
  const QString archive = GetArcFileName();
  QStringList tooLong;
  for (int row : SelectedRows()) {
    const QString path = ZyArcFileListView->CellText(row, 5);
    const QString name = ZyArcFileListView->CellText(row, 0);
    if (!page_->SetScrapFromArchive(archive, path, name, true))
      tooLong << TooLongName(archive, path + name);
  }
  // The members that fit are added all the same.
  page_->ReportTooLong(tooLong);
  page_->AdoptTitleSuggestion();
}

void TFormSelectArcFile::menuSelectAllClick() {
  ZyArcFileListView->selectAll();
  UpdateButtons();
}

// Closing the picker with nothing selected also makes done forget the remembered archive and row.
void TFormSelectArcFile::menuDeselectAllClick() {
  ZyArcFileListView->clearSelection();
  UpdateButtons();
}

bool TFormSelectArcFile::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ZyArcFileListView && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ButtonRegistClick();
      // The key is consumed even when no row is selected, so neither the list nor the dialog acts
      // on it.
      return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down)
      UpdateButtons();
  }
  return QDialog::eventFilter(watched, event);
}

void TFormSelectArcFile::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  // Set anew so that the name shows from its start at the new width.
  const QString name = EditArcFileName->text();
  EditArcFileName->clear();
  SetArcFileName(name);
}

// Accept, reject and the window's close button all end here. The selection and the archive name
// must be read before the field is emptied.
void TFormSelectArcFile::done(int result) {
  TPickerPlacement &p = PickerPlacement;
  // x and y include the window frame while width and height do not, which matches the move and
  // resize calls in PlaceForm.
  p.Left = x();
  p.Top = y();
  p.Width = width();
  p.Height = height();
  // A column the user did not size is fitted anew next time.
  for (int c = 0; c < int(p.ColumnWidths.size()); ++c)
    p.ColumnWidths[size_t(c)] =
        IsFitted(ZyArcFileListView, c) ? 0 : ZyArcFileListView->columnWidth(c);
  const QList<int> rows = SelectedRows();
  if (rows.isEmpty()) {
    PickerLastArchive = TPickerLastArchive();
  } else {
    PickerLastArchive.Archive = GetArcFileName();
    // Of several rows the lowest in the list is kept: with 2, 5 and 9 selected, row 9 is shown
    // next time.
    PickerLastArchive.Index = rows.last();
  }
  EditArcFileName->clear();
  // Tells exec that the picker was closed, in case this happens before QDialog::exec has started
  // its loop.
  closed_ = true;
  QDialog::done(result);
}
