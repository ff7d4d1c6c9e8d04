#include "QVClipNode.h"

#include "src/common/QVAppInf.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QtEndian>

QByteArray EncodeClipNode(const TClipNodeInfo &record) {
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
  record.Operation = p[0];
  record.TreeNode = qFromLittleEndian<quint32>(p + 4);
  record.ListIndex = qFromLittleEndian<qint32>(p + 8);
  record.NodeInfo.Kind = p[12];
  record.NodeInfo.BookId = qFromLittleEndian<qint32>(p + 16);
  record.NodeInfo.PageId = qFromLittleEndian<qint32>(p + 20);
  record.NodeInfo.ScrapId = qFromLittleEndian<qint32>(p + 24);
  return true;
}

TQVClipboardState::TQVClipboardState(QObject *parent) : QObject(parent) {
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { stale_ = true; });
}

TQVClipboardState &TQVClipboardState::Instance() {
  static QPointer<TQVClipboardState> instance;
  if (!instance)
    instance = new TQVClipboardState(QCoreApplication::instance());
  return *instance;
}

void TQVClipboardState::Refresh() {
  if (!stale_)
    return;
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
  if (hasNode_)
    record = node_;
  return hasNode_;
}
