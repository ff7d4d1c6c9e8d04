/*
 * Checks a cache that maps file extensions to rows of icons, each row with a large (32) and a
 * small (16) image. Row 0 is the default and answers for whatever is not listed. Rows come from a
 * rebuild, from single additions or from a pair of files, one for the images and one for the
 * extensions, which must agree row for row. The tests follow the cycle of load, add and save,
 * comparing pixels or whole file bytes, and make sure that a refused load leaves the rows in
 * place.
 */
#include "ZyFileAssocIcon.h"

#include "support/TestEnv.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

using zy::EIconCacheError;
using zy::TZyAssocIcon;

namespace {

// One flat colour, so that the centre pixel is enough to tell which picture a row holds.
QIcon Solid(QColor c, int size) {
  QPixmap pm(size, size);
  pm.fill(c);
  return QIcon(pm);
}

QRgb CentreOf(const QPixmap &pm) {
  return pm.toImage().pixel(pm.width() / 2, pm.height() / 2);
}

QByteArray ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Files {
  QString icons, exts;
};

// The returned pair is filled in the order of the members: icons first, then extensions.
Files TempFiles() {
  const QString dir = QString::fromStdString(zytest::makeTempDir("assoc"));
  return {dir + "/QVASSOCI.DAT", dir + "/QVASSOCE.DAT"};
}

// What the main window does at every start: the book and page rows.
void AddItemIcons(TZyAssocIcon &cache) {
  // Both calls add a row the first time and replace it in a cache that already lists the
  // extension. In an empty cache they become rows 0 and 1.
  cache.AddIcon(".qv_book", Solid(Qt::red, 32), Solid(Qt::red, 16));
  cache.AddIcon(".qv_page", Solid(Qt::blue, 32), Solid(Qt::blue, 16));
}

class SmallCache : public testing::Test {
protected:
  void SetUp() override {
    // Has to come first: row 0 is the one that unknown extensions and missing icons fall back to.
    cache.AddIcon(".*", QIcon(), QIcon());
    cache.AddIcon(".txt", Solid(Qt::green, 32), Solid(Qt::green, 16));
    cache.AddIcon(".jpg", Solid(Qt::yellow, 32), Solid(Qt::yellow, 16));
  }
  TZyAssocIcon cache;
};

} // namespace

TEST_F(SmallCache, IconIndexOfMatchesExtensionsWithDotIgnoringCase) {
  // The match needs the dot and the exact text apart from case: "txt" and ".txt " with a blank at
  // the end both give the default row.
  const struct {
    const char *ext;
    int row;
  } cases[] = {{".txt", 1}, {".TXT", 1},   {".Jpg", 2}, {"txt", 0},
               {"", 0},     {".never", 0}, {".*", 0},   {".txt ", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(cache.IconIndexOf(c.ext), c.row) << c.ext;

  // Both slashes end a folder name, so "dir.jpg/file" and "C:\x.txt\y" have no extension. Of
  // several suffixes the last one counts: "x.tar.txt" gives the row of .txt.
  const struct {
    const char *file;
    int row;
  } files[] = {{"/a/b.TXT", 1},   {"dir.jpg/file", 0}, {"C:\\x.txt\\y", 0},
               {"arc\\m.jpg", 2}, {"noext", 0},        {"x.tar.txt", 1}};
  for (const auto &f : files)
    EXPECT_EQ(cache.IconIndexOfFile(f.file), f.row) << f.file;
}

TEST_F(SmallCache, AddIconReplacesListedExtension) {
  // The extension is found whatever its case, so row 1 gets the new pictures and the count stays
  // 3. The row keeps its first spelling, ".txt".
  EXPECT_EQ(cache.AddIcon(".TXT", Solid(Qt::red, 32), Solid(Qt::red, 16)), 1);
  EXPECT_EQ(cache.RowCount(), 3);
  EXPECT_EQ(CentreOf(cache.LargeImage(1)), QColor(Qt::red).rgb());
  EXPECT_EQ(cache.Extensions()[1], ".txt");

  EXPECT_EQ(cache.AddIcon(".new", QIcon(), QIcon()), 3);
  EXPECT_EQ(cache.RowCount(), 4);
  EXPECT_EQ(cache.IconIndexOf(".NEW"), 3);
  EXPECT_EQ(cache.Count(), 0); // rows built or loaded only

  // A missing icon shows the default row's images, at the list sizes.
  EXPECT_EQ(cache.LargeImage(3).toImage(), cache.LargeImage(0).toImage());
  EXPECT_EQ(cache.SmallImage(3).size(), QSize(16, 16));
  // A row beyond the end gives the default picture instead of failing.
  EXPECT_EQ(cache.LargeImage(99).toImage(), cache.LargeImage(0).toImage());
}

// Saving again after a load writes the rows changed since; an unchanged cache
// comes out byte for byte as it was read.
TEST_F(SmallCache, SavingAgainWritesChangedRows) {
  const Files f = TempFiles();
  cache.SaveToFiles(f.icons, f.exts);
  const QByteArray saved = ReadAll(f.icons);

  TZyAssocIcon loaded;
  loaded.LoadFromFiles(f.icons, f.exts);
  // Replacing a picture with an equal one must not show in the file, or the icons file would
  // change at every start.
  loaded.AddIcon(".txt", Solid(Qt::green, 32), Solid(Qt::green, 16)); // the same picture
  loaded.SaveToFiles(f.icons, f.exts);
  EXPECT_EQ(ReadAll(f.icons), saved);

  // Only the large image changes colour while the small one stays green, so the checks below show
  // that the two lists are written separately. The .png row is new since the load.
  loaded.AddIcon(".txt", Solid(Qt::red, 32), Solid(Qt::green, 16));
  loaded.AddIcon(".png", Solid(Qt::blue, 32), Solid(Qt::blue, 16));
  loaded.SaveToFiles(f.icons, f.exts);
  TZyAssocIcon again;
  again.LoadFromFiles(f.icons, f.exts);
  EXPECT_EQ(CentreOf(again.LargeImage(1)), QColor(Qt::red).rgb());
  EXPECT_EQ(CentreOf(again.SmallImage(1)), QColor(Qt::green).rgb());
  EXPECT_EQ(CentreOf(again.SmallImage(again.IconIndexOf(".png"))), QColor(Qt::blue).rgb());
}

TEST(ZyFileAssocIcon, RebuildGivesDefaultRowAndOneRowPerExtension) {
  TZyAssocIcon cache;
  cache.RebuildIcons();
  // Stops here if the rebuild gave too few rows, since the checks below index into them.
  ASSERT_GT(cache.RowCount(), 100);
  EXPECT_EQ(cache.Extensions()[0], ".*");
  EXPECT_EQ(cache.Count(), cache.RowCount());
  EXPECT_GT(cache.IconIndexOf(".txt"), 0);
  EXPECT_GT(cache.IconIndexOf(".PNG"), 0);
  // With an icon theme installed, types show their own icons.
  if (!QIcon::fromTheme("image-x-generic").isNull()) {
    const QImage png = cache.LargeImage(cache.IconIndexOf(".png")).toImage();
    EXPECT_NE(png, cache.LargeImage(0).toImage());
    EXPECT_NE(png, cache.LargeImage(cache.IconIndexOf(".txt")).toImage());
  }
  // Kept in lower case because the lookup ignores case: two spellings of one extension would leave
  // a row that no search reaches.
  QSet<QString> seen;
  for (int i = 0; i < cache.RowCount(); ++i) {
    const QString ext = cache.Extensions()[i];
    EXPECT_TRUE(ext.startsWith('.')) << ext.toStdString();
    EXPECT_FALSE(seen.contains(ext.toLower())) << ext.toStdString();
    seen.insert(ext.toLower());
    EXPECT_EQ(cache.LargeImages()[i].size(), QSize(32, 32));
    EXPECT_EQ(cache.SmallImages()[i].size(), QSize(16, 16));
  }
}

TEST(ZyFileAssocIcon, SaveLoadRoundTrip) {
  TZyAssocIcon built;
  built.RebuildIcons();
  // These two rows are not counted by Count() in the built cache, but they are once read from the
  // files. That is why the loaded Count() is compared with the built RowCount().
  AddItemIcons(built);
  const Files f = TempFiles();
  built.SaveToFiles(f.icons, f.exts);

  TZyAssocIcon loaded;
  loaded.LoadFromFiles(f.icons, f.exts);
  EXPECT_EQ(loaded.Extensions(), built.Extensions());
  EXPECT_EQ(loaded.Count(), built.RowCount());
  for (const char *ext : {".txt", ".HTML", ".qv_book", ".qv_page", "bad", ".zzz"})
    EXPECT_EQ(loaded.IconIndexOf(ext), built.IconIndexOf(ext)) << ext;
  // Samples the first two rows, the middle and the last, where a slip in the position within the
  // stored image would show.
  for (int i : {0, 1, built.RowCount() / 2, built.RowCount() - 1}) {
    // Images compare equal only in the same pixel format, and one that went through a file may
    // come back in another, so both sides are converted.
    EXPECT_EQ(loaded.LargeImage(i).toImage().convertToFormat(QImage::Format_ARGB32),
              built.LargeImage(i).toImage().convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(loaded.SmallImage(i).toImage().convertToFormat(QImage::Format_ARGB32),
              built.SmallImage(i).toImage().convertToFormat(QImage::Format_ARGB32));
  }

  QFile e(f.exts);
  ASSERT_TRUE(e.open(QIODevice::ReadOnly));
  const QByteArray text = e.readAll();
  EXPECT_TRUE(text.startsWith(".*\r\n"));
  // Each row has its own line and the last one ends in a break too, so breaks and rows are equal
  // in number.
  EXPECT_EQ(text.count("\r\n"), built.RowCount());
}

TEST(ZyFileAssocIcon, RowCountStaysStableOverStartCycles) {
  const Files f = TempFiles();
  TZyAssocIcon first;
  first.RebuildIcons();
  AddItemIcons(first);
  first.SaveToFiles(f.icons, f.exts);
  const int rows = first.RowCount();
  const QByteArray bytes = ReadAll(f.icons);

  // Each turn stands for one program start: load, add the book and page rows, save. If the
  // additions were appended instead of replaced, the count would grow by two a turn.
  for (int cycle = 0; cycle < 2; ++cycle) {
    TZyAssocIcon cache;
    cache.LoadFromFiles(f.icons, f.exts);
    AddItemIcons(cache);
    EXPECT_EQ(cache.RowCount(), rows);
    cache.SaveToFiles(f.icons, f.exts);
  }
  EXPECT_EQ(ReadAll(f.icons), bytes);
}

TEST(ZyFileAssocIcon, DamagedFilesRaiseAndLeaveCacheAsItWas) {
  const Files f = TempFiles();
  TZyAssocIcon source;
  source.AddIcon(".*", QIcon(), QIcon());
  source.AddIcon(".txt", Solid(Qt::green, 32), Solid(Qt::green, 16));
  source.AddIcon(".jpg", Solid(Qt::yellow, 32), Solid(Qt::yellow, 16));
  source.SaveToFiles(f.icons, f.exts);
  QFile in(f.icons);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray whole = in.readAll();
  in.close();

  TZyAssocIcon cache;
  // Gives the cache rows of its own, so that a load failing halfway would be seen to have changed
  // them.
  AddItemIcons(cache);
  auto expectRefused = [&](const QString &icons, const QString &exts, const char *what) {
    EXPECT_THROW(cache.LoadFromFiles(icons, exts), EIconCacheError) << what;
    EXPECT_EQ(cache.Extensions(), QStringList({".qv_book", ".qv_page"})) << what;
  };

  const Files cut = TempFiles();
  QFile::copy(f.exts, cut.exts);
  // Going by the layout written out in the strip test below, 6 falls inside the 8-byte mark, 14
  // inside the second number after it and 30 inside the four numbers before the first image. The
  // others cut into the later data, the last by a single byte.
  for (qsizetype len : {qsizetype(0), qsizetype(6), qsizetype(14), qsizetype(30), whole.size() / 2,
                        whole.size() - 1}) {
    QFile out(cut.icons);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(whole.left(len));
    out.close();
    expectRefused(cut.icons, cut.exts, qPrintable(QString("cut at %1").arg(len)));
  }

  // Bytes after the small list.
  {
    // The block closes the file, so that the extra byte is on disk before the load reads it.
    QFile out(cut.icons);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(whole + "x");
  }
  expectRefused(cut.icons, cut.exts, "trailing bytes");

  // One extension line fewer than images.
  QFile ex(cut.exts);
  ASSERT_TRUE(ex.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Two lines against three images: the rows could no longer be paired.
  ex.write(".*\r\n.txt\r\n");
  ex.close();
  expectRefused(f.icons, cut.exts, "line missing");

  expectRefused(f.icons, cut.exts + ".none", "no extensions file");
  expectRefused(cut.icons + ".none", f.exts, "no icons file");

  // The intact pair still loads, also when the last line lacks its break.
  cache.LoadFromFiles(f.icons, f.exts);
  // The same cache that refused the damaged files takes the intact pair, and its book and page
  // rows give way to the three loaded ones.
  EXPECT_EQ(cache.IconIndexOf(".JPG"), 2);
  EXPECT_EQ(cache.Count(), 3);
  ASSERT_TRUE(ex.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // A lone LF, a CR LF and a last line without a break still give three extensions.
  ex.write(".*\n.txt\r\n.jpg");
  ex.close();
  TZyAssocIcon handEdited;
  handEdited.LoadFromFiles(f.icons, cut.exts);
  EXPECT_EQ(handEdited.IconIndexOf(".jpg"), 2);
}

// The writer lays the images out in a squarish grid and a loaded cache saves
// its images back as they were read. A file in another layout (here a strip
// of three) would load, save back under the writer's header and then fail to
// load at every later start: it is refused at once and the cache rebuilt.
TEST(ZyFileAssocIcon, LayoutTheWriterDoesNotMakeIsRefused) {
  const Files f = TempFiles();
  QByteArray data;
  {
    QDataStream out(&data, QIODevice::WriteOnly);
    // Must be set before the first number, as the stream writes big-endian by default.
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw writing adds no length in front, which the mark and the image bytes must not have.
    out.writeRawData("ZYASSOCI", 8);
    out << quint32(1) << quint32(3);
    for (int size : {32, 16}) {
      // Three images in one row. The rest of the file is whole: both lists hold readable PNG data
      // with its true length, and three extension lines go with them, so the refusal is down to
      // the layout.
      QImage strip(3 * size, size, QImage::Format_ARGB32);
      strip.fill(Qt::green);
      QByteArray png;
      QBuffer buf(&png);
      buf.open(QIODevice::WriteOnly);
      ASSERT_TRUE(strip.save(&buf, "PNG"));
      out << quint32(size) << quint32(3) << quint32(3) << quint32(png.size());
      out.writeRawData(png.constData(), int(png.size()));
    }
  }
  for (const auto &[path, bytes] :
       {std::pair{f.icons, data}, {f.exts, QByteArray(".*\r\n.a\r\n.b\r\n")}}) {
    // Closed at the end of each turn, so both files are complete before the load.
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  TZyAssocIcon cache;
  EXPECT_THROW(cache.LoadFromFiles(f.icons, f.exts), EIconCacheError);
  EXPECT_EQ(cache.RowCount(), 0);
}
