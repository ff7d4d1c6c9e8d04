#pragma once

// Small pieces the dialogs share: their font and placing, the help key,
// list rows, read-only fields, error reports, file-dialog filters,
// report-list sorting and the path tests of the folder settings.

#include "lib/platform/FontSubstitutes.h"

#include <QString>

#include <functional>

class QComboBox;
class QEvent;
class QFileDialog;
class QObject;
class QLabel;
class QLineEdit;
class QListWidget;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
namespace zy {
class TSelectFolderDialog;
}

// A text of the sources (UTF-8).
inline QString U8(const char *text) {
  return QString::fromUtf8(text);
}

// A control named as designed, at its place.
template <class W> W *Place(W *w, const char *name, int x, int y, int width, int height) {
  w->setObjectName(name);
  w->setGeometry(x, y, width, height);
  return w;
}

// A label at its place; its mnemonic focuses buddy.
QLabel *PlaceLabel(QWidget *parent, const char *name, const char *caption, int x, int y, int width,
                   QWidget *buddy = nullptr);

// The selected row of a list box, -1 for none; and selecting one (-1: none)
// without the list's own signals, so that it counts as no click.
int SelectedListRow(const QListWidget *list);
void SelectListRow(QListWidget *list, int row);

// The folder browser's choice into the edit, which gets the focus with its
// text selected; false when the browser was cancelled.
bool BrowseFolderInto(zy::TSelectFolderDialog *browser, QLineEdit *edit);

// Keys typed into an editable combo box reach the box, which hands them to
// its line edit directly, past that edit's filters; keys sent to the edit
// itself do not pass the box. A filter of typed keys watches both.
void WatchTypedKeys(QComboBox *combo, QObject *filter);
bool IsTypedKeyTarget(const QObject *watched, const QComboBox *combo);

// The file dialog's list of details: names take the free width and give it
// up first; sizes, types and dates show whole, in every folder it enters.
void FitFileDialogColumns(QFileDialog *dialog);

// The search and bookmark windows switch the main window's edit shortcuts
// and update rules off while they are active, on again when they are not.
void SwitchMainActions(const QEvent *event);

// Windows that keep their place: the first show (firstShow 1, then 0) puts
// the window at KeptWindowStart, later shows leave it where it was (a
// minimised one back to normal); always inside the work area.
void PlaceKeptWindow(QWidget *form, int &firstShow, int dx);
// Where such a window first shows: dx right of and 20 below the main
// window's corner; where it stands without a main window.
QPoint KeptWindowStart(const QWidget *form, int dx);
// The form moved to left, top after both were brought inside the work area
// (for its frame size).
void MoveInsideWorkArea(QWidget *form, int &left, int &top);

// Status bar panel 0 emptied (the empty message).
void ClearStatusText();

// The font of the design: family by its stored name, height in pixels.
// Dialogs use "ＭＳ Ｐゴシック" at 12 pixels (drawn through the installed
// Japanese font that substitutes for it).
void SetDialogFont(QWidget *form, const QString &family = QString::fromUtf8(zy::kPGothicName),
                   int pixelHeight = 12);

// F1 in the form (or any of its controls) shows the help topic that
// helpContext answers at that moment, through the main window.
void InstallHelpKey(QWidget *form, std::function<int()> helpContext);

// A read-only edit drawn without a frame on the window's colour, passed over
// by the Tab key.
void SetReadOnlyLook(QLineEdit *edit);
// A list's selection drawn as strongly without the focus as with it.
void KeepSelectionVisible(QWidget *view);

// The window a report raised now is shown over: the open modal dialog, else
// the active window, modeless ones included, else the main window.
QWidget *ActiveReportOwner();

// The application's general error report: the error's message, shown over
// owner (without one, over ActiveReportOwner).
void ShowErrorReport(QWidget *owner, const QString &message);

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
