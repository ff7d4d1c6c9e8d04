#include "XmlStyleSheetScan.h"

#include <QFile>

#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zy {

namespace {

constexpr char kName[] = "xml-stylesheet";
static_assert(sizeof kName - 1 == TXmlStyleSheetScan::kNameLength);
constexpr char kTypeHeader[] = "content-type";
constexpr int kTypeHeaderLength = sizeof kTypeHeader - 1;
// A larger file is not read through on the window's thread: it is taken to
// name a sheet, as in every other doubt.
constexpr off_t kMostScanned = kMostScannedFile;

// Control, blank and non-ASCII bytes: stripped from a header name by the
// engine, and left out of a type here.
bool Stripped(unsigned char c) {
  return c <= 0x20 || c >= 0x7f;
}

} // namespace

// A web archive's header lines are ASCII, byte for byte.
void TXmlStyleSheetScan::feedHeaderByte(unsigned char lower) {
  if (lower == '\n' || lower == '\r') {
    // The engine ends a header only at CR LF; a lone CR or LF stays inside
    // it, stripped from around its name and value. The name is looked for
    // after either, but only CR LF ends a type.
    m_newHeader = lower == '\n' && m_lastCr;
    m_lastCr = lower == '\r';
    m_lineStart = true;
    m_typeMatched = 0;
    return;
  }
  m_lastCr = false;
  if (m_lineStart) {
    m_lineStart = false;
    // A line that begins with such a byte may go on with the header before.
    if (m_newHeader && !Stripped(lower)) {
      m_typeLine = false;
      m_valueTail[0] = m_valueTail[1] = 0;
    }
  }
  if (Stripped(lower))
    return;
  if (m_typeMatched >= 0 && m_typeMatched < kTypeHeaderLength) {
    if (lower == static_cast<unsigned char>(kTypeHeader[m_typeMatched])) {
      if (++m_typeMatched == kTypeHeaderLength)
        m_typeLine = true;
      return;
    }
    m_typeMatched = -1;
  }
  if (!m_typeLine)
    return;
  if (m_valueTail[0] == 'x' && (m_valueTail[1] == 'm' || m_valueTail[1] == 's') && lower == 'l')
    m_xmlPart = true;
  m_valueTail[0] = m_valueTail[1];
  m_valueTail[1] = static_cast<char>(lower);
}

void TXmlStyleSheetScan::Feed(const char *data, std::size_t size) {
  for (std::size_t i = 0; i < size && !Found(); ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    feedHeaderByte(static_cast<unsigned char>(std::tolower(c)));
    // The high bytes of UTF-16 and the escapes that switch ISO-2022-JP
    // between its sets (ESC and two bytes) show nothing between characters.
    if (m_escapeLeft > 0) {
      --m_escapeLeft;
      continue;
    }
    if (c == 0)
      continue;
    if (c == 0x1b) {
      m_escapeLeft = 2;
      continue;
    }
    const char lower = static_cast<char>(std::tolower(c));
    // The name starts with the only "x" it holds: a mismatch starts over.
    if (lower == kName[m_matched])
      ++m_matched;
    else
      m_matched = lower == kName[0] ? 1 : 0;
  }
}

bool DataMayNameXmlStyleSheet(const QByteArray &address) {
  const QByteArray text = QByteArray::fromPercentEncoding(address);
  const qsizetype comma = text.indexOf(',');
  // The document starts after the comma, so a header line of a web archive
  // there stands at a line's start.
  const QByteArray document = comma < 0 ? QByteArray() : text.mid(comma + 1);
  QByteArray base64 = document;
  base64.removeIf([](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  for (const QByteArray &form : {address, text, document, QByteArray::fromBase64(base64)}) {
    TXmlStyleSheetScan scan;
    scan.Feed(form.constData(), std::size_t(form.size()));
    if (scan.Found())
      return true;
  }
  return false;
}

bool FileMayNameXmlStyleSheet(const QString &path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  bool found = true; // a pipe or a device may give the engine other bytes
  if (::fstat(fd, &st) != 0) {
    // Not known what it is: not shown.
  } else if (S_ISDIR(st.st_mode)) {
    found = false; // the engine shows its own list of a folder
  } else if (S_ISREG(st.st_mode) && st.st_size <= kMostScanned) {
    TXmlStyleSheetScan scan;
    std::vector<char> block(1 << 20);
    ssize_t got = 0;
    off_t total = 0;
    while (!scan.Found() && total <= kMostScanned &&
           (got = ::read(fd, block.data(), block.size())) > 0) {
      scan.Feed(block.data(), std::size_t(got));
      total += got;
    }
    // One that grew past the limit while read counts as too large.
    found = scan.Found() || got < 0 || total > kMostScanned;
  }
  ::close(fd);
  return found;
}

} // namespace zy
