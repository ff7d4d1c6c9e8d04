/*
 * Holds the stateless helpers that dialogs and kept windows call for fonts, placing, list rows,
 * typed keys, sorting and error reports. Whatever concerns the main window goes through
 * FormLink(), which is asked at the moment of use. Placing runs in a chain: PlaceKeptWindow
 * chooses a start point, KeptWindowStart supplies it for the first show, and MoveInsideWorkArea
 * corrects and applies it. The first-show flag belongs to the caller.
 */
#include "QVDlgUtils.h"

#include "QVColumnFit.h"
#include "QVFormLink.h"
#include "QVNodeList.h"
#include "lib/zy/FoldrDlg.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVCommon.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPoint>
#include <QShortcut>
#include <QStringList>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

void SetDialogFont(QWidget *form, const QString &family, int pixelHeight) {
  QFont font(family);
  font.setPixelSize(pixelHeight);
  form->setFont(font);
}

void InstallHelpKey(QWidget *form, std::function<int()> helpContext) {
  auto *key = new QShortcut(QKeySequence(Qt::Key_F1), form);
  key->setObjectName("HelpKey");
  key->setContext(Qt::WindowShortcut);
  // helpContext is called at each key press, so a form whose topic changes gets the current one.
  QObject::connect(key, &QShortcut::activated, form,
                   [helpContext] { FormLink()->ShowHelpTopic(helpContext()); });
}

void SetReadOnlyLook(QLineEdit *edit) {
  edit->setReadOnly(true);
  edit->setFrame(false);
  edit->setFocusPolicy(Qt::ClickFocus);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  edit->setPalette(pal);
}

void KeepSelectionVisible(QWidget *view) {
  QPalette pal = view->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
    pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
  view->setPalette(pal);
}

QWidget *ActiveReportOwner() {
  // A modal dialog blocks the other windows, so it is asked for first.
  if (QWidget *modal = QApplication::activeModalWidget())
    return modal;
  // A modeless window (the search window, the bookmarks) counts too: a box
  // over the main window would open beneath it.
  if (QWidget *active = QApplication::activeWindow())
    return active;
  return FormLink()->MainWindow();
}

void ShowErrorReport(QWidget *owner, const QString &message) {
  if (QWidget *form = owner ? owner : ActiveReportOwner())
    zy::FormMessageDlg(form, message, zy::mtError, 0, zy::mbOK);
  else
    zy::TaskDialogMessage(nullptr, zy::ApplicationTitle(), message, 0, zy::mbOK, zy::mtError);
}

QString QtFileFilter(const QString &filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // Parts are read in pairs, and a last description without a pattern is dropped.
  // "Images|*.png;*.jpg|All|*.*" gives "Images (*.png *.jpg);;All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString &p : parts[i + 1].split(';', Qt::SkipEmptyParts))
      patterns << (p.trimmed() == "*.*" ? QStringLiteral("*") : p.trimmed());
    // The description keeps its own pattern text; the dialog takes the last
    // parenthesis as the patterns.
    out << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
  }
  return out.join(";;");
}

int CompareLocaleText(const QString &a, const QString &b) {
  const int r = QString::localeAwareCompare(a, b);
  // localeAwareCompare promises only a sign, so the result is reduced to -1, 0 or 1.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CompareDateText(const QString &a, const QString &b) {
  double x = 0, y = 0;
  const bool hasX = ParseDateTimeText(a, x);
  const bool hasY = ParseDateTimeText(b, y);
  // Two texts that are no dates compare equal; if only a is a date the result is 1, which puts b
  // first.
  if (!hasX || !hasY)
    return hasX ? 1 : hasY ? -1 : 0;
  return x < y ? -1 : y < x ? 1 : 0;
}

void SortReportList(QTreeWidget *list, int code,
                    const std::function<int(QTreeWidgetItem *, QTreeWidgetItem *, int)> &compare) {
  const int column = code < 0 ? -code : code;
  // Current row and selection are noted before the rows are taken out, because a removed item
  // loses both.
  QTreeWidgetItem *current = list->currentItem();
  const QList<QTreeWidgetItem *> selected = list->selectedItems();
  std::vector<QTreeWidgetItem *> rows;
  rows.reserve(list->topLevelItemCount());
  while (list->topLevelItemCount() > 0)
    rows.push_back(list->takeTopLevelItem(0));
  // Rows that compare equal keep their earlier order in both directions, since descending tests r
  // > 0 instead of reversing the result. Code -3 calls compare with 3 and puts the greater row
  // first.
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
    const int r = compare(a, b, column);
    return code < 0 ? r > 0 : r < 0;
  });
  list->insertTopLevelItems(0, QList<QTreeWidgetItem *>(rows.begin(), rows.end()));
  for (QTreeWidgetItem *item : selected)
    item->setSelected(true);
  // NoUpdate moves only the current item; the default would replace the selection just restored.
  if (current)
    list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

namespace {

QString FolderKey(const QString &name) {
  // Works on the text alone, without asking the file system, so links are not resolved.
  // "/data/books/./" and "/data/books" both give "/data/books"; the length test below keeps the
  // root "/" from becoming empty.
  QString clean = QDir::cleanPath(QDir::fromNativeSeparators(name));
  while (clean.size() > 1 && clean.endsWith('/'))
    clean.chop(1);
  return clean;
}

} // namespace

bool SameFolder(const QString &a, const QString &b) {
  return FolderKey(a) == FolderKey(b);
}

QLabel *PlaceLabel(QWidget *parent, const char *name, const char *caption, int x, int y, int width,
                   QWidget *buddy) {
  auto *label = Place(new QLabel(U8(caption), parent), name, x, y, width, 20);
  if (buddy)
    label->setBuddy(buddy);
  return label;
}

int SelectedListRow(const QListWidget *list) {
  QListWidgetItem *item = list->currentItem();
  // The current item can be unselected, for example after clearSelection, so being current is not
  // enough.
  return item && item->isSelected() ? list->row(item) : -1;
}

void SelectListRow(QListWidget *list, int row) {
  const QSignalBlocker block(list);
  if (row < 0) {
    // Both are reset: no row stays current, and no selection is left behind.
    list->setCurrentRow(-1);
    list->clearSelection();
  } else {
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  }
  list->viewport()->update();
}

bool BrowseFolderInto(zy::TSelectFolderDialog *browser, QLineEdit *edit) {
  if (!browser->Execute())
    return false;
  edit->setText(browser->GetFolder());
  edit->setFocus();
  edit->selectAll();
  return true;
}

void WatchTypedKeys(QComboBox *combo, QObject *filter) {
  combo->installEventFilter(filter);
  // A combo box that is not editable has no line edit, and then the box alone is watched.
  if (QLineEdit *edit = combo->lineEdit())
    edit->installEventFilter(filter);
}

bool IsTypedKeyTarget(const QObject *watched, const QComboBox *combo) {
  return watched == combo || (combo->lineEdit() && watched == combo->lineEdit());
}

void SwitchMainActions(const QEvent *event) {
  // Other event types fall through, so a window may pass on every event it gets. Deactivation
  // undoes the two switches in reverse order.
  if (event->type() == QEvent::WindowActivate) {
    FormLink()->SetEditShortCuts(false);
    FormLink()->SetUpdateHandlers(false);
  } else if (event->type() == QEvent::WindowDeactivate) {
    FormLink()->SetUpdateHandlers(true);
    FormLink()->SetEditShortCuts(true);
  }
}

void ClearStatusText() {
  FormLink()->SetStatusText(QVMessage(65118), false);
}

QPoint KeptWindowStart(const QWidget *form, int dx) {
  if (const QWidget *main = FormLink()->MainWindow())
    return main->pos() + QPoint(dx, 20);
  return form->pos();
}

void MoveInsideWorkArea(QWidget *form, int &left, int &top) {
  // The frame size counts title bar and borders, so these fit on the screen too. The call takes
  // height before width, and left and top come back changed to the caller.
  const QSize frame = form->frameGeometry().size();
  zy::FitToWorkArea(form, left, top, frame.height(), frame.width());
  form->move(left, top);
}

void PlaceKeptWindow(QWidget *form, int &firstShow, int dx) {
  QPoint at = form->pos();
  // With the main window at (100, 50) and dx 80, the first show starts at (180, 70). Clearing the
  // flag makes later shows start from the form's own position.
  if (firstShow == 1) {
    at = KeptWindowStart(form, dx);
    firstShow = 0;
  } else if (form->isMinimized()) {
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  }
  int left = at.x();
  int top = at.y();
  // Runs on later shows too, so a window whose old place no longer fits, say after a change of
  // screen size, comes back into view.
  MoveInsideWorkArea(form, left, top);
}

void FitFileDialogColumns(QFileDialog *dialog) {
  QTreeView *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
  if (!view)
    return; // the desktop's own dialog
  // The name takes the free width; the type (long in some languages) shows
  // whole while there is room and gives up width before a name is cut; size
  // and date show whole.
  const auto fit = [view] {
    // The columns are those of Qt's file system model: 0 name, 1 size, 2 type, 3 date.
    FillFreeWidth(view, {0}, {2});
    WidenToContents(view, {1, 3});
  };
  fit();
  // Another folder has other contents, so the widths are worked out again on entering it. With
  // view as context the connection ends when the view goes.
  QObject::connect(dialog, &QFileDialog::directoryEntered, view, fit);
}
