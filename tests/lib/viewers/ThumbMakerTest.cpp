/*
 * Checks how a thumbnail is found, read and scaled. FindExifThumbnail answers the file position of
 * the TIFF block inside a JPEG, or 0, and ReadExifThumbnail takes that position and fetches the
 * embedded JPEG with the full picture's dimensions. The other tests cover the way without an
 * embedded thumbnail: decoding a file at reduced size, flattening transparency, scaling to the
 * wanted size and choosing the format by extension. Inputs are written to a new folder per test,
 * most of them built with single fields damaged through ExifOptions.
 */
#include "ThumbMaker.h"
#include "ThumbFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace zy;
using thumbtest::ExifOptions;

namespace {
QString Dir() {
  return QString::fromStdString(zytest::makeTempDir("maker"));
}

// Red depends on x alone and green on y alone, so a wrong column or row shows in its own channel.
// Values wrap at 256, which happens from x or y 26 on.
QImage Ramp(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixelColor(x, y, QColor((x * 10) % 256, (y * 10) % 256, (x + y) % 256));
  return img;
}
} // namespace

TEST(ThumbMakerTest, FindsTheApp1MarkerOnlyWithinSearchBytes) {
  const QString dir = Dir();
  const QImage main = thumbtest::Solid(64, 48, Qt::red), thumb = thumbtest::Solid(16, 12, Qt::blue);
  struct Case {
    // With padBefore 8 the marker starts at 10. It must start before 2 + searchBytes, so 9 reaches
    // it and 8 does not; a marker directly at 2 is accepted even with 0.
    int padBefore, searchBytes;
    bool found;
  } cases[] = {
      {0, 0, true},                // APP1 right after the start marker
      {0, -5, true},               // negative counts as 0
      {8, 0, false}, {8, 9, true}, // APP1 at 10: found with searchBytes 9...
      {8, 8, false},               // ...not when it starts at 2 + searchBytes
      {8, 32, true},
  };
  for (const Case &c : cases) {
    ExifOptions o;
    o.padBefore = c.padBefore;
    const QString f = thumbtest::WriteFile(dir, "s.jpg", thumbtest::MakeExifJpeg(main, thumb, o));
    // Starts as true, so the check below proves that the call itself clears it.
    bool err = true;
    const int64_t t = FindExifThumbnail(f, c.searchBytes, &err);
    EXPECT_FALSE(err);
    EXPECT_EQ(t > 0, c.found) << c.padBefore << "/" << c.searchBytes;
    if (c.found) {
      // The start marker (2), the padding, then the APP1 marker (2), its length (2) and the
      // identifier (6). Without padding the TIFF block is at 12.
      EXPECT_EQ(t, 2 + c.padBefore + 10);
    }
  }
}

TEST(ThumbMakerTest, ExifIdentifierAndFileKind) {
  const QString dir = Dir();
  const QImage main = thumbtest::Solid(64, 48, Qt::red), thumb = thumbtest::Solid(16, 12, Qt::blue);
  ExifOptions upper;
  // The identifier is accepted in capitals as well, while one differing letter rules it out.
  upper.ident = QByteArray("EXIF\0\0", 6);
  ExifOptions other;
  other.ident = QByteArray("Exix\0\0", 6);
  EXPECT_GT(
      FindExifThumbnail(
          thumbtest::WriteFile(dir, "u.jpg", thumbtest::MakeExifJpeg(main, thumb, upper)), 32),
      0);
  EXPECT_EQ(
      FindExifThumbnail(
          thumbtest::WriteFile(dir, "o.jpg", thumbtest::MakeExifJpeg(main, thumb, other)), 32),
      0);
  EXPECT_EQ(
      FindExifThumbnail(thumbtest::WriteFile(dir, "p.png", thumbtest::Encode(main, "PNG")), 32), 0);
  EXPECT_EQ(
      FindExifThumbnail(thumbtest::WriteFile(dir, "plain.jpg", thumbtest::Encode(main, "JPG")), 32),
      0);
  // The file ends in the middle of a marker.
  EXPECT_EQ(FindExifThumbnail(thumbtest::WriteFile(dir, "t.jpg", "\xFF\xD8\xFF"), 32), 0);
  // A file that cannot be opened also answers 0; only err tells it from a file without a
  // thumbnail.
  bool err = false;
  EXPECT_EQ(FindExifThumbnail(dir + "/none.jpg", 32, &err), 0);
  EXPECT_TRUE(err);
}

TEST(ThumbMakerTest, ReadsTheThumbnailInBothByteOrders) {
  const QString dir = Dir();
  const QImage main = thumbtest::Solid(64, 48, Qt::red), thumb = thumbtest::Solid(40, 30, Qt::blue);
  for (bool big : {false, true})
    for (bool shortDims : {false, true}) {
      ExifOptions o;
      o.bigEndian = big;
      o.shortDims = shortDims;
      o.width = 4000;
      o.height = 3000;
      const QString f = thumbtest::WriteFile(dir, "e.jpg", thumbtest::MakeExifJpeg(main, thumb, o));
      TExifThumb ex;
      ASSERT_TRUE(ReadExifThumbnail(f, FindExifThumbnail(f, 32), ex)) << big << shortDims;
      EXPECT_EQ(ex.width, 4000);
      EXPECT_EQ(ex.height, 3000);
      const QImage decoded = QImage::fromData(ex.jpeg, "jpeg");
      EXPECT_EQ(decoded.size(), QSize(40, 30));
      // The main picture is red and the thumbnail blue, so little red shows that the right one was
      // read. The margin allows for JPEG loss.
      EXPECT_LT(qRed(decoded.pixel(20, 15)), 40);
    }
}

TEST(ThumbMakerTest, MissingOrDamagedExifDirectoryKeepsTheThumbnail) {
  const QString dir = Dir();
  const QImage main = thumbtest::Solid(64, 48, Qt::red), thumb = thumbtest::Solid(40, 30, Qt::blue);
  struct Case {
    const char *name;
    quint32 exifDirOffset;
    int width;
  } cases[] = {
      {"no directory", 0, 0},
      {"directory past the block", 0x7FFF0000, 4000},
      {"directory cut at the block's end", 0, 4000}, // offset set below
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    ExifOptions o;
    o.width = c.width;
    o.height = c.width ? 3000 : 0;
    o.exifDirOffset = c.exifDirOffset;
    QByteArray bytes = thumbtest::MakeExifJpeg(main, thumb, o);
    // Only the third case has offset 0 together with a width, so it alone is built twice.
    if (c.exifDirOffset == 0 && c.width) {
      // Point at the last two bytes of the block: the entry count fits, the entries do not.
      const qint64 tiffAt = FindExifThumbnail(thumbtest::WriteFile(dir, "probe.jpg", bytes), 32);
      // The segment length stands 8 bytes before the TIFF block. It counts itself (2) and the
      // identifier (6), so taking off 8 leaves the size of the TIFF block.
      const int segment = (uchar(bytes[tiffAt - 8]) << 8 | uchar(bytes[tiffAt - 7])) - 8;
      o.exifDirOffset = quint32(segment - 2);
      // The new offset replaces a field of fixed size, so the block keeps its length and the
      // computed position stays right.
      bytes = thumbtest::MakeExifJpeg(main, thumb, o);
    }
    const QString f = thumbtest::WriteFile(dir, "x.jpg", bytes);
    TExifThumb ex;
    ASSERT_TRUE(ReadExifThumbnail(f, FindExifThumbnail(f, 32), ex));
    EXPECT_EQ(QImage::fromData(ex.jpeg, "jpeg").size(), QSize(40, 30));
    // A directory that cannot be read costs only the dimensions, which stay 0 as if they had been
    // left out.
    EXPECT_EQ(ex.width, 0);
    EXPECT_EQ(ex.height, 0);
  }
}

TEST(ThumbMakerTest, DamagedOrMissingExifThumbnailIsRefused) {
  const QString dir = Dir();
  const QImage main = thumbtest::Solid(64, 48, Qt::red), thumb = thumbtest::Solid(40, 30, Qt::blue);
  ExifOptions uncompressed;
  uncompressed.compression = 1;
  ExifOptions noOffset;
  noOffset.withOffset = false;
  ExifOptions manyEntries;
  manyEntries.ifd0Count = 0xFFFF;
  ExifOptions farOffset;
  farOffset.jpegOffset = 0x7FFFFFF0;
  // Four ways to fail: the thumbnail is marked as not JPEG, its offset entry is absent, the first
  // directory claims 65535 entries, or the offset points past the block.
  for (const ExifOptions &o : {uncompressed, noOffset, manyEntries, farOffset}) {
    const QString f = thumbtest::WriteFile(dir, "d.jpg", thumbtest::MakeExifJpeg(main, thumb, o));
    TExifThumb ex;
    EXPECT_FALSE(ReadExifThumbnail(f, FindExifThumbnail(f, 32), ex));
    EXPECT_TRUE(ex.jpeg.isEmpty());
  }
  // A file cut inside its EXIF block.
  const QByteArray whole = thumbtest::MakeExifJpeg(main, thumb, {});
  // The TIFF block starts at 12, so the cuts fall right after the byte-order mark, inside the
  // first directory, inside the EXIF directory and ten bytes into the thumbnail itself.
  for (int cut : {14, 30, 60, 120}) {
    const QString f = thumbtest::WriteFile(dir, "c.jpg", whole.left(cut));
    TExifThumb ex;
    EXPECT_FALSE(ReadExifThumbnail(f, FindExifThumbnail(f, 32), ex)) << cut;
  }
}

TEST(ThumbMakerTest, ThumbnailSizes) {
  // The longer side becomes size and the other follows in proportion: 222 * 100 / 333 = 66.67
  // rounds to 67. A picture that already fits keeps its size and is not enlarged.
  struct Case {
    int w, h, size;
    QSize want;
  } cases[] = {
      {250, 100, 100, {100, 40}}, {1000, 10, 100, {100, 1}},   {10, 1000, 100, {1, 100}},
      {50, 50, 100, {50, 50}},    {100, 100, 100, {100, 100}}, {333, 222, 100, {100, 67}},
  };
  for (const Case &c : cases)
    for (bool fine : {true, false}) {
      QImage img = Ramp(c.w, c.h);
      ScaleThumbnail(img, c.size, fine);
      EXPECT_EQ(img.size(), c.want) << c.w << "x" << c.h << " fine " << fine;
      EXPECT_EQ(img.format(), QImage::Format_RGB888);
    }
}

TEST(ThumbMakerTest, FineWeightsAsDesigned) {
  // R = 0.5: a plain 2 x 2 average (the third row and column weigh 0).
  QImage img = Ramp(20, 20);
  // ScaleThumbnail replaces the picture in place, so the source is kept for the comparison.
  const QImage src = img;
  ScaleThumbnail(img, 10, true);
  // Red grows by 10 per column: for x = 4 columns 8 and 9 hold 80 and 90, so 85 is expected.
  for (int x : {0, 4, 9}) {
    double sum = 0;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        sum += src.pixelColor(2 * x + dx, 2 * x + dy).red();
    EXPECT_EQ(img.pixelColor(x, x).red(), int(std::nearbyint(sum / 4))) << x;
  }
  // R = 0.4 (250 -> 100): destination column 0 takes columns 0, 1, 2 at
  // weight 1 and column 3 at weight 0.5.
  QImage wide(250, 1, QImage::Format_RGB888);
  const int v[] = {10, 20, 30, 200};
  for (int x = 0; x < 250; ++x)
    wide.setPixelColor(x, 0, QColor(x < 4 ? v[x] : 0, 0, 0));
  ScaleThumbnail(wide, 100, true);
  EXPECT_EQ(wide.size(), QSize(100, 1)); // Round(0.4) is 0, raised to 1
  // 160 / 3.5 = 45.71, so 46.
  EXPECT_EQ(wide.pixelColor(0, 0).red(), int(std::nearbyint((10 + 20 + 30 + 0.5 * 200) / 3.5)));
  // Draft takes the nearest source pixel.
  QImage draft = Ramp(20, 20);
  ScaleThumbnail(draft, 10, false);
  // Halving maps (3, 7) to (6, 14), whose value must arrive unblended.
  EXPECT_EQ(draft.pixelColor(3, 7), src.pixelColor(6, 14));
}

TEST(ThumbMakerTest, LargeJpegDecodesAtReducedScaleWithFullSize) {
  const QString dir = Dir();
  const QString f = thumbtest::WriteFile(
      dir, "big.jpg", thumbtest::Encode(thumbtest::Solid(1600, 1200, Qt::green), "JPG"));
  QSize full;
  // full receives the size stored in the file, not that of the smaller decoded picture.
  const QImage img = DecodeForThumbnail(f, "jpeg", 100, &full);
  EXPECT_EQ(full, QSize(1600, 1200));
  EXPECT_EQ(img.size(), QSize(200, 150)); // 1/8 scale still covers 100
  EXPECT_TRUE(DecodeForThumbnail(dir + "/missing.jpg", "jpeg", 100, &full).isNull());
  // Transparent parts lie on white.
  QImage clear(4, 4, QImage::Format_ARGB32);
  // Qt::transparent has black colour values, so merely dropping the alpha channel would give black
  // instead of white.
  clear.fill(Qt::transparent);
  const QString png = thumbtest::WriteFile(dir, "a.png", thumbtest::Encode(clear, "PNG"));
  EXPECT_EQ(thumbtest::Rgb(DecodeForThumbnail(png, "png", 100, &full), 1, 1), 0xFFFFFFu);
}

// A decoder may hand over indices its colour table lacks; painting them
// read past the table. Missing colours are opaque black.
TEST(ThumbMakerTest, TransparentIndexedPictureFlattensWithEveryIndexCovered) {
  QImage indexed(3, 1, QImage::Format_Indexed8);
  // Two entries, so of the indices below 200 has no colour; 0 is transparent and 1 is blue.
  indexed.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 255, 255)});
  const uchar pixels[] = {0, 200, 1};
  std::copy(pixels, pixels + 3, indexed.scanLine(0));
  const QImage flat = FlattenToRgb888(indexed);
  EXPECT_EQ(thumbtest::Rgb(flat, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(thumbtest::Rgb(flat, 1, 0), 0x000000u);
  EXPECT_EQ(thumbtest::Rgb(flat, 2, 0), 0x0000FFu);
}

TEST(ThumbMakerTest, GraphicClassListMatchesExtensionsIgnoringAsciiCase) {
  TGraphicClassList l = TGraphicClassList::Defaults();
  // The positions below count on this default order, in which .jpg is second and .png is absent.
  ASSERT_EQ(l.Count(), 6);
  EXPECT_EQ(l.IndexOfExt(".JPG"), 1);
  EXPECT_EQ(l.IndexOfExt(".png"), -1);
  l.Add(".png", {"png", {}});
  l.Add(".PNG", {"other", {}});
  EXPECT_EQ(l.Classes(l.IndexOfExt(".Png")).format, "png"); // the first entry wins
  // The dot in the folder name must not be taken for the start of the extension.
  EXPECT_EQ(l.ClassForFile("/a.b/c.JPEG").format, "jpeg");
  // Here the only dot belongs to the folder, so the file has no extension and gets no class.
  EXPECT_FALSE(l.ClassForFile("/a.jpg/noext").isValid());
}
