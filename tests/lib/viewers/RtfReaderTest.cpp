#include "RtfReader.h"
#include "RtfLexer.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>

#include <gtest/gtest.h>

#include <iconv.h>

namespace {

struct Read {
  QTextDocument doc;
  zy::RtfReadInfo info;
  // The text with paragraph ends as "\n" and nothing else changed (toPlainText
  // would also turn line breaks and no-break spaces into plain ones).
  QString text() const { return doc.toRawText().replace(QChar::ParagraphSeparator, u'\n'); }
};

std::unique_ptr<Read> ReadText(const QByteArray &rtf, const zy::RtfLimits &limits = {}) {
  auto r = std::make_unique<Read>();
  r->info = zy::ReadRtf(rtf, &r->doc, limits);
  // Read for its text alone, the same bytes give the document's plain text.
  zy::RtfReadInfo alone;
  EXPECT_EQ(zy::ReadRtfText(rtf, limits, &alone), r->doc.toPlainText());
  EXPECT_EQ(alone.characters, r->info.characters);
  EXPECT_EQ(alone.truncated, r->info.truncated);
  EXPECT_EQ(alone.plainText, r->info.plainText);
  EXPECT_EQ(alone.pictures, r->info.pictures);
  return r;
}

// The character format of the first character of the first occurrence of text.
QTextCharFormat FormatOf(const QTextDocument &doc, const QString &text) {
  QTextCursor c = doc.find(text);
  EXPECT_FALSE(c.isNull()) << text.toStdString();
  c.setPosition(c.selectionStart() + 1);
  return c.charFormat();
}

QTextBlockFormat BlockOf(const QTextDocument &doc, const QString &text) {
  QTextCursor c = doc.find(text);
  EXPECT_FALSE(c.isNull()) << text.toStdString();
  return c.blockFormat();
}

std::vector<QTextImageFormat> Images(const QTextDocument &doc) {
  std::vector<QTextImageFormat> out;
  for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat())
        out.push_back(it.fragment().charFormat().toImageFormat());
  return out;
}

QByteArray PictureHex(const char *format, QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  image.save(&buf, format);
  QByteArray hex = bytes.toHex();
  // Writers break the hex into lines; the reader must not mind.
  for (qsizetype i = 64; i < hex.size(); i += 65)
    hex.insert(i, '\n');
  return hex;
}

// The text in the named code page, by the system's converter, written as a
// word processor writes it: bytes of 0x80 and more as \'hh, others (double-
// byte trail bytes among them) as they are, "\\", "{" and "}" escaped.
QByteArray Escaped(const QString &text, const char *codePage) {
  const QByteArray utf8 = text.toUtf8();
  iconv_t cd = iconv_open(codePage, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << codePage;
  if (cd == reinterpret_cast<iconv_t>(-1))
    return {};
  QByteArray bytes(utf8.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(utf8.data());
  char *out = bytes.data();
  size_t inLeft = static_cast<size_t>(utf8.size());
  size_t outLeft = static_cast<size_t>(bytes.size());
  EXPECT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1)) << codePage;
  iconv(cd, nullptr, nullptr, &out, &outLeft);
  iconv_close(cd);
  bytes.truncate(out - bytes.data());
  QByteArray rtf;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80)
      rtf += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
    else if (c == '\\' || c == '{' || c == '}')
      rtf += QByteArray("\\") + c;
    else
      rtf += c;
  }
  return rtf;
}

struct TextCase {
  const char *name;
  QByteArray rtf;
  QString text; // as Read::text() has it
};

void ExpectTexts(std::initializer_list<TextCase> cases) {
  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadText(c.rtf)->text(), c.text);
  }
}

const char kJapaneseFonts[] =
    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}}";

TEST(RtfReader, JapaneseFromBytesAndUnicode) {
  struct Case {
    const char *name;
    QByteArray rtf;
    QString text;
  };
  const QByteArray fonts = kJapaneseFonts;
  const Case cases[] = {
      // Shift-JIS bytes under a Japanese font; a trail byte may be written as a
      // plain character, "\\" included (ソ is 0x83 0x5C, ア is 0x83 0x41).
      {"charset 128",
       "{\\rtf1\\ansi\\ansicpg932" + fonts + "\\f1 \\'93\\'fa\\'96\\'7b\\'8c\\'ea \\'83\\\\\\'83A}",
       QStringLiteral("日本語 ソア")},
      // No font: the document's code page; a byte pair may be split by a line end.
      {"ansicpg932",
       "{\\rtf1\\ansi\\ansicpg932 \\'82\\'b1\\'82\\'f1\r\n\\'82\\'c9\\'82\\'bf\\'82\\'cd}",
       QStringLiteral("こんにちは")},
      // NEC special characters only CP932 has.
      {"cp932 extensions", "{\\rtf1\\ansicpg932 \\'87\\'40\\'87\\'54}", QStringLiteral("①Ⅰ")},
      // A Latin font in the same document stays Windows-1252.
      {"charset 0", "{\\rtf1\\ansi\\ansicpg932" + fonts + "\\f0 caf\\'e9 \\'80}",
       QStringLiteral("café €")},
      // \uN with its fallback skipped by \ucN: bytes, hex bytes and words count one each.
      {"unicode uc2",
       "{\\rtf1\\ansicpg932" + fonts + "\\f1\\uc2 \\u26085\\'93\\'fa\\u26412\\'96\\'7b!}",
       QStringLiteral("日本!")},
      {"unicode uc1", "{\\rtf1 \\u-10179?\\u-8704?\\u8220\\ldblquote x\\u65?B}",
       QString::fromUtf8("😀“xAB")},
      {"uc0", "{\\rtf1\\uc0 \\u12354 a}", QStringLiteral("あa")},
      // A fallback cut short by the group's end.
      {"skip ends at brace", "{\\rtf1\\uc3 {\\u12354 a}b}", QStringLiteral("あb")},
      {"UTF-8 document", "{\\urtf1 \xE6\x97\xA5\xE6\x9C\xAC}", QStringLiteral("日本")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadText(c.rtf);
    EXPECT_FALSE(r->info.plainText);
    EXPECT_EQ(r->text(), c.text);
  }

  auto r = ReadText("{\\rtf1\\ansi\\ansicpg932" + fonts + "\\f1 \\'93\\'fa}");
  EXPECT_EQ(FormatOf(r->doc, QStringLiteral("日")).fontFamilies().toStringList(),
            QStringList{QStringLiteral("ＭＳ 明朝")});
}

// Documents in each code page as word processors write them: the whole
// document in it (\ansicpgN), a font of its character set in a Western
// document (\fcharsetN), and a font naming the code page itself (\cpgN). The
// font's name is written in its code page too.
TEST(RtfReader, TextInTheCodePageOfItsDocumentOrFont) {
  struct Case {
    int codePage;
    int charset;
    const char *iconvName;
    const char *text;
  };
  const Case cases[] = {
      {1250, 238, "CP1250", "Žluťoučký kůň úpěl"},
      {1251, 204, "CP1251", "Съешь же ещё этих булок"},
      {1253, 161, "CP1253", "Καλημέρα κόσμε"},
      {1254, 162, "CP1254", "Günaydın ışık şölen"},
      {1255, 177, "CP1255", "שלום עולם"},
      {1256, 178, "CP1256", "مرحبا بالعالم"},
      {1257, 186, "CP1257", "Labdien ąčęėįšųūž"},
      {1258, 163, "CP1258", "Tiếng Việt"},
      {874, 222, "CP874", "สวัสดี ครับ"},
      {932, 128, "CP932", "日本語 ソ表"},
      {936, 134, "CP936", "简体中文 测试"},
      {949, 129, "CP949", "한국어 텍스트"},
      {950, 136, "CP950", "繁體中文 測試許功蓋"},
      {1361, 130, "CP1361", "한국어 조합"},
      {10000, 77, "MACINTOSH", "Café crème"},
      {10029, 88, "MAC-CENTRALEUROPE", "Žluťoučký kůň"},
      {10007, 89, "MAC-CYRILLIC", "Привет мир"},
      {850, 255, "CP850", "Ça va où"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.iconvName);
    const QString text = QString::fromUtf8(c.text);
    const QString name = text.section(u' ', 0, 0);
    const QByteArray bytes = Escaped(text, c.iconvName);
    const QByteArray fontName = Escaped(name, c.iconvName);
    const QByteArray cpg = QByteArray::number(c.codePage);
    const QByteArray charset = QByteArray::number(c.charset);
    const QByteArray forms[] = {
        "{\\rtf1\\ansi\\ansicpg" + cpg + "\\deff0{\\fonttbl{\\f0\\fnil\\fcharset" + charset + " " +
            fontName + ";}}\\viewkind4\\uc1\\pard\\f0 " + bytes + "\\par\r\n}",
        "{\\rtf1\\ansi\\ansicpg" + cpg + " " + bytes + "}",
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
        "{\\f1\\fnil\\fcharset" +
            charset + " " + fontName + ";}}\\f1 " + bytes + "\\f0\\par}",
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fnil\\fcharset0\\cpg" + cpg + " " + fontName +
            ";}}\\f1 " + bytes + "}",
    };
    for (const QByteArray &rtf : forms) {
      SCOPED_TRACE(rtf.toStdString());
      auto r = ReadText(rtf);
      EXPECT_EQ(r->text().section(u'\n', 0, 0), text);
      if (rtf.contains("fonttbl")) {
        EXPECT_EQ(FormatOf(r->doc, text).fontFamilies().toStringList(), QStringList{name});
      }
    }
  }

  // The character sets of a document: \mac and \pca, \ansicpgN whichever comes first.
  auto mac = ReadText("{\\rtf1\\mac Caf\\'8e}");
  EXPECT_EQ(mac->text(), QStringLiteral("Café"));
  auto pca = ReadText("{\\rtf1\\pca \\'80a va}");
  EXPECT_EQ(pca->text(), QStringLiteral("Ça va"));
  auto cpgFirst = ReadText("{\\rtf1\\ansicpg1251\\ansi \\'c4\\'e0}");
  EXPECT_EQ(cpgFirst->text(), QStringLiteral("Да"));
  // A code page the converter does not know is read as 1252.
  for (const char *rtf :
       {"{\\rtf1\\ansi\\ansicpg99999 caf\\'e9}", "{\\rtf1\\ansi\\ansicpg-5 caf\\'e9}",
        "{\\rtf1{\\fonttbl{\\f0\\cpg2147483647 x;}}\\f0 caf\\'e9}",
        "{\\rtf1{\\fonttbl{\\f0\\fcharset200 x;}}\\f0 caf\\'e9}"}) {
    SCOPED_TRACE(rtf);
    EXPECT_EQ(ReadText(rtf)->text(), QStringLiteral("café"));
  }
}

// Control symbols and the words that stand for characters stand where they
// are written, between single-byte text and between double-byte characters.
TEST(RtfReader, SymbolsStandWhereTheyAreWritten) {
  ExpectTexts({
      {"ascii", "{\\rtf1\\ansi\\pard Mr.\\~Smith paid 10\\~kg for hyphen\\-ation and e\\_mail}",
       QStringLiteral("Mr.\u00A0Smith paid 10\u00A0kg for hyphen\u00ADation and e\u2011mail")},
      {"japanese", "{\\rtf1\\ansi\\ansicpg932 \\'8e\\'52\\'93\\'63\\~\\'91\\'be\\'98\\'59}",
       QStringLiteral("山田\u00A0太郎")},
      {"chinese", "{\\rtf1\\ansi\\ansicpg936 \\'c4\\'e3\\-\\'ba\\'c3\\_\\'c4\\'e3}",
       QStringLiteral("你\u00AD好\u2011你")},
      {"escaped and words",
       "{\\rtf1\\ansi a\\{b\\}c\\\\d\\tab e\\emdash f\\u8364?g\\'e9h\\line i\\~j\\bullet k}",
       QStringLiteral("a{b}c\\d\te—f€géh\u2028i\u00A0j•k")},
      {"unicode between bytes",
       "{\\rtf1\\ansicpg1251\\uc1 \\'c4\\u1072?\\~\\'e0\\uc0\\u1073 \\'e0}",
       QStringLiteral("Да\u00A0аба")},
  });
  auto named = ReadText("{\\rtf1{\\fonttbl{\\f0\\fcharset204 \\'c4\\~\\'e0;}}\\f0 \\'c4}");
  EXPECT_EQ(FormatOf(named->doc, QStringLiteral("Д")).fontFamilies().toStringList(),
            QStringList{QStringLiteral("Д\u00A0а")});
}

// The fallback of \uN counts bytes, a double-byte character as two; a writer
// that counts it as one leaves no stray trail byte behind.
TEST(RtfReader, UnicodeFallbacksInDoubleByteCodePages) {
  ExpectTexts({
      {"uc2 pair", "{\\rtf1\\ansicpg932\\uc2 \\u26085\\'93\\'fa\\'96\\'7b}",
       QStringLiteral("日本")},
      {"uc1 pair", "{\\rtf1\\ansicpg932\\uc1 \\u26085\\'93\\'fa\\'96\\'7b}",
       QStringLiteral("日本")},
      {"uc1 ascii trail", "{\\rtf1\\ansicpg932\\uc1 \\u12450\\'83A\\u12477\\'83\\\\x}",
       QStringLiteral("アソx")},
      {"uc1 after gathered bytes",
       "{\\rtf1\\ansicpg932\\uc1 \\'82\\'a0\\u12354\\'82\\'a0\\'82\\'a0}",
       QStringLiteral("あああ")},
      {"uc1 chinese", "{\\rtf1\\ansicpg936\\uc1 \\u20320\\'c4\\'e3\\'ba\\'c3}",
       QStringLiteral("你好")},
      {"uc1 in a western font",
       "{\\rtf1\\ansicpg932{\\fonttbl{\\f0\\fcharset0 A;}}\\f0\\uc1 "
       "\\u26085\\'93\\'fa}",
       QStringLiteral("日ú")},
      {"uc2 single bytes", "{\\rtf1\\ansi\\uc2 \\u8364\\'80\\'80x}", QStringLiteral("€x")},
      {"a word ends the wait for a trail", "{\\rtf1\\ansicpg932\\uc1 \\u26085\\'93\\tab x}",
       QStringLiteral("日\tx")},
      {"a brace ends it", "{\\rtf1\\ansicpg932\\uc1 {\\u26085\\'93}\\'96\\'7b}",
       QStringLiteral("日本")},
  });
}

// A run of text longer than is gathered at once is decoded piece by piece,
// never between the bytes of one character.
TEST(RtfReader, LongRunsKeepTheirCharactersWhole) {
  struct Case {
    const char *name;
    QByteArray head;
    QByteArray unit;
    QString character;
  };
  const Case cases[] = {
      {"936", "{\\rtf1\\ansi\\ansicpg936 a", "\\'c4\\'e3", QStringLiteral("你")},
      {"932 with a trail written as a symbol", "{\\rtf1\\ansi\\ansicpg932 a", "\\'83\\\\",
       QStringLiteral("ソ")},
      {"utf-8", "{\\urtf1 a", "\xE6\x97\xA5", QStringLiteral("日")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kUnits = 50000; // past 64 KiB of bytes, cut at an odd place
    QByteArray rtf = c.head;
    for (int i = 0; i < kUnits; ++i)
      rtf += c.unit;
    const QString text = ReadText(rtf + "}")->text();
    EXPECT_EQ(text.size(), kUnits + 1);
    EXPECT_EQ(text, u'a' + c.character.repeated(kUnits));
  }
}

TEST(RtfReader, CharacterFormatting) {
  auto r = ReadText("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fmodern "
                    "Courier New;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                    "plain {\\b bold} {\\i italic} {\\ul under}{\\ulnone none} {\\strike gone} "
                    "{\\fs40 big} {\\f1 mono} {\\cf1 red}{\\cb2 onblue} {\\b\\i\\plain reset} "
                    "{\\super up}{\\sub down} {\\b on\\b0 off} {\\v hidden}visible}");
  EXPECT_EQ(r->text(), QStringLiteral("plain bold italic undernone gone big mono redonblue reset "
                                      "updown onoff visible"));
  const QTextCharFormat plain = FormatOf(r->doc, QStringLiteral("plain"));
  EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
  EXPECT_EQ(plain.fontStyleHint(), QFont::Serif);
  EXPECT_DOUBLE_EQ(plain.fontPointSize(), 12.0); // \fs24, the default
  EXPECT_EQ(plain.foreground().style(), Qt::NoBrush);
  EXPECT_EQ(FormatOf(r->doc, QStringLiteral("bold")).fontWeight(), QFont::Bold);
  EXPECT_TRUE(FormatOf(r->doc, QStringLiteral("italic")).fontItalic());
  EXPECT_TRUE(FormatOf(r->doc, QStringLiteral("under")).fontUnderline());
  EXPECT_FALSE(FormatOf(r->doc, QStringLiteral("none")).fontUnderline());
  EXPECT_TRUE(FormatOf(r->doc, QStringLiteral("gone")).fontStrikeOut());
  EXPECT_DOUBLE_EQ(FormatOf(r->doc, QStringLiteral("big")).fontPointSize(), 20.0);
  EXPECT_EQ(FormatOf(r->doc, QStringLiteral("mono")).fontFamilies().toStringList(),
            QStringList{QStringLiteral("Courier New")});
  EXPECT_EQ(FormatOf(r->doc, QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(FormatOf(r->doc, QStringLiteral("onblue")).background().color(), QColor(0, 0, 255));
  const QTextCharFormat reset = FormatOf(r->doc, QStringLiteral("reset"));
  EXPECT_NE(reset.fontWeight(), QFont::Bold);
  EXPECT_FALSE(reset.fontItalic());
  EXPECT_EQ(FormatOf(r->doc, QStringLiteral("up")).verticalAlignment(),
            QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(FormatOf(r->doc, QStringLiteral("down")).verticalAlignment(),
            QTextCharFormat::AlignSubScript);
  EXPECT_NE(FormatOf(r->doc, QStringLiteral("off")).fontWeight(), QFont::Bold);
}

TEST(RtfReader, ParagraphsLineBreaksAndTabs) {
  auto r = ReadText("{\\rtf1 {\\pard\\qc\\sb240\\sa120 centred\\par}"
                    "\\pard\\li720\\ri360\\fi-360 indented\\par"
                    "\\pard one\\line two\\tab three\\par"
                    "\\pard\\tx1440\\tqr\\tx4320 a\\tab b\\tab c\\par"
                    "\\pard left, then\\qr right at the mark\\par"
                    "\\pard last \\emdash\\~\\bullet\\lquote x\\rquote}");
  const QStringList blocks = r->text().split(QChar(u'\n'));
  ASSERT_EQ(blocks.size(), 6);
  EXPECT_EQ(blocks[0], QStringLiteral("centred"));
  EXPECT_EQ(blocks[2], QStringLiteral("one\u2028two\tthree"));
  EXPECT_EQ(blocks[5], QStringLiteral("last —\u00A0•‘x’"));

  const QTextBlockFormat centred = BlockOf(r->doc, QStringLiteral("centred"));
  EXPECT_EQ(centred.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_DOUBLE_EQ(centred.topMargin(), 16.0); // 240 twips at 96 dpi
  EXPECT_DOUBLE_EQ(centred.bottomMargin(), 8.0);
  const QTextBlockFormat indented = BlockOf(r->doc, QStringLiteral("indented"));
  EXPECT_DOUBLE_EQ(indented.leftMargin(), 48.0);
  EXPECT_DOUBLE_EQ(indented.rightMargin(), 24.0);
  EXPECT_DOUBLE_EQ(indented.textIndent(), -24.0);
  const QList<QTextOption::Tab> tabs = BlockOf(r->doc, QStringLiteral("a\tb")).tabPositions();
  ASSERT_EQ(tabs.size(), 2);
  EXPECT_DOUBLE_EQ(tabs[0].position, 96.0);
  EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
  EXPECT_DOUBLE_EQ(tabs[1].position, 288.0);
  EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
  // Paragraph properties are those in force at the paragraph mark.
  EXPECT_EQ(BlockOf(r->doc, QStringLiteral("left, then")).alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignRight);
  // A paragraph's properties do not leak past \pard.
  EXPECT_EQ(BlockOf(r->doc, QStringLiteral("one")).alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignLeft);
}

TEST(RtfReader, TablesBecomeTabSeparatedRows) {
  auto r = ReadText("{\\rtf1 before\\par"
                    "\\trowd\\trgaph108\\cellx1440\\cellx2880\\cellx4320"
                    "\\pard\\intbl Name\\cell Age\\cell City\\cell\\row"
                    "\\trowd\\trgaph108\\cellx1440\\cellx2880\\cellx4320"
                    "\\pard\\intbl Taro\\cell 20\\cell Tokyo\\par Japan\\cell\\row"
                    "\\pard after}");
  EXPECT_EQ(r->text(),
            QStringLiteral("before\nName\tAge\tCity\nTaro\t20\tTokyo\u2028Japan\nafter"));
  const QList<QTextOption::Tab> tabs = BlockOf(r->doc, QStringLiteral("Name")).tabPositions();
  ASSERT_EQ(tabs.size(), 2); // the last cell needs no stop
  EXPECT_DOUBLE_EQ(tabs[0].position, (1440 + 108) / 15.0);
  EXPECT_DOUBLE_EQ(tabs[1].position, (2880 + 108) / 15.0);
  EXPECT_TRUE(BlockOf(r->doc, QStringLiteral("after")).tabPositions().isEmpty());

  // A cell edge and a gap that together pass the range of int: the stop goes
  // to the far end, not back to the start.
  auto far = ReadText("{\\rtf1\\trowd\\trgaph2147483647\\cellx2000\\cellx4000"
                      "\\intbl a\\cell b\\cell\\row}");
  const QList<QTextOption::Tab> farTabs = BlockOf(far->doc, QStringLiteral("a")).tabPositions();
  ASSERT_EQ(farTabs.size(), 1);
  EXPECT_DOUBLE_EQ(farTabs[0].position, 31680 / 15.0);
}

TEST(RtfReader, PicturesPngAndJpegShownOthersSkipped) {
  const QByteArray png = PictureHex("PNG", QSize(40, 20), Qt::red);
  const QByteArray jpeg = PictureHex("JPEG", QSize(10, 10), Qt::blue);
  auto r = ReadText("{\\rtf1 A{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}"
                    "\\picw40\\pich20\\picwgoal1200\\pichgoal600\\pngblip{\\*\\blipuid 0123}" +
                    png +
                    "}}{\\nonshppict{\\pict\\wmetafile8\\picw40\\pich20 0100090000}}"
                    "B{\\pict\\jpegblip\\picscalex200\\picscaley50 " +
                    jpeg +
                    "}C{\\pict\\emfblip 01000000}D{\\pict\\pngblip 0badc0de}E"
                    "{\\pict\\pngblip\\bin8 \x89PNG\r\n\x1a\n}F}");
  EXPECT_EQ(r->info.pictures, 2);
  const std::vector<QTextImageFormat> images = Images(r->doc);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_DOUBLE_EQ(images[0].width(), 80.0); // 1200 twips
  EXPECT_DOUBLE_EQ(images[0].height(), 40.0);
  EXPECT_DOUBLE_EQ(images[1].width(), 20.0); // its own 10 pixels, scaled by 200 %
  EXPECT_DOUBLE_EQ(images[1].height(), 5.0);
  const QImage shown =
      r->doc.resource(QTextDocument::ImageResource, QUrl(images[0].name())).value<QImage>();
  EXPECT_EQ(shown.size(), QSize(40, 20));
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
  QString text = r->text();
  text.remove(QChar::ObjectReplacementCharacter);
  EXPECT_EQ(text, QStringLiteral("ABCDEF"));

  zy::RtfLimits one;
  one.maxPictures = 1;
  auto capped = ReadText("{\\rtf1{\\pict\\pngblip " + png + "}{\\pict\\pngblip " + png + "}}", one);
  EXPECT_EQ(capped->info.pictures, 1);

  // Decoded pixels are budgeted by the size the header gives: the second
  // picture would pass the budget and is left out, a smaller one still fits.
  zy::RtfLimits budget;
  budget.maxPictureMemory = (40 * 20 + 10 * 10) * 4;
  auto some = ReadText("{\\rtf1{\\pict\\pngblip " + png + "}{\\pict\\pngblip " + png +
                           "}{\\pict\\jpegblip " + jpeg + "}}",
                       budget);
  EXPECT_EQ(some->info.pictures, 2);
  const std::vector<QTextImageFormat> kept = Images(some->doc);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_DOUBLE_EQ(kept[1].width(), 10.0);
}

// A picture shown stands between the words around it, in the document and in
// the text alone, also when its pixels are spared; one not shown joins them.
TEST(RtfReader, PictureKeepsItsPlaceBetweenWords) {
  const QByteArray rtf = "{\\rtf1 pre{\\pict\\pngblip " + PictureHex("PNG", QSize(8, 4), Qt::red) +
                         "}post, in{\\pict\\jpegblip " + PictureHex("JPEG", QSize(4, 4), Qt::blue) +
                         "}side, {\\pict\\emfblip 01000000}x{\\pict\\pngblip 89504e470d0a1a0a00}y}";
  zy::RtfLimits spared;
  spared.decodePictures = false;
  for (const zy::RtfLimits &limits : {zy::RtfLimits{}, spared}) {
    auto r = ReadText(rtf, limits); // the text alone read as the document holds it
    EXPECT_EQ(r->text(), QStringLiteral("pre\uFFFCpost, in\uFFFCside, xy"));
    EXPECT_EQ(r->info.pictures, 2);
    EXPECT_EQ(Images(r->doc).size(), 2u); // a document always has its pictures
  }
}

TEST(RtfReader, DestinationsWithoutBodyTextArePassedOver) {
  auto r = ReadText("{\\rtf1{\\fonttbl{\\f0{\\*\\panose 0}Arial{\\*\\falt Helv};}}"
                    "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Secret}{\\author Me}}"
                    "{\\header head}{\\footer foot}{\\*\\generator Writer;}{\\*\\unknownthing x}"
                    "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt shown}} "
                    "{\\footnote note}{\\*\\bkmkstart b}text{\\listtext 1.\\tab}item}");
  EXPECT_EQ(r->text(), QStringLiteral("shown text1.\titem"));
}

TEST(RtfReader, MalformedAndHostileInputStaysBounded) {
  struct Case {
    const char *name;
    QByteArray rtf;
    QString text;
  };
  const QByteArray deep = QByteArray(200000, '{');
  const Case cases[] = {
      {"unclosed groups", "{\\rtf1 a{\\b b{\\i c", QStringLiteral("abc")},
      {"text after the document", "{\\rtf1 a}}b}{c}", QStringLiteral("a")},
      {"huge numbers", "{\\rtf1\\fs99999999999999999999 a\\u99999999999 b\\uc2147483647 c}",
       QStringLiteral("a\uFFFDc")},
      {"negative sizes", "{\\rtf1\\fs-5\\li-99999999\\fi-2147483647 a\\par b}",
       QStringLiteral("a\nb")},
      {"long word", "{\\rtf1\\" + QByteArray(5000, 'x') + "123 a}", QStringLiteral("a")},
      {"hex without digits", "{\\rtf1 a\\'\\'zz\\'4}", QStringLiteral("azz\u0004")},
      {"lone backslash", "{\\rtf1 a\\", QStringLiteral("a")},
      {"bin past the end", "{\\rtf1 a\\bin999999999 xyz", QStringLiteral("a")},
      {"deep nesting", "{\\rtf1 a" + deep + "hidden" + QByteArray(200000, '}') + "b}",
       QStringLiteral("ab")},
      {"lone surrogates", "{\\rtf1\\uc0 \\u55357 a\\u56832 b}", QStringLiteral("\uFFFDa\uFFFDb")},
      // Converters hold a letter back for a mark that may follow it.
      {"a bad byte after a held letter (1258)", "{\\rtf1\\ansi\\ansicpg1258 \\'c3\\'81z}",
       QStringLiteral("\u0102\uFFFDz")},
      {"a bad byte after a held letter (1255)", "{\\rtf1\\ansi\\ansicpg1255 \\'e0\\'d9z}",
       QStringLiteral("\u05D0\uFFFDz")},
      {"font table fuzz",
       "{\\rtf1{\\fonttbl\\f0\\fcharset128\\'82;\\f-1 x;}{\\colortbl\\red999;;}a}",
       QStringLiteral("a")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadText(c.rtf);
    EXPECT_EQ(r->text(), c.text);
  }

  // A font's name as long as the file is cut short.
  auto longName = ReadText("{\\rtf1{\\fonttbl{\\f0 " + QByteArray(100000, 'n') + ";}}\\f0 a}");
  EXPECT_EQ(FormatOf(longName->doc, QStringLiteral("a")).fontFamilies().toStringList(),
            QStringList{QString(256, u'n')});

  // A document much larger than the limit is cut at the limit.
  zy::RtfLimits small;
  small.maxChars = 1000;
  QByteArray big = "{\\rtf1 ";
  for (int i = 0; i < 500; ++i)
    big += "word \\'82\\'a0\\u12354?\\par ";
  auto cut = ReadText(big + "}", small);
  EXPECT_TRUE(cut->info.truncated);
  EXPECT_LE(cut->info.characters, 1000);
  EXPECT_LE(cut->doc.characterCount(), 1001 + 1);

  // Random damage to a real document never crashes or hangs the reader.
  QByteArray sample =
      "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f1\\fcharset128 x;}}{\\colortbl;\\red1;}"
      "\\f1\\b\\'82\\'a0\\u12354?{\\pict\\pngblip " +
      PictureHex("PNG", QSize(4, 4), Qt::green) +
      "}\\trowd\\cellx100\\intbl a\\cell\\row\\bin3 {}\\par}";
  QRandomGenerator rng(20240611);
  const char alphabet[] = "{}\\'0123456789abcdefu-;* \r\n\x82\xa0";
  for (int round = 0; round < 2000; ++round) {
    QByteArray damaged = sample;
    const int edits = 1 + rng.bounded(8);
    for (int e = 0; e < edits; ++e) {
      const int at = rng.bounded(static_cast<int>(damaged.size()));
      const char c = alphabet[rng.bounded(static_cast<int>(sizeof alphabet - 1))];
      switch (rng.bounded(3)) {
      case 0:
        damaged[at] = c;
        break;
      case 1:
        damaged.insert(at, c);
        break;
      default:
        damaged.remove(at, 1);
      }
    }
    auto r = ReadText(damaged);
    EXPECT_LE(r->info.characters, zy::RtfLimits{}.maxChars);
  }
}

TEST(RtfReader, LexerCutsWordsAndSaturatesNumbers) {
  const std::string input =
      "\\" + std::string(100, 'a') + "99999999999999 \\x-7\\-\\\r\nz\\bin2 ab}";
  zy::RtfLexer lex(input);
  zy::RtfToken t = lex.Next();
  EXPECT_EQ(t.kind, zy::RtfTokenKind::Word);
  EXPECT_EQ(t.text.size(), zy::RtfLexer::kMaxWordLength);
  EXPECT_EQ(t.param, 2147483647);
  t = lex.Next();
  EXPECT_EQ(t.text, "x");
  EXPECT_EQ(t.param, -7);
  t = lex.Next();
  EXPECT_EQ(t.kind, zy::RtfTokenKind::Symbol);
  EXPECT_EQ(t.ch, '-');
  t = lex.Next();
  EXPECT_EQ(t.kind, zy::RtfTokenKind::Word);
  EXPECT_EQ(t.text, "par");
  t = lex.Next();
  EXPECT_EQ(t.text, "z");
  t = lex.Next();
  EXPECT_EQ(t.kind, zy::RtfTokenKind::Binary);
  EXPECT_EQ(t.text, "ab");
  EXPECT_EQ(lex.Next().kind, zy::RtfTokenKind::GroupClose);
  EXPECT_EQ(lex.Next().kind, zy::RtfTokenKind::End);
}

TEST(RtfReader, NonRtfDataIsShownAsPlainText) {
  auto utf8 = ReadText("caf\xC3\xA9\r\n\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_TRUE(utf8->info.plainText);
  EXPECT_EQ(utf8->text(), QStringLiteral("café\n日本"));
  auto sjis = ReadText("\x93\xfa\x96\x7b\x8c\xea");
  EXPECT_TRUE(sjis->info.plainText);
  EXPECT_EQ(sjis->text(), QStringLiteral("日本語"));
  // A UTF-8 mark and blank lines before the header do not hide the rich text.
  auto marked = ReadText("\xEF\xBB\xBF\r\n{\\rtf1 {\\b x}}");
  EXPECT_FALSE(marked->info.plainText);
  EXPECT_EQ(marked->text(), QStringLiteral("x"));
}

TEST(RtfReader, LoadFileReplacesTheDocument) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("rtf"));
  const QString path = dir + QStringLiteral("/メモ.rtf");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\\rtf1\\ansi\\ansicpg932 \\'83\\'81\\'83\\'82}");
  f.close();

  QTextDocument doc;
  doc.setPlainText(QStringLiteral("old"));
  zy::RtfReadInfo info;
  QString error;
  ASSERT_TRUE(zy::LoadRtfFile(path, &doc, &info, &error)) << error.toStdString();
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("メモ"));
  EXPECT_FALSE(info.truncated);
  EXPECT_FALSE(doc.isUndoAvailable());

  EXPECT_FALSE(zy::LoadRtfFile(dir + QStringLiteral("/missing.rtf"), &doc, &info, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("メモ")); // left as it was
}

// Line ends and separators that the document turns into paragraphs, inside
// a run and across a change of format, read alike for the text alone (each
// read checks it).
TEST(RtfReader, TextAloneAsTheDocumentHasIt) {
  for (const char *rtf :
       {"{\\rtf1\\ansi a\\'0d\\'0ab\\'0dc{\\b \\'0a}d\\'0d{\\i \\'0a}e\\'a0f\\line g\\par}",
        "{\\rtf1\\uc0 x\\u-560 y\\u-559 z\\u8232 w\\u8233 v\\u13 \\u10 u\\~t}",
        "{\\rtf1\\trowd\\cellx100\\cellx200\\intbl a\\'0d\\cell b\\par c\\cell\\row tail}",
        "plain\r\ntext\rwith\nends\xC2\xA0"
        "and\xE2\x80\xA8"
        "more",
        "", "{\\rtf1}"}) {
    SCOPED_TRACE(rtf);
    const auto r = ReadText(QByteArray(rtf));
    EXPECT_FALSE(r->doc.toPlainText().contains(u'\r'));
  }
}

} // namespace
