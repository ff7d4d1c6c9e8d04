// The scan for an XML style sheet's name over a file's bytes, fed in pieces
// of the sizes the input's first byte gives: the answer is the same as for
// the whole in one piece and for the file, and it finds the name wherever the
// plain search of the bytes does, with what the engine's decoders drop taken
// out.
//
// Input: byte 0 the piece size (0 reads the whole file as one); the rest is
// the document.
#include "FuzzSupport.h"
#include "lib/viewers/XmlStyleSheetScan.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const std::size_t piece = data[0] ? data[0] : size;
  const char *bytes = reinterpret_cast<const char *>(data + 1);
  const std::size_t length = size - 1;
  zy::TXmlStyleSheetScan scan;
  for (std::size_t at = 0; at < length; at += piece)
    scan.Feed(bytes + at, std::min(piece, length - at));
  QByteArray plain;
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == 0x1b)
      i += 2;
    else if (bytes[i] != 0)
      plain += bytes[i];
  }
  zy::TXmlStyleSheetScan whole;
  whole.Feed(bytes, length);
  if (scan.Found() != whole.Found() ||
      (plain.toLower().contains("xml-stylesheet") && !scan.Found()))
    __builtin_trap();
  // As a data address, plain and base64-encoded.
  const QByteArray payload(bytes, qsizetype(length));
  if (whole.Found() && !(zy::DataMayNameXmlStyleSheet("data:," + payload.toPercentEncoding()) &&
                         zy::DataMayNameXmlStyleSheet("data:;base64," + payload.toBase64())))
    __builtin_trap();
  if (zy::FileMayNameXmlStyleSheet(
          QString::fromStdString(zyfuzz::writeTempFile(data + 1, length, ".svg"))) != scan.Found())
    __builtin_trap();
  return 0;
}
