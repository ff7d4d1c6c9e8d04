#include "lib/viewers/XmlStyleSheetScan.h"

#include "support/TestEnv.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace zy;

namespace {

QByteArray Encoded(QStringConverter::Encoding encoding, const QString &text) {
  QStringEncoder encoder(encoding);
  return encoder.encode(text);
}

bool Scanned(const QByteArray &bytes, std::size_t piece) {
  TXmlStyleSheetScan scan;
  for (qsizetype at = 0; at < bytes.size(); at += qsizetype(piece))
    scan.Feed(bytes.constData() + at, std::min<std::size_t>(piece, bytes.size() - at));
  return scan.Found();
}

// In every encoding the engine decodes a document from, and fed in pieces
// of any size.
TEST(XmlStyleSheetScan, FindsTheNameInEveryEncodingTheEngineReads) {
  const QString pi = QStringLiteral("<?xml-stylesheet type='text/xsl' href='#s'?><r/>");
  using E = QStringConverter::Encoding;
  struct TCase {
    const char *name;
    QByteArray bytes;
    bool found;
  } const cases[] = {
      {"utf-8", pi.toUtf8(), true},
      {"letter case", "<?XML-StyleSheet?>", true},
      {"utf-16le", Encoded(E::Utf16LE, pi), true},
      {"utf-16be with its mark", "\xfe\xff" + Encoded(E::Utf16BE, pi), true},
      {"iso-2022-jp escapes inside", "<?xml-\x1b(Bstyle\x1b$B\x1b(Jsheet?>", true},
      {"after a near miss", "xml-stylexxml-stylesheet", true},
      {"a plain drawing", "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg'/>", false},
      {"cut short", "<?xml-styleshee", false},
      {"broken by a character", "<?xml-style.sheet?>", false},
      {"broken in utf-16", Encoded(E::Utf16LE, "<?xml-style\u3042sheet?>"), false},
      // Web archives: a part of an XML type, whose sheet may be encoded.
      {"archive part", "--B\r\nContent-Type: application/xhtml+xml\r\n\r\nPD94", true},
      {"archive, folded", "--B\r\nCONTENT-TYPE:\r\n\timage/svg+XML\r\n\r\nPD94", true},
      {"archive, folded twice", "Content-Type: multipart/related;\r\n a=b;\r\n type=text/xml",
       true},
      // Every type the engine may parse as XML, and header names as the
      // engine reads them: control bytes before them stripped.
      {"archive, xsl part", "--B\r\nContent-Type: text/xsl\r\n\r\nPD94", true},
      {"archive, xsl part in capitals", "--B\r\ncontent-type:TEXT/XSL\r\n", true},
      {"archive, vertical tab before the name",
       "--B\r\n\x0b"
       "Content-Type: text/xml\r\n",
       true},
      {"archive, form feed before the name", "--B\r\n\fContent-Type: text/xsl\r\n", true},
      {"archive, carriage return before the name", "--B\r\n\rContent-Type: text/xsl\r\n", true},
      {"archive, bare carriage returns", "X: y\rContent-Type: a/b+xml\r", true},
      {"archive, blank before the colon", "Content-Type \t: text/xsl\r\n", true},
      {"archive, type split by a fold", "Content-Type: text/x\r\n ml\r\n", true},
      {"archive, type split by a control byte", "Content-Type: text/x\x01sl\r\n", true},
      {"archive, name after a NUL", QByteArray("--B\r\n\0Content-Type: text/xsl\r\n", 30), true},
      // Only CR LF ends a header: a lone LF or CR inside it is stripped.
      {"archive, lone LF after the colon", "--B\r\nContent-Type:\ntext/xml\r\n", true},
      {"archive, lone CR after the colon", "--B\r\nContent-Type:\rtext/xsl\r\n", true},
      {"archive, lone LF before the colon", "--B\r\nContent-Type\n: text/xml\r\n", true},
      {"archive, a type ended before the next header", "Content-Type: text/x\r\nml: y\r\n", false},
      {"archive of HTML",
       "Content-Type: multipart/related; type=\"text/html\"\r\n\r\n--B\r\n"
       "Content-Type: text/html\r\n\r\n<html xmlns='x'>\r\n xml\r\nX-Content-Type: xml\r\n",
       false},
  };
  for (const TCase &c : cases)
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1000)})
      EXPECT_EQ(Scanned(c.bytes, piece), c.found) << c.name << " in pieces of " << piece;
}

TEST(XmlStyleSheetScan, DataAddressesAreLookedAtDecoded) {
  const QByteArray pi = "<?xml-stylesheet href='#s'?><r/>";
  struct TCase {
    QByteArray address;
    bool found;
  } const cases[] = {
      {"data:application/xml," + pi, true},
      {"data:application/xml," + pi.toPercentEncoding(), true},
      {"data:text/xml;charset=utf-16;base64," + Encoded(QStringConverter::Utf16LE, pi).toBase64(),
       true},
      // Split by white space, which the engine drops from base64.
      {"data:image/svg+xml;base64,PD94bWwtc3R5\n bGVzaGVldD8+", true},
      {"data:image/svg+xml;base64," + QByteArray("<svg/>").toBase64(), false},
      {"data:image/svg+xml,%3Csvg%2F%3E", false},
      // A web archive with an XML part, its header line first in the document.
      {"data:multipart/related," + QByteArray("Content-Type: text/xml\n\n<r/>").toPercentEncoding(),
       true},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(DataMayNameXmlStyleSheet(c.address), c.found) << c.address.toStdString();
}

TEST(XmlStyleSheetScan, FilesAreJudgedByWhatTheEngineWouldRead) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("xslscan"));
  const auto write = [&](const QString &name, const QByteArray &bytes) {
    QFile f(dir + u'/' + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  // The name past the first block read.
  EXPECT_TRUE(FileMayNameXmlStyleSheet(
      write("late.svg", QByteArray(3 << 20, ' ') + "<?xml-stylesheet href='a'?><r/>")));
  EXPECT_FALSE(FileMayNameXmlStyleSheet(write("plain.svg", "<svg/>")));
  // Past 64 MiB a file is not read through on the window's thread.
  const QString huge = write("huge.svg", "<svg/>");
  ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), (off_t(64) << 20) + 1), 0);
  EXPECT_TRUE(FileMayNameXmlStyleSheet(huge));
  ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), off_t(64) << 20), 0);
  EXPECT_FALSE(FileMayNameXmlStyleSheet(huge));
  EXPECT_FALSE(FileMayNameXmlStyleSheet(dir)); // the engine lists a folder
  EXPECT_FALSE(FileMayNameXmlStyleSheet(dir + "/missing.svg"));
  // A pipe is not read (which would wait for a writer), and not shown.
  const QString fifo = dir + "/pipe.svg";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_TRUE(FileMayNameXmlStyleSheet(fifo));
}

} // namespace
