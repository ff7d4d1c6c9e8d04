/*
 * Measures the text of a shown window against the room its widgets give it and reports each misfit
 * as a readable line, so an empty list means that everything fits. The checks work out a needed
 * and an available width in pixels, let Fits turn a shortfall into a message and let Add drop the
 * empty ones. Sizes are read as they stand, so the window has to be laid out first. The earlier
 * cell checks subtract margins from the column width; the last two ask the view's style for the
 * text rectangle and start at the view's root index.
 */
#include "TextFitFixture.h"

#include "QVColumnFit.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

namespace {

// Room beside a cell's text: the view's text margins.
int CellMargins(const QTreeView *view) {
  // The margin and its extra pixel count once on each side: a style margin of 2 gives 2 * (2 + 1)
  // = 6.
  return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

QString CellText(const QTreeView *view, int row, int column) {
  return view->model()->index(row, column).data().toString();
}

// An exact fit passes: 100 in 100 gives the null string that Add skips, 101 in 100 gives "needs
// 101, has 100".
QString Fits(const QString &what, int need, int room) {
  return need > room ? QStringLiteral("%1 needs %2, has %3").arg(what).arg(need).arg(room)
                     : QString();
}

void Add(QStringList &problems, const QString &problem) {
  if (!problem.isEmpty())
    problems << problem;
}

} // namespace

QStringList TitleProblems(const QWidget *window) {
  // Window managers draw the title bold; the icon and three buttons beside
  // it take about 100 pixels.
  QFont font = QApplication::font();
  font.setBold(true);
  QStringList problems;
  // A bold title of 250 pixels needs a window at least 350 wide.
  Add(problems,
      Fits(QStringLiteral("title \"%1\"").arg(window->windowTitle()),
           QFontMetrics(font).horizontalAdvance(window->windowTitle()) + 100, window->width()));
  return problems;
}

QStringList TabProblems(const QTabWidget *tabs) {
  const QTabBar *bar = tabs->tabBar();
  const QFontMetrics fm(bar->font());
  QStringList problems;
  for (int i = 0; i < bar->count(); ++i) {
    if (!bar->isTabVisible(i))
      continue;
    QString text = bar->tabText(i);
    // The ampersand marks the shortcut letter and is not drawn, so it must not count as width.
    text.remove(QLatin1Char('&'));
    // An icon 16 wide adds 20, with the gap to the text.
    const int icon = bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4;
    Add(problems, Fits(QStringLiteral("tab \"%1\"").arg(text), fm.horizontalAdvance(text) + icon,
                       bar->tabRect(i).width()));
    // right() is the last pixel inside the tab: in a bar 300 wide, 299 still fits and 300 is
    // beyond it.
    if (bar->tabRect(i).right() >= bar->width())
      problems << QStringLiteral("tab \"%1\" beyond the bar").arg(text);
  }
  // Qt shows these buttons when the tabs do not fit the bar, so a visible one is a problem even if
  // each tab has room for its text.
  for (const QToolButton *arrow : bar->findChildren<QToolButton *>())
    if (arrow->isVisible())
      problems << QStringLiteral("scroll arrows in the tab bar");
  // Both arrows give the same message; one is enough.
  problems.removeDuplicates();
  return problems;
}

QStringList HeaderProblems(const QTreeView *view) {
  const QHeaderView *header = view->header();
  if (header->isHidden())
    return {};
  const QFontMetrics fm(header->font());
  const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  QStringList problems;
  // Here c is a logical index for the caption and the size alike, so the two match even after
  // columns were moved.
  for (int c = 0; c < header->count(); ++c) {
    const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
    Add(problems, Fits(QStringLiteral("column \"%1\"").arg(caption),
                       fm.horizontalAdvance(caption) + margins, header->sectionSize(c)));
  }
  return problems;
}

// Covers the model's top-level rows and adds no icon or tree indentation to the needed width.
QStringList CellProblems(const QTreeView *view, int column) {
  const QFontMetrics fm(view->font());
  QStringList problems;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const QString text = CellText(view, row, column);
    Add(problems, Fits(QStringLiteral("\"%1\"").arg(text),
                       fm.horizontalAdvance(text) + CellMargins(view), view->columnWidth(column)));
  }
  return problems;
}

// Works out the text each cell would show and accepts a cut only where the file name, or a plain
// name's extension, survives it.
QStringList FileNameProblems(const QTreeView *view, int column) {
  const QFontMetrics fm(view->font());
  const QAbstractItemDelegate *delegate = view->itemDelegateForColumn(column);
  // The delegate is known by its object name; under another name the cells would be judged by the
  // view's plain elision.
  const bool byName = delegate && delegate->objectName() == QLatin1String("PathDelegate");
  QStringList problems;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const QModelIndex index = view->model()->index(row, column);
    const QString path = index.data().toString();
    const QString name = QFileInfo(path).fileName();
    // A view without an icon size of its own draws icons in the style's small size.
    const int icon = view->iconSize().isValid()
                         ? view->iconSize().width()
                         : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    // A column of 200 with margins of 6 and an icon of 16 leaves 200 - 6 - 20 = 174.
    const int room = view->columnWidth(column) - CellMargins(view) -
                     (index.data(Qt::DecorationRole).isNull() ? 0 : icon + 4);
    // What the cell shows: a path by the view's path delegate, any other
    // text cut as the view cuts it.
    const QString shown =
        byName ? FitPath(path, fm, room) : fm.elidedText(path, view->textElideMode(), room);
    // A plain name cut in the middle still shows its extension.
    const QString suffix = QFileInfo(name).suffix();
    const bool keepsExtension =
        name == path && !suffix.isEmpty() && shown.endsWith(QLatin1Char('.') + suffix);
    // "/home/a/report.txt" may show as "…/report.txt", but "…port.txt" is reported because the
    // name itself is cut.
    if (shown != path && !keepsExtension && !shown.endsWith(QLatin1Char('/') + name) &&
        !shown.endsWith(QStringLiteral("…") + name))
      problems << QStringLiteral("\"%1\" shows as \"%2\"").arg(path, shown);
    // A shortened text that passed above must still fit the room.
    Add(problems, Fits(QStringLiteral("\"%1\"").arg(shown), fm.horizontalAdvance(shown), room));
  }
  return problems;
}

// The section position does not depend on horizontal scrolling: a column at 300, 120 wide, needs a
// viewport of 420.
QStringList InSightProblems(const QTreeView *view, const QList<int> &columns) {
  const QHeaderView *header = view->header();
  QStringList problems;
  for (int c : columns) {
    const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
    Add(problems,
        Fits(QStringLiteral("column \"%1\" ends at").arg(caption),
             header->sectionPosition(c) + header->sectionSize(c), view->viewport()->width()));
  }
  return problems;
}

namespace {

// The option the view's style draws the cell with, in the cell's rectangle.
QStyleOptionViewItem CellOption(const QTreeView *view, const QModelIndex &index) {
  QStyleOptionViewItem option = ItemViewOption(view);
  option.text = index.data().toString();
  // The style lays out text and icon by these feature flags; without this one it would leave the
  // text no room.
  option.features |= QStyleOptionViewItem::HasDisplay;
  const QVariant icon = index.data(Qt::DecorationRole);
  if (!icon.isNull()) {
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.icon = icon.value<QIcon>();
  }
  // This rectangle leaves out the tree's indentation, and is empty for a hidden row.
  option.rect = view->visualRect(index);
  return option;
}

// The room the style leaves the cell's text.
int TextRoom(const QTreeView *view, const QModelIndex &index) {
  // The style's text rectangle still includes the margins beside the text, so they come off here:
  // 150 with a margin of 2 leaves 144.
  const QStyleOptionViewItem option = CellOption(view, index);
  const QRect text = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
  return text.width() -
         2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

} // namespace

// Icon, indentation and margins are already out of the room, so the bare text width is compared.
QStringList WholeCellProblems(const QTreeView *view, int column) {
  const QFontMetrics fm(view->font());
  QStringList problems;
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = view->model()->index(row, column, view->rootIndex());
    const QString text = index.data().toString();
    Add(problems, Fits(QStringLiteral("\"%1\"").arg(text), fm.horizontalAdvance(text),
                       TextRoom(view, index)));
  }
  return problems;
}

// Allows a cut name as long as its extension still shows and the room holds about twelve letters.
QStringList NameCutProblems(const QTreeView *view, int column) {
  const QFontMetrics fm(view->font());
  const QAbstractItemDelegate *delegate = view->itemDelegateForColumn(column);
  const bool byName = delegate && delegate->objectName() == QLatin1String("PathDelegate");
  // Twelve average letters, rounded up: an alphabet 183 wide gives (2196 + 25) / 26 = 85.
  const int twelve =
      (12 * fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyz")) + 25) / 26;
  QStringList problems;
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    const QModelIndex index = view->model()->index(row, column, view->rootIndex());
    const QString path = index.data().toString();
    const QString name = QFileInfo(path).fileName();
    const int room = TextRoom(view, index);
    const QString shown =
        byName ? FitPath(path, fm, room) : fm.elidedText(path, view->textElideMode(), room);
    if (shown == path || (byName && shown.endsWith(QLatin1Char('/') + name)))
      continue;
    const QString suffix = QFileInfo(name).suffix();
    if (!suffix.isEmpty() && !shown.endsWith(QLatin1Char('.') + suffix))
      problems << QStringLiteral("\"%1\" shows as \"%2\"").arg(path, shown);
    // Two pixels of slack: with twelve letters at 85, a room of 83 passes and 82 is reported.
    if (room < twelve - 2)
      problems << QStringLiteral("\"%1\" cut to %2 px").arg(path).arg(room);
  }
  return problems;
}
