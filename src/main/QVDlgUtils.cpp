#include "QVDlgUtils.h"

#include "QVFormLink.h"
#include "QVNodeList.h"
#include "lib/zy/FoldrDlg.h"
#include "lib/zy/ZyUtils.h"
#include "src/common/QVCommon.h"

#include <QDir>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QStringList>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

void SetDialogFont(QWidget *form) {
  QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
  font.setPixelSize(12);
  form->setFont(font);
}

void InstallHelpKey(QWidget *form, std::function<int()> helpContext) {
  auto *key = new QShortcut(QKeySequence(Qt::Key_F1), form);
  key->setObjectName("HelpKey");
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated,
                   [helpContext] { FormLink()->ShowHelpTopic(helpContext()); });
}

QString QtFileFilter(const QString &filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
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
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CompareDateText(const QString &a, const QString &b) {
  double x = 0, y = 0;
  const bool hasX = ParseDateTimeText(a, x);
  const bool hasY = ParseDateTimeText(b, y);
  if (!hasX || !hasY)
    return hasX ? 1 : hasY ? -1 : 0;
  return x < y ? -1 : y < x ? 1 : 0;
}

void SortReportList(QTreeWidget *list, int code,
                    const std::function<int(QTreeWidgetItem *, QTreeWidgetItem *, int)> &compare) {
  const int column = code < 0 ? -code : code;
  QTreeWidgetItem *current = list->currentItem();
  const QList<QTreeWidgetItem *> selected = list->selectedItems();
  std::vector<QTreeWidgetItem *> rows;
  rows.reserve(list->topLevelItemCount());
  while (list->topLevelItemCount() > 0)
    rows.push_back(list->takeTopLevelItem(0));
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
    const int r = compare(a, b, column);
    return code < 0 ? r > 0 : r < 0;
  });
  list->insertTopLevelItems(0, QList<QTreeWidgetItem *>(rows.begin(), rows.end()));
  for (QTreeWidgetItem *item : selected)
    item->setSelected(true);
  if (current)
    list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

namespace {

QString FolderKey(const QString &name) {
  QString clean = QDir::cleanPath(QDir::fromNativeSeparators(name));
  while (clean.size() > 1 && clean.endsWith('/'))
    clean.chop(1);
  return clean;
}

} // namespace

bool SameFolder(const QString &a, const QString &b) {
  return FolderKey(a) == FolderKey(b);
}

QString TrimBlanks(const QString &text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= ' ')
    ++begin;
  while (end > begin && text[end - 1].unicode() <= ' ')
    --end;
  return text.mid(begin, end - begin);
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
  return item && item->isSelected() ? list->row(item) : -1;
}

void SelectListRow(QListWidget *list, int row) {
  const QSignalBlocker block(list);
  if (row < 0) {
    list->setCurrentRow(-1);
    list->clearSelection();
  } else {
    list->setCurrentRow(row);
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

void SwitchMainActions(const QEvent *event) {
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

void PlaceKeptWindow(QWidget *form, int &firstShow, int dx) {
  int left = form->x();
  int top = form->y();
  if (firstShow == 1) {
    QWidget *main = FormLink()->MainWindow();
    left = (main ? main->x() : 0) + dx;
    top = (main ? main->y() : 0) + 20;
    firstShow = 0;
  } else if (form->isMinimized()) {
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  }
  zy::FitToWorkArea(form, left, top, form->height(), form->width());
  form->move(left, top);
}
