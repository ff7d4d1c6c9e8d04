/*
 * Packs the cut or copy record into bytes and back, and caches what the clipboard holds. A change
 * notification merely marks the cache stale; the next HasText or Node call reads the clipboard
 * once, and later calls are answered from the cache until the next change. Bytes that
 * DecodeClipNode rejects count as no node.
 */
#include "QVClipNode.h"

#include "src/common/QVAppInf.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QtEndian>

QByteArray EncodeClipNode(const TClipNodeInfo &record) {
  // Zero-filled, so the padding bytes 1 to 3 and 13 to 15 have a fixed value.
  QByteArray bytes(kClipNodeSize, '\0');
  auto *p = reinterpret_cast<uchar *>(bytes.data());
  p[0] = record.Operation;
  qToLittleEndian<quint32>(record.TreeNode, p + 4);
  qToLittleEndian<qint32>(record.ListIndex, p + 8);
  p[12] = record.NodeInfo.Kind;
  qToLittleEndian<qint32>(record.NodeInfo.BookId, p + 16);
  qToLittleEndian<qint32>(record.NodeInfo.PageId, p + 20);
  qToLittleEndian<qint32>(record.NodeInfo.ScrapId, p + 24);
  return bytes;
}

bool DecodeClipNode(const QByteArray &bytes, TClipNodeInfo &record) {
  if (bytes.size() != kClipNodeSize)
    return false;
  const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
  TClipNodeInfo read;
  read.Operation = p[0];
  read.TreeNode = qFromLittleEndian<quint32>(p + 4);
  read.ListIndex = qFromLittleEndian<qint32>(p + 8);
  read.NodeInfo.Kind = p[12];
  read.NodeInfo.BookId = qFromLittleEndian<qint32>(p + 16);
  read.NodeInfo.PageId = qFromLittleEndian<qint32>(p + 20);
  read.NodeInfo.ScrapId = qFromLittleEndian<qint32>(p + 24);
  // Any program can put bytes under the format. Paste moves what the ids
  // name: a scrap id of -1, for one, would move every scrap of the page.
  if ((read.Operation != kClipCut && read.Operation != kClipCopy) || read.ListIndex < -1 ||
      read.NodeInfo.Kind == cNODE_ROOT || !NodeIdsFit(read.NodeInfo))
    return false;
  record = read;
  return true;
}

TQVClipboardState::TQVClipboardState(QObject *parent) : QObject(parent) {
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { stale_ = true; });
}

TQVClipboardState &TQVClipboardState::Instance() {
  static QPointer<TQVClipboardState> instance;
  // The instance belongs to the application object and is deleted with it; the QPointer then turns
  // null, and a later call makes a new one.
  if (!instance)
    instance = new TQVClipboardState(QCoreApplication::instance());
  return *instance;
}

void TQVClipboardState::Refresh() {
  if (!stale_)
    return;
  // Cleared before reading, so a clipboard without data is not asked again until it is marked
  // stale.
  stale_ = false;
  hasText_ = hasNode_ = false;
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  if (!data)
    return;
  hasText_ = data->hasText();
  const QString format =
      AppInf ? AppInf->ClipboardFormat : QString::fromLatin1(kNodeClipboardFormat);
  if (data->hasFormat(format))
    hasNode_ = DecodeClipNode(data->data(format), node_);
}

bool TQVClipboardState::HasText() {
  Refresh();
  return hasText_;
}

bool TQVClipboardState::Node(TClipNodeInfo &record) {
  Refresh();
  // With hasNode_ false, node_ may still hold an earlier record, so it is not handed out.
  if (hasNode_)
    record = node_;
  return hasNode_;
}
