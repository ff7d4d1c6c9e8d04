#pragma once

// Reads a rich-text (RTF) file into a text document for the read-only
// rich-text viewer: character formatting (bold, italic, underline, strike,
// size, fonts with their character sets, colours), paragraphs (alignment,
// indents, spacing, tab stops, line breaks), Unicode characters, bytes in
// the code page of their font or document (any code page the system's
// converter reads; double-byte ones included), PNG and JPEG
// pictures, and tables as rows of tab-separated text. Headers, footers,
// footnotes, field instructions and every other destination that holds no
// body text are passed over.
//
// The reader is bounded: groups nest at most kMaxDepth deep (deeper ones are
// passed over), the text stops at the character limit, pictures are capped
// in number, size and decoded size, tables (fonts, colours, cells, tab stops) in length,
// and no input makes it loop or recurse.

#include <QByteArrayView>
#include <QString>

class QTextDocument;

namespace zy {

struct RtfLimits {
  // The rich-text viewer takes up to five million characters.
  qsizetype maxChars = 5'000'000;
  int maxDepth = 256;
  int maxPictures = 4096; // pictures decoded, shown or not
  qsizetype maxPictureBytes = 64 * 1024 * 1024;
  // Pixels of all pictures decoded, 4 bytes each: a small compressed picture
  // may stand for a gigabyte of them, and the document keeps every one.
  qint64 maxPictureMemory = qint64(1) << 30;
  // Reading the text alone (ReadRtfText), false spares decoding the pixels:
  // a picture whose header reads stands in the text all the same, though a
  // document drops it where its pixels then fail to decode. A document
  // always has its pictures decoded.
  bool decodePictures = true;
};

struct RtfReadInfo {
  bool plainText = false; // no "{\rtf" header: the bytes were shown as text
  bool truncated = false; // the character limit cut the text short
  qsizetype characters = 0;
  int pictures = 0;
};

// The largest file read; what lies beyond it is cut off as by the limit.
inline constexpr qint64 kRtfMaxFileBytes = 256LL * 1024 * 1024;

// Clears the document and fills it from the bytes. Data that does not start
// with an RTF header is shown as plain text, read as UTF-8 when it is that and
// as Shift-JIS otherwise.
RtfReadInfo ReadRtf(QByteArrayView data, QTextDocument *doc, const RtfLimits &limits = {});

// Reads the file into the document. False when it cannot be opened or read;
// *error then says why and the document is left as it was.
bool LoadRtfFile(const QString &fileName, QTextDocument *doc, RtfReadInfo *info = nullptr,
                 QString *error = nullptr, const RtfLimits &limits = {});

// The text ReadRtf's document would hold, as its toPlainText() answers it,
// without making the document: for reading the text alone. Pictures count
// as the document counts them, each as U+FFFC in the text.
QString ReadRtfText(QByteArrayView data, const RtfLimits &limits = {}, RtfReadInfo *info = nullptr);

// The text of the file as ReadRtfText reads it; false as LoadRtfFile.
bool LoadRtfText(const QString &fileName, QString &text, RtfReadInfo *info = nullptr,
                 QString *error = nullptr, const RtfLimits &limits = {});

} // namespace zy
