#pragma once

// Whether the texts of a window have the room to show whole at the font they
// are drawn with: each answers one line per text that would be cut.

#include <QStringList>

class QTabWidget;
class QTreeView;
class QWidget;

// The title beside the window manager's icon and buttons.
QStringList TitleProblems(const QWidget *window);

// Every tab's caption, with no scroll arrows in the bar.
QStringList TabProblems(const QTabWidget *tabs);

// Every column's caption.
QStringList HeaderProblems(const QTreeView *view);

// Every cell of the column (a date, a name).
QStringList CellProblems(const QTreeView *view, int column);

// The file name of every path in the column, behind an ellipsis; a plain
// name whole or at least with its extension.
QStringList FileNameProblems(const QTreeView *view, int column);

// The columns lie inside the view's viewport, none beyond its right edge.
QStringList InSightProblems(const QTreeView *view, const QList<int> &columns);

// Every cell of the column shows whole as the style draws it: its text in
// the room the style leaves beside the icon and margins.
QStringList WholeCellProblems(const QTreeView *view, int column);

// Names and paths of the column, cut only as a narrow window needs: whole,
// a path's file name behind an ellipsis, or a name cut in the middle that
// keeps its extension in a room of about twelve characters or more.
QStringList NameCutProblems(const QTreeView *view, int column);
