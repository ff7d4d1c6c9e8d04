#pragma once

// Report lists sized from the font they are drawn with: a date column as
// wide as a date, name and path columns that show each file name whole and
// take the width the other columns leave.

#include <QList>

class QString;
class QTreeView;

// The width that shows text in a cell of the column whole, and the column's
// caption as well.
int ColumnWidthFor(const QTreeView *view, int column, const QString &text);

// A column of dates as the lists write them, at its widest.
int DateColumnWidth(const QTreeView *view, int column);

// The given columns (of names or paths) share the width the other columns
// leave in the view, in proportion to their widths now, and follow the
// view's size and rows from now on. None gets narrower than its caption or
// than the file name of any of its paths (elided in the middle before the
// name; at most half the screen). Called again, the columns are taken anew.
void FillFreeWidth(QTreeView *view, const QList<int> &columns);
