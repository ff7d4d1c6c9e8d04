#pragma once

// The engine applies an XSL style sheet that an XML document names in an
// xml-stylesheet processing instruction, and the XML library reads the
// entities of what the sheet loads by itself, past any request filter (and,
// without the engine's sandbox, from any file). Such a document from the disk
// is not shown. The engine decodes a document before parsing it (UTF-8,
// UTF-16 with or without a byte order mark, the ISO-2022-JP escapes, the
// legacy encodings built on ASCII): the scan looks for the instruction's name
// in any of them, and errs on the side of finding it. A web archive (MHTML)
// holds its documents base64 or quoted-printable encoded: one that declares
// a part of a type that may be XML counts as naming a sheet. Its header lines
// are read as the engine reads them, and more widely: a header ends only at
// CR LF, as the engine's does, but the name is looked for after a lone LF or
// CR too; the name "Content-Type" counts with any control, blank or
// non-ASCII bytes before it (the engine strips them from header names); a
// line that begins with such a byte may continue the one before; and the
// type, its folded lines joined and those bytes left out, may be XML when it
// holds "xml" or "xsl" (text/xml, text/xsl, application/xml, */*+xml).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace zy {

class TXmlStyleSheetScan {
public:
  // Takes the next bytes of the document, in pieces of any size.
  void Feed(const char *data, std::size_t size);
  bool Found() const { return m_matched == kNameLength || m_xmlPart; }

  static constexpr std::size_t kNameLength = 14; // "xml-stylesheet"

private:
  void feedHeaderByte(unsigned char lower);

  std::size_t m_matched = 0;
  int m_escapeLeft = 0; // bytes of an ISO-2022-JP escape still to drop
  // Header lines: chars of "content-type" matched on the line after the
  // bytes the engine strips (-1: not such a line), whether the header is a
  // type, and the last two letters of its value.
  int m_typeMatched = 0;
  bool m_lineStart = true;
  bool m_lastCr = false;
  bool m_newHeader = true; // the line started after CR LF (or the start)
  bool m_typeLine = false;
  char m_valueTail[2] = {0, 0};
  bool m_xmlPart = false;
};

// Whether a data: address (as encoded) may hold a document that names an XML
// style sheet: its text is looked at as it stands, percent-decoded, and
// base64-decoded.
bool DataMayNameXmlStyleSheet(const QByteArray &address);

// The most of a file FileMayNameXmlStyleSheet reads through.
inline constexpr std::int64_t kMostScannedFile = std::int64_t(64) << 20;

// Whether the file's bytes may name an XML style sheet; false when it cannot
// be opened (the engine cannot show it either), true for a file over 64 MiB,
// which is not read through.
bool FileMayNameXmlStyleSheet(const QString &path);

} // namespace zy
