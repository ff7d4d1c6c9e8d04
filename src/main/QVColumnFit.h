#pragma once

// Report lists sized from the font they are drawn with: a date column as
// wide as a date, path columns that keep each file name in sight, and name
// or path columns that take the width the other columns leave.

#include <QList>

class QFontMetrics;
class QString;
class QTreeView;

// The width that shows text in a cell of the column whole, and the column's
// caption as well.
int ColumnWidthFor(const QTreeView *view, int column, const QString &text);

// A column of dates as the lists write them, at its widest.
int DateColumnWidth(const QTreeView *view, int column);

// Each of the columns at least as wide as its widest text (up to half the
// screen).
void WidenToContents(QTreeView *view, const QList<int> &columns);

// A path as it shows in width pixels: whole when it fits, else its folder
// cut in the middle before the whole file name, the name itself cut only
// when even that does not fit.
QString FitPath(const QString &path, const QFontMetrics &fm, int width);

// The columns of paths show them by FitPath.
void ShowPathsByName(QTreeView *view, const QList<int> &paths);

// The given columns (of names, or of paths shown by ShowPathsByName) share
// the width the other columns leave in the view, in proportion to their
// widths now, and follow the view's size and rows from now on. None gets
// narrower than its caption or than the text of any of its rows (a path's
// file name behind an ellipsis), up to half the screen. Called again, the
// columns are taken anew. A column given a width from elsewhere (the user
// drags it) keeps that width and fills no more.
void FillFreeWidth(QTreeView *view, const QList<int> &columns);

// Whether the column still takes the free width.
bool FillsFreeWidth(const QTreeView *view, int column);
