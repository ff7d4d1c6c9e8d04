/*
 * Tests how TSPIGraphic and TSPIBitmap decode pictures through plug-ins, using small bitmaps built
 * in memory. MakeDib makes a header, a palette and pixel rows, Zypi wraps them in the container
 * the test plug-ins accept, and File writes the result to a temporary folder, from which a test
 * loads it and checks pixels, events or errors. The fixture's Load has to run first, because
 * decoding goes through the TSPIs list it fills. Where the order of attempts matters, a trace
 * records the plug-in calls; its lines start with A, B or P for the plug-ins ina, inb and inpv.
 */
#include "lib/viewers/SPIBmp.h"
#include "lib/viewers/PictureFormats.h"
#include "lib/viewers/SPIs.h"

#include "SpiFixture.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <climits>

using namespace zy;

namespace {

// info is the header with the colour table right behind it, bits is the pixel rows in stored
// order. Zypi takes both lengths from the arrays themselves, so a test can cut one short and the
// container still agrees with its content.
struct Dib {
  QByteArray info;
  QByteArray bits;
};

// A w x h bitmap of bpp bits per pixel: pixel(x, y) gives a palette index up
// to 8 bits, else 0xRRGGBB. clrUsed < 0 writes the palette's size.
Dib MakeDib(int w, int h, int bpp, const QList<QRgb> &palette,
            const std::function<uint32_t(int, int)> &pixel, bool topDown = false,
            int clrUsed = -1) {
  // The braces zero the fields not set below. biCompression has to stay 0, since the values 1 and
  // 3 are among the headers refused further down.
  SPIBitmapInfoHeader hdr{};
  hdr.biSize = 40;
  hdr.biWidth = w;
  // A negative height marks rows stored from the top down.
  hdr.biHeight = topDown ? -h : h;
  hdr.biPlanes = 1;
  hdr.biBitCount = uint16_t(bpp);
  hdr.biClrUsed = uint32_t(clrUsed < 0 ? palette.size() : clrUsed);
  Dib d;
  d.info = QByteArray(reinterpret_cast<const char *>(&hdr), sizeof hdr);
  for (QRgb c : palette) {
    // A table entry is stored as blue, green, red and a zero byte.
    const char entry[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
    d.info.append(entry, 4);
  }
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
  // = 4 words, so 16 bytes for 15 bytes of pixels.
  const int stride = ((w * bpp + 31) / 32) * 4;
  // The zero fill matters: the 1-bit and 4-bit cases below OR their pixels into the byte, and
  // padding is never written.
  d.bits = QByteArray(stride * h, '\0');
  for (int row = 0; row < h; ++row) {
    // pixel() counts y from the top whatever the storage order. With h = 3 and bottom-up rows, row
    // 0 in memory holds y = 2, so callers can expect the same picture either way.
    const int y = topDown ? row : h - 1 - row;
    auto *p = reinterpret_cast<unsigned char *>(d.bits.data()) + row * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t v = pixel(x, y);
      switch (bpp) {
      case 1:
        // The leftmost pixel sits in the highest bit: x = 0 shifts by 7, x = 7 by 0.
        p[x / 8] |= (v & 1) << (7 - x % 8);
        break;
      case 4:
        // An even x goes to the high half of the byte, an odd x to the low half.
        p[x / 2] |= (v & 15) << (x % 2 ? 0 : 4);
        break;
      case 8:
        p[x] = uint8_t(v);
        break;
      case 16: // x555
        // Keeps the top five bits of each channel: 0xFFFF00 becomes 31 << 10 | 31 << 5 = 0x7FE0.
        qToLittleEndian<quint16>(
            quint16(((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31)), p + 2 * x);
        break;
      // 24 and 32 bits, blue byte first. At 32 bits the fourth byte stays 0.
      default: {
        unsigned char *q = p + x * (bpp / 8);
        q[0] = uint8_t(v);
        q[1] = uint8_t(v >> 8);
        q[2] = uint8_t(v >> 16);
      }
      }
    }
  }
  return d;
}

// The reference points into d.info, so call this again after resizing or copying the array instead
// of keeping the result.
SPIBitmapInfoHeader &Header(Dib &d) {
  return *reinterpret_cast<SPIBitmapInfoHeader *>(d.info.data());
}

// Layout: the tag, two little-endian 32-bit lengths, then info and bits, so the header starts at
// byte 12.
QByteArray Zypi(const Dib &d) {
  QByteArray out("ZYPI");
  char len[4];
  qToLittleEndian<quint32>(quint32(d.info.size()), len);
  out.append(len, 4);
  qToLittleEndian<quint32>(quint32(d.bits.size()), len);
  out.append(len, 4);
  return out + d.info + d.bits;
}

// "MACB" and zeros up to 128 bytes, as a MacBinary header.
QByteArray MacBinary() {
  QByteArray head(128, '\0');
  head.replace(0, 4, "MACB");
  return head;
}

// The file is closed when f goes out of scope, so its bytes are on disk before a caller can open
// the returned path.
QString Write(const QString &dir, const QString &name, const QByteArray &bytes) {
  const QString path = dir + u'/' + name;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

// Each channel is 0 or 255, so cutting to five bits gives exactly 0 or 0xF8.
const QList<QRgb> kColors = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                             0xFFFFFFFF, 0xFF000000, 0xFFFFFF00};

// Green drops by one per step, which keeps up to 256 entries distinct. Entry 0 is pure green, easy
// to tell from black; entry 5 is (35, 250, 65).
QList<QRgb> Palette(int n) {
  QList<QRgb> p;
  for (int i = 0; i < n; ++i)
    p << qRgb(i * 7 % 256, 255 - i % 256, i * 13 % 256);
  return p;
}

// A 3 x 2 picture, 8 bits with a palette, every pixel distinct.
Dib Small() {
  // The indices run from 0 to 5. info is 40 + 6 * 4 = 64 bytes and bits 2 rows of 4, which makes
  // 84 bytes once wrapped by Zypi.
  return MakeDib(3, 2, 8, Palette(6), [](int x, int y) { return uint32_t(x + 3 * y); });
}

class SPIBmpTest : public ::testing::Test {
protected:
  // Call it once per test: the new list is built before the old one is released, and a second
  // TSPIs beside a living one throws. Plug-ins load in name order, so ina comes before inb.
  void Load(const QStringList &variants) {
    m_spis = std::make_unique<TSPIs>();
    m_spis->SearchPlugins(spitest::PluginFolder(variants) + QStringLiteral("/*.spi"));
    ASSERT_EQ(m_spis->Count(), variants.size());
  }
  QString File(const QString &name, const QByteArray &bytes) { return Write(m_dir, name, bytes); }

  const QString m_dir = QString::fromStdString(zytest::makeTempDir("pics"));
  std::unique_ptr<TSPIs> m_spis;
};

// Loads one 5 x 3 picture per depth and compares every pixel with the value it was built from.
TEST_F(SPIBmpTest, EveryDepthDecodesWithItsPalette) {
  Load({"ina"});
  struct Case {
    int bpp;
    QList<QRgb> palette;
    bool topDown;
  };
  const Case cases[] = {{1, {0xFF000000, 0xFFFFFFFF}, false},
                        {4, Palette(16), false},
                        {8, Palette(256), false},
                        {8, Palette(6), true},
                        {16, {}, false},
                        {24, {}, false},
                        {32, {}, false},
                        {24, {}, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, top-down " << c.topDown);
    const int n = c.palette.isEmpty() ? int(kColors.size()) : int(c.palette.size());
    // Neighbouring pixels and rows get different indices, so a swapped row or a wrong stride shows
    // up. The modulo keeps the index inside the palette: with 6 colours the last pixel is (4 + 3 *
    // 2) % 6 = 4.
    auto index = [n](int x, int y) { return uint32_t((x + 3 * y) % n); };
    const Dib dib = MakeDib(
        5, 3, c.bpp, c.palette,
        [&](int x, int y) {
          // MakeDib takes 0xRRGGBB, hence the mask that drops the alpha byte.
          return c.palette.isEmpty() ? kColors[index(x, y)] & 0xFFFFFF : index(x, y);
        },
        c.topDown);
    TSPIBitmap bmp;
    bmp.LoadFromFile(File("p.zyp", Zypi(dib)));
    ASSERT_EQ(bmp.Image.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        // The wanted colour is opaque even at 32 bits, where the stored fourth byte is 0: that
        // byte must not be taken as alpha.
        QRgb want = c.palette.isEmpty() ? kColors[index(x, y)] : c.palette[index(x, y)];
        if (c.bpp == 16) // five bits a channel
          want &= 0xFFF8F8F8;
        EXPECT_EQ(bmp.Image.pixel(x, y), want) << x << "," << y;
      }
    if (c.bpp == 4) { // the 16-colour picture keeps its palette
      EXPECT_EQ(bmp.Image.colorTable(), c.palette);
    }
  }
}

TEST_F(SPIBmpTest, GraphicKeepsTheBitmapAndWritesItAsBmp) {
  Load({"ina"});
  const QList<QRgb> palette = Palette(16);
  const Dib dib = MakeDib(
      3, 2, 4, palette, [](int x, int y) { return uint32_t(x + 3 * y); }, true);
  TSPIGraphic g;
  g.LoadFromFile(File("g.zyp", Zypi(dib)));
  EXPECT_FALSE(g.Empty());
  EXPECT_EQ(g.Width(), 3);
  EXPECT_EQ(g.Height(), 2); // stored top-down, still a positive height
  EXPECT_TRUE(g.FourBit());
  EXPECT_EQ(g.Palette(), palette);
  ASSERT_TRUE(g.Data()->InfoOk);
  EXPECT_EQ(g.Data()->PictureInfo.width, 3);
  EXPECT_EQ(g.Data()->PictureInfo.colorDepth, 4);

  const QByteArray bmp = g.SaveToBmp();
  // 16 palette entries give a header of 104 bytes; 3 pixels of 4 bits pad to 4 bytes a row, so 8
  // for both rows. With the 14-byte file header the BMP has 126 bytes.
  const int headerSize = 40 + 4 * 16, imageSize = 2 * 4;
  ASSERT_EQ(bmp.size(), 14 + headerSize + imageSize);
  EXPECT_TRUE(bmp.startsWith("BM"));
  EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 2), quint32(bmp.size()));
  // Offset 10 of a BMP file holds where the pixels start, here 118.
  EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 10), quint32(14 + headerSize));
  // Header, palette and rows must come out byte for byte, including the negative height.
  EXPECT_EQ(bmp.mid(14, headerSize), dib.info);
  EXPECT_EQ(bmp.mid(14 + headerSize), dib.bits);

  TSPIBitmap assigned;
  assigned.Assign(g);
  // Pixel (2, 1) was given index 2 + 3 * 1 = 5.
  EXPECT_EQ(assigned.Image.pixel(2, 1), palette[5]);
  EXPECT_FALSE(g.Empty()); // Assign leaves the handles
  auto owned = std::make_unique<TSPIGraphic>();
  owned->LoadFromFile(File("g.zyp", Zypi(dib)));
  assigned.AssignDecoded(std::move(owned));
  EXPECT_EQ(assigned.Image.colorTable(), palette);
  EXPECT_THROW(assigned.AssignDecoded(nullptr), EInvalidGraphic);
}

TEST_F(SPIBmpTest, EachCandidateIsTriedAtBothOffsetsBeforeTheNext) {
  Load({"ina", "inb"});
  spitest::Trace trace;
  // Long enough to have content at offset 128 too. The trace shows the first four bytes a plug-in
  // was given, so MACB means offset 0 and NOPE offset 128.
  QByteArray neither = MacBinary() + QByteArray(2048, 'x');
  neither.replace(128, 4, "NOPE");
  TSPIGraphic g;
  try {
    g.LoadFromFile(File("n.zyp", neither));
    ADD_FAILURE();
  } catch (const EInvalidGraphic &e) {
    EXPECT_STREQ(e.what(), "Susie Plugins could not decode");
  }
  // Both list ".zyp": the one loaded last first.
  EXPECT_EQ(trace.Lines(), QStringList({"B IsSupported MACB", "B IsSupported NOPE",
                                        "A IsSupported MACB", "A IsSupported NOPE"}));

  trace.Clear();
  const QString mac = File("m.zyp", MacBinary() + Zypi(Small()));
  g.LoadFromFile(mac);
  // B accepts the data at offset 128 and decodes from there, so A is not asked at all.
  EXPECT_EQ(trace.Lines(), QStringList({"B IsSupported MACB", "B IsSupported ZYPI",
                                        "B GetPictureInfo 0 128", "B GetPicture 0 128"}));
  EXPECT_EQ(g.Width(), 3);

  trace.Clear();
  // Changed after the plug-ins were loaded, so the setting has to be read at each load. Without it
  // offset 128 is not tried and the same file fails.
  m_spis->MacBinary = false;
  EXPECT_THROW(g.LoadFromFile(mac), EInvalidGraphic);
  EXPECT_EQ(trace.Lines(), QStringList({"B IsSupported MACB", "A IsSupported MACB"}));
}

TEST_F(SPIBmpTest, StreamsHandThePluginsTheWholeData) {
  Load({"inb"});
  spitest::Trace trace;
  const QByteArray data = MacBinary() + Zypi(Small());

  QByteArray bytes = data;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // A position away from the start must make no difference.
  buffer.seek(40);
  TSPIBitmap bmp;
  bmp.LoadFromStreamWithName(buffer, QStringLiteral("in-memory.zyp"));
  EXPECT_EQ(bmp.Image.size(), QSize(3, 2));
  // For data in memory the trace has 1 and the remaining length, 212 - 128 = 84, where a file
  // gives 0 and the offset.
  EXPECT_TRUE(trace.Lines().contains(QStringLiteral("B GetPicture 1 %1").arg(data.size() - 128)));

  // Any other stream is read from its start too.
  trace.Clear();
  QFile file(File("s.bin", data));
  file.open(QIODevice::ReadOnly);
  file.seek(200);
  TSPIGraphic g;
  // Without a name there is no extension to match, yet the plug-ins are still tried.
  g.LoadFromStreamWithName(file, QString());
  EXPECT_EQ(g.Width(), 3);

  // A failed load puts the stream back where it was.
  QByteArray junk(3000, 'j');
  QBuffer junkBuffer(&junk);
  junkBuffer.open(QIODevice::ReadOnly);
  junkBuffer.seek(7);
  EXPECT_THROW(bmp.LoadFromStreamWithName(junkBuffer, QStringLiteral("j.zyp")), EInvalidGraphic);
  EXPECT_EQ(junkBuffer.pos(), 7);
}

// Each case breaks the header of an otherwise good 3 x 2 picture. The plug-in hands over memory
// described by that header, so wrong sizes must be caught before any row or colour is read from
// it.
TEST_F(SPIBmpTest, DamagedBitmapHeadersAreRefusedBeforeReading) {
  Load({"ina"});
  struct Case {
    const char *what;
    std::function<void(Dib &)> damage;
  };
  const Case cases[] = {
      {"short header size", [](Dib &d) { Header(d).biSize = 12; }},
      {"larger header kind", [](Dib &d) { Header(d).biSize = 108; }},
      {"run-length compression", [](Dib &d) { Header(d).biCompression = 1; }},
      {"bit fields", [](Dib &d) { Header(d).biCompression = 3; }},
      {"300 colours at 8 bits", [](Dib &d) { Header(d).biClrUsed = 300; }},
      {"17 colours at 4 bits",
       [](Dib &d) {
         Header(d).biBitCount = 4;
         Header(d).biClrUsed = 17;
       }},
      {"colour table cut", [](Dib &d) { Header(d).biClrUsed = 0; }}, // 256 expected, 6 given
      {"pixel rows cut", [](Dib &d) { Header(d).biHeight = 1000; }},
      {"7 bits", [](Dib &d) { Header(d).biBitCount = 7; }},
      {"zero width", [](Dib &d) { Header(d).biWidth = 0; }},
      {"negative width", [](Dib &d) { Header(d).biWidth = -3; }},
      {"zero height", [](Dib &d) { Header(d).biHeight = 0; }},
      {"lowest height", [](Dib &d) { Header(d).biHeight = INT_MIN; }},
      {"size past 32 bits",
       [](Dib &d) {
         // With 32 bits and no colours the 40-byte header needs no table, which leaves the sizes
         // as the problem: about 2^33 bytes a row times 2^31 rows overflows even a signed 64-bit
         // product.
         Header(d).biBitCount = 32;
         Header(d).biClrUsed = 0;
         d.info.truncate(40);
         Header(d).biWidth = INT_MAX;
         Header(d).biHeight = INT_MAX;
       }},
      {"no header", [](Dib &d) { d.info.truncate(20); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh picture each time, so damage does not add up from case to case.
    Dib dib = Small();
    c.damage(dib);
    const QString path = File("bad.zyp", Zypi(dib));
    TSPIGraphic g;
    EXPECT_THROW(g.LoadFromFile(path), EInvalidGraphic);
    EXPECT_TRUE(g.Empty());
    TSPIBitmap bmp;
    EXPECT_THROW(bmp.LoadFromFile(path), EInvalidGraphic);
  }
}

// A header may list fewer colours than the pixels use; painting such a
// picture made Qt read past its colour table. Missing colours are black.
TEST_F(SPIBmpTest, PixelsPastTheColourTableAreBlack) {
  Load({"ina"});
  struct Case {
    int bpp;
    int colors;
    uint32_t past; // an index the table does not hold
  };
  const Case cases[] = {{8, 6, 0xDE}, {8, 1, 0xFF}, {4, 3, 15}, {1, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits, " << c.colors << " colours");
    const QList<QRgb> palette = Palette(c.colors);
    // Pixel (0, 0) is past the table, the others are colour 0.
    const Dib dib =
        MakeDib(3, 2, c.bpp, palette, [&](int x, int y) { return x + y == 0 ? c.past : 0u; });
    TSPIGraphic g;
    g.LoadFromFile(File("short.zyp", Zypi(dib)));
    TSPIBitmap viaQt; // the BMP of it through Qt's reader
    viaQt.LoadFromFile(File("short.bmp", g.SaveToBmp()));
    TSPIBitmap assigned;
    assigned.Assign(g);
    // All three routes must agree: the graphic's own image, its BMP read back by Qt, and the
    // assigned bitmap. The table has to be longer than the index used, not merely give black for
    // it.
    for (const QImage &image : {g.ToImage(), viaQt.Image, assigned.Image}) {
      EXPECT_GT(image.colorCount(), image.pixelIndex(0, 0));
      EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
      EXPECT_EQ(image.pixel(2, 1), palette[0]);
    }
    QImage canvas(3, 2, QImage::Format_RGB32);
    // White, so that a pixel left unpainted cannot pass for a black one.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    g.Draw(painter, canvas.rect());
    painter.end();
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(2, 1), palette[0]);
  }
}

// One progress call, copied so that it can be compared after the load has ended.
struct Event {
  const void *sender;
  TProgressStage stage;
  int percent;
  bool redraw;
  QRect rect;
  QString msg;
  bool operator==(const Event &o) const {
    return sender == o.sender && stage == o.stage && percent == o.percent && redraw == o.redraw &&
           rect == o.rect && msg == o.msg;
  }
};
// Found by GoogleTest through the namespace of Event. Sender and rect are not printed, so two
// events that look alike in a failure may differ in those.
void PrintTo(const Event &e, std::ostream *os) {
  *os << int(e.stage) << " " << e.percent << " " << e.redraw << " \"" << e.msg.toStdString()
      << "\"";
}

TEST_F(SPIBmpTest, ProgressTextsAndPercentages) {
  // The results fit 97 * done / total, rounded, plus 2: 1 of 3 gives 32 + 2 = 34. Running values
  // thus stay between 2 and 99, leaving 1 for the search before and 100 for the end.
  EXPECT_EQ(SPIProgressPercent(50, 100), 51); // 48.5 rounds to 49
  EXPECT_EQ(SPIProgressPercent(100, 100), 99);
  EXPECT_EQ(SPIProgressPercent(0, 100), 2);
  EXPECT_EQ(SPIProgressPercent(1, 3), 34);
  EXPECT_EQ(SPIProgressPercent(5, 0), 1); // MulDiv's -1 for a zero total

  Load({"inb"});
  const QString path = File("p.zyp", Zypi(Small()));
  const auto S = TProgressStage::psStarting, R = TProgressStage::psRunning,
             E = TProgressStage::psEnding;
  std::vector<Event> events;
  auto record = [&](const TProgressEventArgs &a) {
    events.push_back({a.sender, a.stage, a.percent, a.redrawNow, a.rect, a.msg});
  };
  TSPIGraphic g;
  g.OnProgress = record;
  g.LoadFromFile(path);
  // 2, 51 and 99 are the percentages checked above for 0, 50 and 100 of 100.
  const std::vector<Event> decode = {{&g, S, 0, false, {}, "Loading Graphic by Susie Plugin"},
                                     {&g, R, 1, false, {}, "Seeking enabled Susie Plugins"},
                                     {&g, R, 1, false, {}, "Loading by [inb.spi]"},
                                     {&g, R, 2, false, {}, ""},
                                     {&g, R, 51, false, {}, ""},
                                     {&g, R, 99, false, {}, ""},
                                     {&g, E, 100, true, {}, "Loaded Graphic by Susie Plugin"}};
  EXPECT_EQ(events, decode);

  // The bitmap passes the decode's stages on as its own and ends with its own.
  events.clear();
  TSPIBitmap bmp;
  bmp.OnProgress = record;
  bmp.LoadFromFile(path);
  ASSERT_EQ(events.size(), decode.size());
  // Stops before the last event, whose text and rect differ for the bitmap and are compared below.
  for (size_t i = 0; i + 1 < decode.size(); ++i) {
    Event want = decode[i];
    want.sender = &bmp;
    EXPECT_EQ(events[i], want);
  }
  EXPECT_EQ(events.back(), (Event{&bmp, E, 100, true, QRect(0, 0, 3, 2), "Loaded Graphic"}));

  // A failed load still ends its progress.
  events.clear();
  EXPECT_THROW(bmp.LoadFromFile(File("j.zyp", QByteArray(10, 'j'))), EInvalidGraphic);
  ASSERT_FALSE(events.empty());
  // The rect is still 3 x 2: the failed load has kept the size of the picture loaded before.
  EXPECT_EQ(events.back(), (Event{&bmp, E, 100, true, QRect(0, 0, 3, 2), "Loaded Graphic"}));
}

TEST_F(SPIBmpTest, AbortStopsOnePluginOtherErrorsPassOn) {
  Load({"ina", "inb"});
  const QString path = File("p.zyp", Zypi(Small()));
  spitest::Trace trace;
  TSPIGraphic g;
  // 51 is reached in the middle of GetPicture. EAbort gives up that plug-in and the next one is
  // tried; as both are aborted, the load ends as not decodable.
  g.OnProgress = [](const TProgressEventArgs &a) {
    if (a.percent == 51)
      throw EAbort();
  };
  EXPECT_THROW(g.LoadFromFile(path), EInvalidGraphic);
  EXPECT_TRUE(trace.Lines().contains("B GetPicture 0 0"));
  EXPECT_TRUE(trace.Lines().contains("A GetPicture 0 0"));

  trace.Clear();
  // Any other exception leaves the load unchanged. B is tried first, so A must not appear in the
  // trace.
  g.OnProgress = [](const TProgressEventArgs &a) {
    if (a.percent == 51)
      throw std::runtime_error("boom");
  };
  try {
    g.LoadFromFile(path);
    ADD_FAILURE();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "boom");
  }
  EXPECT_FALSE(trace.Lines().contains("A GetPicture 0 0"));
  EXPECT_TRUE(g.Empty());
}

TEST_F(SPIBmpTest, BmpFilesTryQtsReaderFirstOthersThePluginsFirst) {
  Load({"ina", "inb"});
  spitest::Trace trace;
  QImage real(4, 3, QImage::Format_RGB32);
  real.fill(qRgb(10, 200, 30));
  QByteArray bmpBytes;
  QBuffer buf(&bmpBytes);
  buf.open(QIODevice::WriteOnly);
  real.save(&buf, "BMP");

  TSPIBitmap bmp;
  // The upper-case extension counts as well. An empty trace proves that no plug-in was asked.
  bmp.LoadFromFile(File("real.BMP", bmpBytes));
  EXPECT_EQ(bmp.Image.pixel(3, 2), qRgb(10, 200, 30));
  EXPECT_TRUE(trace.Lines().isEmpty());

  // A damaged ".bmp" reaches the plug-ins; no filter lists ".bmp", so they
  // come in load order.
  bmp.LoadFromFile(File("fake.bmp", Zypi(Small())));
  EXPECT_EQ(bmp.Image.size(), QSize(3, 2));
  EXPECT_EQ(trace.Lines().value(0), "A IsSupported ZYPI");

  // Another name goes to the plug-ins first, then to the BMP reader only
  // (a PNG is no bitmap).
  trace.Clear();
  bmp.LoadFromFile(File("real.zyp", bmpBytes));
  EXPECT_EQ(bmp.Image.size(), QSize(4, 3));
  QStringList tried = trace.Lines();
  for (QString &line : tried)
    line.truncate(13); // without the bytes seen
  // Both plug-ins refuse at both offsets before the BMP reader gets its turn.
  EXPECT_EQ(tried,
            QStringList({"B IsSupported", "B IsSupported", "A IsSupported", "A IsSupported"}));
  QByteArray png;
  QBuffer pngBuf(&png);
  pngBuf.open(QIODevice::WriteOnly);
  real.save(&pngBuf, "PNG");
  EXPECT_THROW(bmp.LoadFromFile(File("png.zyp", png)), EInvalidGraphic);

  // A missing file: the graphic reports the file error, the bitmap its own.
  EXPECT_THROW(TSPIGraphic().LoadFromFile(m_dir + "/missing.zyp"), EFOpenError);
  EXPECT_THROW(bmp.LoadFromFile(m_dir + "/missing.zyp"), EInvalidGraphic);

  // The registered class reads through the bitmap; null when nothing decodes.
  const TGraphicClass cls = SPIBitmapGraphicClass();
  EXPECT_EQ(cls.load(File("c.zyp", Zypi(Small()))).size(), QSize(3, 2));
  EXPECT_TRUE(cls.load(File("c.zyp", png)).isNull());

  // Without a plug-in list nothing decodes.
  const QString small = File("small.zyp", Zypi(Small()));
  // The file exists and decoded fine before, so the missing list is what makes this load fail.
  m_spis.reset();
  EXPECT_THROW(TSPIGraphic().LoadFromFile(small), EInvalidGraphic);
}

// The wide picture has a preview in this plug-in, the narrow one has none. The preview is a single
// black pixel, so size and colour both tell it from the red picture.
TEST_F(SPIBmpTest, PreviewFirstWhenAskedForThenThePicture) {
  Load({"inpv"});
  spitest::Trace trace;
  const auto red = [](int, int) { return 0xFF0000u; };
  const QString wide = File("w.zyv", Zypi(MakeDib(2, 1, 24, {}, red)));
  const QString narrow = File("n.zyv", Zypi(MakeDib(1, 1, 24, {}, red)));
  TSPIBitmap bmp;

  bmp.LoadFromFile(wide); // GraphicPreview is off by default
  EXPECT_EQ(bmp.Image.size(), QSize(2, 1));
  EXPECT_FALSE(trace.Lines().contains("P GetPreview 0 0"));

  m_spis->GraphicPreview = true;
  trace.Clear();
  bmp.LoadFromFile(wide);
  EXPECT_EQ(bmp.Image.size(), QSize(1, 1)); // the preview
  EXPECT_EQ(bmp.Image.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_FALSE(trace.Lines().contains("P GetPicture 0 0"));

  // No preview: the picture itself.
  bmp.LoadFromFile(narrow);
  EXPECT_EQ(bmp.Image.pixel(0, 0), qRgb(255, 0, 0));
  // The trace was not cleared after the wide picture, but that one left no GetPicture line, so
  // this line stems from the narrow one.
  EXPECT_TRUE(trace.Lines().contains("P GetPicture 0 0"));
}

} // namespace
