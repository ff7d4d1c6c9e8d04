#pragma once

// Report lists sized from the font they are drawn with: a date column as
// wide as a date, path columns that keep each file name in sight, name or
// path columns that take the width the other columns leave and give it up
// first when the view is narrow, and short columns (types, dates, sizes)
// that always show their cells whole.

#include <QList>
#include <QStyleOptionViewItem>

class QFontMetrics;
class QModelIndex;
class QString;
class QTreeView;
class QWidget;

// The options the view's cells are drawn with, before a cell's own.
QStyleOptionViewItem ItemViewOption(const QTreeView *view);

// Whether the cell shows less than its whole text: cut, or partly out of
// the view's sight.
bool IsCellCut(const QTreeView *view, const QModelIndex &index);

// A cut cell's text shows whole in a tooltip (a cell's own tooltip stays).
void ShowCutCellsInToolTips(QTreeView *view);

// The width that shows text in a cell of the column whole, and the column's
// caption as well.
int ColumnWidthFor(const QTreeView *view, int column, const QString &text);

// A column of dates as the lists write them, at its widest.
int DateColumnWidth(const QTreeView *view, int column);

// Each of the columns at least as wide as its widest cell as the view draws
// it and its caption with a sort mark, never narrower than it is now, and so
// from now on as rows come and go. Called again, the columns are taken anew.
// A column given a width from elsewhere (the user drags it) keeps that width.
void WidenToContents(QTreeView *view, const QList<int> &columns);

// A path as it shows in width pixels: whole when it fits, else its folder
// cut in the middle before the whole file name, the name itself cut only
// when even that does not fit.
QString FitPath(const QString &path, const QFontMetrics &fm, int width);

// The columns of paths show them by FitPath.
void ShowPathsByName(QTreeView *view, const QList<int> &paths);

// The given columns (of names, or of paths shown by ShowPathsByName) share
// the width the other columns leave in the view, in proportion to their
// widths now, and follow the view's size and rows from now on. With room,
// none gets narrower than its caption or than the text of any of its rows
// (paths whole), up to half the screen; the yielding columns keep just that
// width (or the one they have now, if wider). Short of room, paths give up
// their folders first, then the columns past the last of these go out of
// sight; then these columns give up width by ShortOfRoomWidths, each down to its caption or about
// twelve characters, names cut in the middle: a yielding column with nothing to show gives up its
// width before a name is cut. Called again, the columns are taken anew. A column given a width from
// elsewhere (the user drags it) keeps that width and fills no more. A cut cell shows whole in a
// tooltip.
void FillFreeWidth(QTreeView *view, const QList<int> &columns, const QList<int> &yielding = {});

// A column that fills the free width or yields it, as the fitting sees it
// when the view is short of room: its contents, its names in sight (a
// path's file name behind an ellipsis; the contents for other columns) and
// the least it gives up to.
struct TFitColumn {
  bool yields;
  int content;
  int named;
  int least;
};

// The widths of such columns in room pixels: the yielding columns give up
// their folders first, then the filling ones theirs; then the yielding
// columns give up width down to their least, then the filling ones; at each
// step each column gives up the same part of what it has above the next
// level. With room for the contents, the contents; never below the leasts.
QList<int> ShortOfRoomWidths(const QList<TFitColumn> &columns, int room);

// The width of the view's columns with every fitted column at its contents,
// with the view's frame and a vertical scroll bar, up to the last fitted
// column.
int ContentsWidth(const QTreeView *view);

// The width the window needs for the view in it to show ContentsWidth, at
// least least and no wider than the screen leaves.
int WindowWidthShowing(QWidget *window, QTreeView *view, int least);

// The widest the window may be: the screen's free width less its frame (its
// owner's while it is not shown yet).
int MostWindowWidth(const QWidget *window);

// Whether the column still takes the free width.
bool FillsFreeWidth(const QTreeView *view, int column);

// Whether the column's width is still the fitting's (fills, yields or is
// kept whole), not one given from elsewhere.
bool IsFitted(const QTreeView *view, int column);
