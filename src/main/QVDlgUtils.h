#pragma once

// Small pieces the dialogs share: their font, the help key, file-dialog
// filters, report-list sorting and the path tests of the
// folder settings.

#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Dialogs use "ＭＳ Ｐゴシック" at a height of 12 pixels (drawn through the
// installed Japanese font that substitutes for it).
void SetDialogFont(QWidget *form);

// F1 in the form (or any of its controls) shows the help topic that
// helpContext answers at that moment, through the main window.
void InstallHelpKey(QWidget *form, std::function<int()> helpContext);

// A filter written "description|pattern;pattern|description|pattern" as a
// file dialog's filter ("description (pattern pattern);;..."). "*.*" stands
// for every file, also one without extension.
QString QtFileFilter(const QString &filter);

// Report lists: texts by the user's locale, -1, 0 or 1.
int CompareLocaleText(const QString &a, const QString &b);
// Dates as the lists show them, compared as dates; a text that is no date
// sorts before every date.
int CompareDateText(const QString &a, const QString &b);
// Sorts a report list's rows with a signed column code: the absolute value
// picks the column through compare(a, b, code), a negative code sorts
// descending. The rows' order is all that changes.
void SortReportList(QTreeWidget *list, int code,
                    const std::function<int(QTreeWidgetItem *, QTreeWidgetItem *, int)> &compare);

// Folder settings: two folder names that stand for the same folder (trailing
// separators and "." steps ignored; letter case counts, as in the file
// system).
bool SameFolder(const QString &a, const QString &b);
// Text with blanks and control characters removed at both ends.
QString TrimBlanks(const QString &text);
