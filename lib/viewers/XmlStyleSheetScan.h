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
// a part of an XML type ("Content-Type:" header lines naming "xml", folded
// lines included) counts as naming a sheet.

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace zy {

class TXmlStyleSheetScan {
public:
  // Takes the next bytes of the document, in pieces of any size.
  void Feed(const char *data, std::size_t size);
  bool Found() const { return m_matched == kNameLength || m_xmlPart; }

  static constexpr std::size_t kNameLength = 14; // "xml-stylesheet"

private:
  void feedHeaderByte(char lower);

  std::size_t m_matched = 0;
  int m_escapeLeft = 0; // bytes of an ISO-2022-JP escape still to drop
  // Header lines: chars of "content-type" matched from the line's start (-1:
  // not such a line), whether the line is one or continues one, and chars of
  // "xml" matched on it.
  int m_typeMatched = 0;
  bool m_lineStart = true;
  bool m_typeLine = false;
  bool m_lastTypeLine = false;
  int m_xmlMatched = 0;
  bool m_xmlPart = false;
};

// Whether a data: address (as encoded) may hold a document that names an XML
// style sheet: its text is looked at as it stands, percent-decoded, and
// base64-decoded.
bool DataMayNameXmlStyleSheet(const QByteArray &address);

// Whether the file's bytes may name an XML style sheet; false when it cannot
// be opened (the engine cannot show it either), true for a file over 64 MiB,
// which is not read through.
bool FileMayNameXmlStyleSheet(const QString &path);

} // namespace zy
