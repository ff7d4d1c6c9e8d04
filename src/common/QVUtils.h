#pragma once

// Helpers shared by the data module and the windows: the log file, the
// archive test and emptying item lists.

#include <QString>
#include <array>

class QWidget;

// One row of the archiver table: an upper-case extension with its dot and
// whether a backend that reads it is available.
struct TArchiverEntry {
  QString Ext;
  QString DllName;
  bool Available = false;
};
using TArchiverTable = std::array<TArchiverEntry, 9>;

// The table IsArchiveFile consults; application state installs its own when
// it has settled which backends exist. Until then no file is an archive.
void SetArchiverTable(const TArchiverTable &table);
const TArchiverTable &ArchiverTable();

// True when the file name's extension, compared with ASCII letters upper-cased,
// is that of an available row. A name without extension is no archive.
bool IsArchiveFile(const QString &fileName);

// The folder that holds QV.LOG; empty means the platform data folder.
void SetLogFolder(const QString &folder);

// Appends "<yyyy/MM/dd hh:mm:ss> : <message>" and CR LF to QV.LOG (UTF-8),
// opening and closing the file per line. Throws EQVError when the file cannot
// be opened or written.
void WriteLog(const QString &message);

// The integer choice of the main window's focus rules.
inline int IfThen(bool flag, int whenSet, int whenClear) {
  return flag ? whenSet : whenClear;
}

// The path WriteLog writes to.
QString LogFilePath();

// Empties a list of books, pages or scraps (the thumbnail list view, a list or
// tree widget, or a view over a standard item model); other widgets are left
// alone. Item data is
// held by value, so there is nothing else to free.
void ClearNodeList(QWidget *list);
