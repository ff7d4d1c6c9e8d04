// The item record as paste reads it from the clipboard: any bytes another
// program puts there under the node format.
#include "src/main/QVClipNode.h"

#include "FuzzSupport.h"
#include "src/common/QVAppInf.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdint>

namespace {

// Paste acts on a cut or a copy of one book, page or scrap, named by ids the
// database gives out.
bool NamesAnItem(const TClipNodeInfo &r) {
  return (r.Operation == kClipCut || r.Operation == kClipCopy) && r.ListIndex >= -1 &&
         r.NodeInfo.Kind != cNODE_ROOT && NodeIdsFit(r.NodeInfo);
}

bool SameButPadding(const QByteArray &a, const QByteArray &b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const bool padding = (i >= 1 && i < 4) || (i >= 13 && i < 16);
    if (!padding && a[i] != b[i])
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zyfuzz::initQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  TClipNodeInfo record;
  const bool decoded = DecodeClipNode(bytes, record);
  if (!decoded && !(record == TClipNodeInfo()))
    __builtin_trap(); // a refused record leaves the caller's alone
  if (decoded && (bytes.size() != kClipNodeSize || !NamesAnItem(record) ||
                  !SameButPadding(EncodeClipNode(record), bytes)))
    __builtin_trap();

  // The same bytes through the clipboard, as the update rules and paste read
  // them.
  auto *mime = new QMimeData;
  mime->setData(QString::fromLatin1(kNodeClipboardFormat), bytes);
  QGuiApplication::clipboard()->setMimeData(mime);
  TQVClipboardState::Instance().MarkStale();
  TClipNodeInfo fromClipboard;
  if (TQVClipboardState::Instance().Node(fromClipboard) != decoded ||
      (decoded && !(fromClipboard == record)))
    __builtin_trap();
  return 0;
}
