/*
 * Checks the thumbnail cache from the key up: digests and their sorted list, the cache file with
 * its index, then the bitmap scaling and BMP coding behind the stored pictures. A record is a
 * 16-byte digest, a 4-byte little-endian length and a BMP, and the offsets that pass between
 * Append, Lookup and Read point at the BMP. Most file tests append, close the cache and look up
 * again, so the answer has to come from an index rebuilt from disk. Each of them works in a new
 * folder, so no cache file is shared.
 */
#include "BitmapUtils.h"
#include "HashLists.h"
#include "ThumbFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace zy;

namespace {
// Fills the digest from the front and leaves the rest zero, so {0x7F, 0xFF} is 7F FF followed by
// fourteen zero bytes. The list must not exceed 16 values.
TDigest DigestOf(std::initializer_list<int> head) {
  TDigest d{};
  int i = 0;
  for (int b : head)
    d[size_t(i++)] = uint8_t(b);
  return d;
}

// Each call makes a new folder and names a file in it that does not exist yet, so a test must keep
// the result to reopen the same cache.
QString CachePath() {
  return QDir(QString::fromStdString(zytest::makeTempDir("cache"))).filePath("QVTHUMB.CACHE");
}

QByteArray ReadAll(const QString &path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}
} // namespace

TEST(HashListTest, DigestIsMd5OfTheExactName) {
  const TDigest abc = MD5String("abc");
  // The raw bytes are shown in hex, which pins their order as well as their values.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(abc.data()), 16).toHex(),
            "900150983cd24fb0d6963f7d28e17f72");
  // Linux names differ by case: two files, two thumbnails.
  EXPECT_NE(MD5String("/p/A.jpg"), MD5String("/p/a.jpg"));
}

TEST(HashListTest, KeysAreSignedBigEndianAndSortSo) {
  // The first byte is the most significant, so 0x80 sets the sign bit and key1 becomes
  // 0x8000000000000001, a negative number.
  const TDigest high = DigestOf({0x80, 0, 0, 0, 0, 0, 0, 1});
  const TDigest low = DigestOf({0x01});
  const TDigest mid = DigestOf({0x7F, 0xFF});
  EXPECT_LT(MakeKey(high).key1, 0);
  EXPECT_EQ(MakeKey(low).key1, int64_t(0x0100000000000000));
  // Added as low, mid, high but expected as high, low, mid. An unsigned comparison would put high
  // last.
  THashList list;
  list.Add(low, 1);
  list.Add(mid, 2);
  list.Add(high, 3);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Item(0).data, 3); // negative first
  EXPECT_EQ(list.Item(1).data, 1);
  EXPECT_EQ(list.Item(2).data, 2);
  EXPECT_EQ(list.Item(list.IndexOf(mid)).data, 2);
  EXPECT_EQ(list.IndexOf(DigestOf({0x02})), -1);
}

TEST(HashListTest, DuplicatesKeepInsertionOrderOrAreRefused) {
  const TDigest d = DigestOf({5, 6, 7});
  THashList dup(true);
  dup.Add(DigestOf({9}), 0);
  // {5, 6, 7} sorts before {9}, so it goes in at 0. Its duplicate goes behind it at 1 and pushes
  // {9} on to 2, while IndexOf still answers the first of the equals.
  EXPECT_EQ(dup.Add(d, 1), 0);
  EXPECT_EQ(dup.Add(d, 2), 1);
  EXPECT_EQ(dup.Item(dup.IndexOf(d)).data, 1);
  THashList single(false);
  EXPECT_EQ(single.Add(d, 1), 0);
  // A refused duplicate answers -1 and leaves the list as it was.
  EXPECT_EQ(single.Add(d, 2), -1);
  EXPECT_EQ(single.Count(), 1);
}

TEST(ThumbCacheFileTest, RecordLayoutAndReadBack) {
  const QString path = CachePath();
  TThumbCacheFile cache;
  cache.SetFileName(path);
  const TDigest d = MD5String("/x/one.png");
  const QImage img = thumbtest::Solid(5, 3, QColor(10, 20, 30));
  const int64_t first = cache.Append(d, img);
  const int64_t second = cache.Append(d, thumbtest::Solid(2, 2, Qt::white));
  // The offset skips the digest (16) and the length (4), so even the first record of a file never
  // has offset 0.
  EXPECT_EQ(first, 20);
  cache.Close();

  const QByteArray raw = ReadAll(path);
  const QByteArray bmp = EncodeBmp24(img);
  ASSERT_GE(raw.size(), 20 + bmp.size());
  EXPECT_EQ(raw.left(16), QByteArray(reinterpret_cast<const char *>(d.data()), 16));
  EXPECT_EQ(qFromLittleEndian<qint32>(raw.constData() + 16), bmp.size());
  EXPECT_EQ(raw.mid(20, bmp.size()), bmp);
  EXPECT_EQ(raw.mid(20, 2), "BM");
  EXPECT_EQ(qFromLittleEndian<quint16>(raw.constData() + 20 + 28), 24); // bits per pixel
  // A 5 x 3 picture has rows of 15 bytes padded to 16, so its BMP takes 54 + 48 = 102 bytes. The
  // second BMP then starts at 20 + 102 + 20 = 142.
  EXPECT_EQ(second, 20 + bmp.size() + 20);

  // The cache was closed above, so Read has to open the file by itself.
  const QImage back = cache.Read(first);
  ASSERT_EQ(back.size(), QSize(5, 3));
  // The corner farthest from the origin shows that row order, padding and channel order all
  // survive. 10, 20, 30 is 0x0A141E.
  EXPECT_EQ(thumbtest::Rgb(back, 4, 2), 0x0A141Eu);
}

TEST(ThumbCacheFileTest, ReopenedCacheFindsItsRecords) {
  const QString path = CachePath();
  TThumbCacheFile cache;
  cache.SetFileName(path);
  const TDigest a = MD5String("/p/a.jpg"), b = MD5String("/p/b.jpg");
  const int64_t offA = cache.Append(a, thumbtest::Solid(4, 4, Qt::red));
  const int64_t offB = cache.Append(b, thumbtest::Solid(4, 4, Qt::blue));
  cache.Close();
  EXPECT_EQ(cache.Lookup(a), offA); // opens again and loads the index
  EXPECT_EQ(cache.Lookup(b), offB);
  // 0 can stand for "not found" because the first possible offset is 20.
  EXPECT_EQ(cache.Lookup(MD5String("/p/c.jpg")), 0);
  EXPECT_EQ(thumbtest::Rgb(cache.Read(offB), 0, 0), 0x0000FFu);
}

TEST(ThumbCacheFileTest, DamagedTailsEndTheIndexAtTheLastWholeRecord) {
  const TDigest good = MD5String("/good"), bad = MD5String("/bad");
  // Builds a record whose stated length and actual body size are chosen separately: tail(41, 40)
  // promises one byte more than follows.
  auto tail = [&](qint32 len, int extra) {
    QByteArray t(reinterpret_cast<const char *>(bad.data()), 16);
    QByteArray l(4, '\0');
    qToLittleEndian<qint32>(len, l.data());
    return t + l + QByteArray(extra, 'z');
  };
  struct Case {
    const char *name;
    QByteArray tail;
  } cases[] = {
      {"short digest", QByteArray(10, 'q')},
      {"length -1", tail(-1, 40)},
      {"length 0", tail(0, 40)},
      {"one past the end", tail(41, 40)},
      {"huge", tail(0x7FFFFFFF, 8)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = CachePath();
    TThumbCacheFile cache;
    cache.SetFileName(path);
    const int64_t off = cache.Append(good, thumbtest::Solid(3, 3, Qt::green));
    cache.Close();
    // Size of the file while it still ends with the good record, taken before the damage is added.
    const qint64 whole = QFileInfo(path).size();
    {
      // The inner scope closes the file, so the broken bytes are on disk before the cache opens
      // it.
      QFile f(path);
      f.open(QIODevice::Append);
      f.write(c.tail);
    }
    cache.Open();
    EXPECT_EQ(cache.Index().Count(), 1);
    EXPECT_EQ(cache.Lookup(good), off);
    EXPECT_EQ(cache.Lookup(bad), 0);
    // The broken tail is cut, so what is appended now is found next time.
    const TDigest later = MD5String("/later");
    const int64_t offLater = cache.Append(later, thumbtest::Solid(2, 2, Qt::red));
    // Had the tail been kept, the offset would be larger: "length 0" adds 20 + 40 bytes, which
    // would give whole + 80.
    EXPECT_EQ(offLater, whole + 20);
    cache.Close();
    EXPECT_EQ(cache.Lookup(later), offLater);
  }
}

TEST(ThumbCacheFileTest, OffsetsPastTwoGibibytes) {
  // A first record of almost 2 GiB, left as a hole in a sparse file.
  const QString path = CachePath();
  const TDigest big = MD5String("/big"), next = MD5String("/next");
  const qint32 len = 0x7FFFFF00;
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray head(reinterpret_cast<const char *>(big.data()), 16);
    head.append(4, '\0');
    qToLittleEndian<qint32>(len, head.data() + 16);
    // Only the 20-byte head is written. The resize below supplies the promised length without
    // storing it, so the record counts as whole, and a file system that refuses leads to a skip.
    f.write(head);
    if (!f.resize(20 + qint64(len)))
      GTEST_SKIP() << "no sparse file of 2 GiB here";
  }
  TThumbCacheFile cache;
  cache.SetFileName(path);
  const int64_t off = cache.Append(next, thumbtest::Solid(3, 2, Qt::blue));
  EXPECT_EQ(off, 20 + qint64(len) + 20);
  cache.Close();
  // The big record is only looked up, never read: its body is all zeros and no BMP.
  EXPECT_EQ(cache.Lookup(big), 20);
  EXPECT_EQ(cache.Lookup(next), off);
  EXPECT_EQ(thumbtest::Rgb(cache.Read(off), 2, 1), 0x0000FFu);
  cache.Close();
  QFile::remove(path);
}

TEST(ThumbCacheFileTest, EmptyFileGivesEmptyIndexAndBadOffsetsReadNothing) {
  const QString path = CachePath();
  TThumbCacheFile cache;
  cache.SetFileName(path);
  cache.Open();
  // Opening creates a missing file, which then counts as a cache without records.
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(cache.Index().Count(), 0);
  const int64_t off = cache.Append(MD5String("/a"), thumbtest::Solid(2, 2, Qt::red));
  // In turn: the start of the file, a place inside the first record's head, one inside its BMP,
  // and one far past the end. The 1 is widened first because an int cannot be shifted by 40.
  for (int64_t bad : {int64_t(0), int64_t(5), off + 3, int64_t(1) << 40})
    EXPECT_TRUE(cache.Read(bad).isNull()) << bad;
}

TEST(ThumbCacheFileTest, UnopenableCacheThrows) {
  TThumbCacheFile cache;
  // The folder "missing" does not exist, so the file cannot be created either.
  cache.SetFileName(QString::fromStdString(zytest::makeTempDir("nofolder")) + "/missing/x.cache");
  EXPECT_THROW(cache.Open(), std::runtime_error);
  EXPECT_FALSE(cache.IsOpen());
}

TEST(BitmapUtilsTest, ResampleWeightsAlongOneAxis) {
  // The weight is the share of source column start that lies between t0 and t1. For 1.5 to
  // 2.999999, column 1 is covered from 1.5 to 2 and weighs 0.5; column 2 is covered up to the end
  // and weighs 0.999999.
  struct Case {
    double t0, t1;
    int start;
    double weight;
  } cases[] = {
      {0, 1.499999, 0, 1.0},                                    // 3 -> 2, column 0
      {0, 1.499999, 1, 0.499999},   {1.5, 2.999999, 1, 0.5},    // column 1
      {1.5, 2.999999, 2, 0.999999}, {0, 0.499999, 0, 0.499999}, // enlarging: holds both ends
      {0.2, 3.5, 2, 1.0},                                       // strictly inside
  };
  for (const Case &c : cases)
    EXPECT_NEAR(ResampleWeight(c.t0, c.t1, c.start), c.weight, 1e-9) << c.t0 << " " << c.start;
}

TEST(BitmapUtilsTest, ResampleAveragesBlocksAndRepeatsWhenEnlarging) {
  QImage src(200, 100, QImage::Format_RGB888);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      src.setPixelColor(x, y, QColor((x * 7 + y * 3) % 256, (x + y) % 256, (x * y) % 256));
  const QImage half = ResampleBitmap(src, 100, 50);
  ASSERT_EQ(half.size(), QSize(100, 50));
  // Both corners and one inner pixel; each is compared with the mean of its own 2 x 2 source
  // block.
  for (auto [x, y] : {std::pair{0, 0}, {37, 21}, {99, 49}}) {
    double sum[3] = {0, 0, 0};
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        const QColor c = src.pixelColor(2 * x + dx, 2 * y + dy);
        sum[0] += c.red();
        sum[1] += c.green();
        sum[2] += c.blue();
      }
    const QColor got = half.pixelColor(x, y);
    // The last column/row weighs 0.999999, so a .5 average may round down.
    EXPECT_NEAR(got.red(), sum[0] / 4, 0.51);
    EXPECT_NEAR(got.green(), sum[1] / 4, 0.51);
    EXPECT_NEAR(got.blue(), sum[2] / 4, 0.51);
  }
  QImage small(10, 10, QImage::Format_RGB888);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      small.setPixelColor(x, y, QColor(x * 20, y * 20, 100));
  const QImage big = ResampleBitmap(small, 20, 20);
  // At exactly double size each source pixel fills a 2 x 2 block, so the match must be exact, with
  // no blending at the borders.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(big.pixelColor(x, y), small.pixelColor(x / 2, y / 2)) << x << "," << y;
  EXPECT_THROW(ResampleBitmap(QImage(), 10, 10), std::invalid_argument);
  EXPECT_THROW(ResampleBitmap(small, 0, 10), std::invalid_argument);
}

TEST(BitmapUtilsTest, BmpRoundTripAndRefusesDamage) {
  QImage img(7, 3, QImage::Format_RGB888); // 21 bytes a row: padded to 24
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x)
      img.setPixelColor(x, y, QColor(x * 30, y * 80, 7));
  const QByteArray bmp = EncodeBmp24(img);
  // 14 + 40 bytes of headers and three rows of 24 make 126.
  EXPECT_EQ(bmp.size(), 54 + 24 * 3);
  EXPECT_EQ(DecodeBmp24(bmp), img);
  // Qt's own BMP reader must agree, so an error that encoder and decoder share cannot cancel
  // itself out.
  EXPECT_EQ(QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB888), img);
  EXPECT_TRUE(DecodeBmp24(bmp.left(bmp.size() - 1)).isNull());
  // Twenty bytes end inside the headers, before any pixel.
  EXPECT_TRUE(DecodeBmp24(bmp.left(20)).isNull());
  QByteArray wide = bmp;
  // Byte 18 holds the width. At 100000 pixels a row would need 300000 bytes, far more than the
  // data has.
  qToLittleEndian<qint32>(100000, wide.data() + 18);
  EXPECT_TRUE(DecodeBmp24(wide).isNull());
}
