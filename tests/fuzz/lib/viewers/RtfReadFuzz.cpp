// The rich-text reader over the bytes of a file, into a text document that is
// then laid out as the viewer lays it out, and for the text alone, which must
// be the document's plain text.
//
// Input: the file.
#include "FuzzSupport.h"
#include "lib/viewers/RtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QByteArrayView>
#include <QTextDocument>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zyfuzz::initQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QTextDocument doc;
  const zy::RtfLimits limits;
  const zy::RtfReadInfo info =
      zy::ReadRtf(QByteArrayView(data, static_cast<qsizetype>(size)), &doc, limits);
  if (info.characters < 0 || info.characters > limits.maxChars)
    __builtin_trap();
  if (info.pictures < 0 || info.pictures > limits.maxPictures)
    __builtin_trap();
  // Every character taken is in the document (it adds one paragraph end).
  if (!info.plainText && doc.characterCount() > info.characters + 1)
    __builtin_trap();
  // Read for its text alone, the bytes give the document's plain text.
  zy::RtfReadInfo alone;
  if (zy::ReadRtfText(QByteArrayView(data, static_cast<qsizetype>(size)), limits, &alone) !=
          doc.toPlainText() ||
      alone.characters != info.characters || alone.pictures != info.pictures)
    __builtin_trap();
  doc.setTextWidth(480);
  doc.documentLayout()->documentSize();
  return 0;
}
