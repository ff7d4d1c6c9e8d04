/*
 * Offers helpers for telling archives by their extension, appending to a log file and emptying
 * list widgets of several kinds. The archiver table and the log folder are function-local statics
 * shared by all callers, so SetArchiverTable must run before IsArchiveFile can find anything, and
 * SetLogFolder before a WriteLog that should use a chosen folder.
 */
#include "QVUtils.h"

#include "QVCommon.h"
#include "lib/platform/UserFolders.h"
#include "lib/viewers/ImageListView.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTreeWidget>

namespace {

TArchiverTable &table() {
  static TArchiverTable t;
  return t;
}

QString &logFolder() {
  static QString folder;
  return folder;
}

QString upperAscii(QString s) {
  for (QChar &c : s)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
      c = QChar(c.unicode() - 0x20);
  return s;
}

// The extension with its dot, as the last "." after the last "/" starts it.
QString extensionOf(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  // The dot in dir.x/file belongs to the folder, so no extension results.
  if (dot < 0 || dot < fileName.lastIndexOf(QLatin1Char('/')))
    return {};
  return fileName.mid(dot);
}

} // namespace

void SetArchiverTable(const TArchiverTable &t) {
  table() = t;
}

const TArchiverTable &ArchiverTable() {
  return table();
}

bool IsArchiveFile(const QString &fileName) {
  // Ext in the table must be upper case with its dot: a.tar.gz is looked up as .GZ.
  const QString ext = upperAscii(extensionOf(fileName));
  if (ext.isEmpty())
    return false;
  for (const TArchiverEntry &row : table())
    if (row.Available && row.Ext == ext)
      return true;
  return false;
}

void SetLogFolder(const QString &folder) {
  logFolder() = folder;
}

QString LogFilePath() {
  QString dir = logFolder().isEmpty() ? zy::DataFolder() : logFolder();
  if (!dir.endsWith(QLatin1Char('/')))
    dir += QLatin1Char('/');
  return dir + QStringLiteral("QV.LOG");
}

void WriteLog(const QString &message) {
  const QString line =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) +
      QStringLiteral(" : ") + message + QStringLiteral("\r\n");
  QFile file(LogFilePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    throw EQVError(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
  const QByteArray bytes = line.toUtf8();
  const bool written = file.write(bytes) == bytes.size();
  file.close();
  // close() flushes buffered data, so a full disk may show up only now, after write() has reported
  // success.
  if (!written || file.error() != QFileDevice::NoError)
    throw EQVError(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
}

void ClearNodeList(QWidget *list) {
  // QListWidget and QTreeWidget are item views too and so are tried before the general case; null
  // or another widget is left alone.
  if (auto *ilv = qobject_cast<zy::TImageListView *>(list)) {
    ilv->BeginUpdate();
    ilv->Clear();
    ilv->EndUpdate();
  } else if (auto *lw = qobject_cast<QListWidget *>(list)) {
    lw->clear();
  } else if (auto *tw = qobject_cast<QTreeWidget *>(list)) {
    tw->clear();
  } else if (auto *view = qobject_cast<QAbstractItemView *>(list)) {
    // removeRows keeps the column headers, which clear() would drop.
    if (auto *model = qobject_cast<QStandardItemModel *>(view->model()))
      model->removeRows(0, model->rowCount());
  }
}
