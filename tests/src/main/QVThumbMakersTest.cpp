// The scrap list's thumbnails that the main window makes: the desktop's
// cached thumbnail first, then pictures drawn for text and cursor files
// (HTML pages need the web engine: QVViewGuiTest), and the pieces they are
// made of.

#include "ViewFixture.h"

#include "DmFixture.h"
#include "QVDBUnit.h"
#include "QVNodeList.h"
#include "QVPictureFile.h"
#include "QVThumbMakers.h"
#include "lib/viewers/ImageExtract.h"
#include "lib/viewers/ImageListView.h"
#include "lib/zy/ZyFileAssocIcon.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTest>

namespace {

using MainThumbs = ViewFixture;

// Pixels darker than light grey: where something was drawn on white.
int DarkPixels(const QImage &image, const QRect &area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 160)
        ++n;
  return n;
}

QByteArray IcoBytes(const QList<QSize> &sizes) {
  // One icon file with several images, each in its own colour.
  QByteArray header(6, 0), entries, images;
  header[2] = 1;
  header[4] = char(sizes.size());
  int offset = 6 + 16 * int(sizes.size());
  for (int i = 0; i < sizes.size(); ++i) {
    QImage image(sizes[i], QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 90, 255, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    QByteArray entry(16, 0);
    entry[0] = char(sizes[i].width() & 0xff);
    entry[1] = char(sizes[i].height() & 0xff);
    entry[6] = 32;
    for (int b = 0; b < 4; ++b) {
      entry[8 + b] = char((png.size() >> (8 * b)) & 0xff);
      entry[12 + b] = char((offset >> (8 * b)) & 0xff);
    }
    entries += entry;
    images += png;
    offset += int(png.size());
  }
  return header + entries + images;
}

QByteArray Chunk(const QByteArray &id, const QByteArray &body) {
  QByteArray c = id;
  const quint32 n = quint32(body.size());
  for (int b = 0; b < 4; ++b)
    c += char((n >> (8 * b)) & 0xff);
  c += body;
  if (body.size() % 2)
    c += '\0';
  return c;
}

QByteArray AniBytes(const QList<QByteArray> &frames) {
  QByteArray list = "fram";
  for (const QByteArray &f : frames)
    list += Chunk("icon", f);
  const QByteArray body = "ACON" + Chunk("anih", QByteArray(36, 0)) + Chunk("LIST", list);
  return Chunk("RIFF", body);
}

TEST(ThumbMakers, PictureReductionKeepsProportionsAndAtLeastOnePixel) {
  const struct {
    QSize in, out;
  } cases[] = {{{200, 50}, {100, 25}},
               {{30, 60}, {50, 100}},
               {{32, 32}, {100, 100}},
               {{1000, 5}, {100, 1}},
               {{3, 900}, {1, 100}}};
  for (const auto &c : cases) {
    QImage one(c.in, QImage::Format_RGB32), two;
    one.fill(Qt::blue);
    ASSERT_TRUE(PictureToThumbnail(one, two)) << c.in.width();
    EXPECT_EQ(two.size(), c.out);
    EXPECT_EQ(two.pixelColor(0, 0), QColor(Qt::blue));
  }
  QImage none, two;
  EXPECT_FALSE(PictureToThumbnail(none, two));
  // With a file name the picture is read first; a transparent one on white.
  QImage clear(40, 20, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const QString path = QString::fromStdString(zytest::makeTempDir("pic")) + "/clear.png";
  ASSERT_TRUE(clear.save(path));
  ASSERT_TRUE(PictureToThumbnail(none, two, path));
  EXPECT_EQ(two.size(), QSize(100, 50));
  EXPECT_EQ(two.pixelColor(5, 5), QColor(Qt::white));
}

TEST(ThumbMakers, TextPageShowsTheFirstLinesOnWhite) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("text"));
  QByteArray twenty;
  for (int i = 0; i < 20; ++i)
    twenty += "Line " + QByteArray::number(i) + " MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\r\n";
  WriteBytes(dir + "/twenty.txt", twenty);
  QImage one, two;
  ASSERT_TRUE(MakeTextThumbnail(one, &two, dir + "/twenty.txt"));
  EXPECT_EQ(one.size(), QSize(150, 150));
  EXPECT_EQ(two.size(), QSize(100, 100));
  EXPECT_GT(DarkPixels(one, QRect(0, 0, 150, 14)), 20);
  EXPECT_GT(DarkPixels(one, QRect(0, 136, 150, 14)), 20); // drawn down to the edge
  // Without a second picture the page itself is the answer.
  QImage page;
  EXPECT_TRUE(MakeTextThumbnail(page, nullptr, dir + "/twenty.txt"));
  EXPECT_EQ(page, one);

  // Shift-JIS and UTF-8 files both give text; CR, LF and CR LF all end lines.
  WriteBytes(dir + "/sjis.txt", "\x93\xfa\x96\x7b\x8c\xea\r\x82\xa0\n\x82\xa2");
  WriteBytes(dir + "/utf8.txt", "日本語\rあ\nい");
  QImage sjis, utf8;
  ASSERT_TRUE(MakeTextThumbnail(sjis, nullptr, dir + "/sjis.txt"));
  ASSERT_TRUE(MakeTextThumbnail(utf8, nullptr, dir + "/utf8.txt"));
  EXPECT_EQ(sjis, utf8);
  EXPECT_GT(DarkPixels(sjis, QRect(0, 28, 40, 14)), 0); // a third line

  WriteBytes(dir + "/empty.txt", "");
  ASSERT_TRUE(MakeTextThumbnail(one, &two, dir + "/empty.txt"));
  EXPECT_EQ(DarkPixels(two, two.rect()), 0);
  EXPECT_EQ(two.size(), QSize(100, 100));
  EXPECT_FALSE(MakeTextThumbnail(one, &two, dir + "/missing.txt"));
}

TEST(ThumbMakers, IconsOfIconCursorAndAnimatedCursorFiles) {
  // The image nearest to 32 x 32 of those the file holds.
  const QByteArray ico = IcoBytes({{16, 16}, {48, 48}, {32, 32}});
  QImage icon = ExtractIconFromData(ico);
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_EQ(icon.pixel(1, 1), QColor::fromHsv(180, 255, 255).rgb());
  EXPECT_EQ(ExtractIconFromData(IcoBytes({{16, 16}, {64, 64}})).size(), QSize(16, 16));

  const QByteArray cursor = CursorBytes(32, 32, Qt::blue);
  EXPECT_EQ(ExtractIconFromData(cursor).pixelColor(3, 3), QColor(Qt::blue));
  // An animated cursor shows its first frame.
  const QByteArray ani = AniBytes({CursorBytes(32, 32, Qt::green), cursor});
  EXPECT_EQ(ExtractIconFromData(ani).pixelColor(3, 3), QColor(Qt::green));
  // Damaged files give nothing and never read past their end.
  QByteArray cut = ani.left(ani.size() - 200);
  const QByteArray damaged[] = {cut,
                                ani.left(20),
                                "RIFF\xff\xff\xff\x7f"
                                "ACONLIST",
                                QByteArray("\0\0\3\0", 4) + ico.mid(4),
                                QByteArray(),
                                "x"};
  for (const QByteArray &bad : damaged)
    EXPECT_TRUE(ExtractIconFromData(bad).isNull()) << bad.left(12).toHex().toStdString();

  const QString dir = QString::fromStdString(zytest::makeTempDir("cur"));
  WriteBytes(dir + "/a.cur", cursor);
  QImage one, two;
  ASSERT_TRUE(MakeIconThumbnail(one, two, dir + "/a.cur"));
  EXPECT_EQ(two.size(), QSize(100, 100)); // enlarged
  EXPECT_EQ(two.pixelColor(50, 50), QColor(Qt::blue));
  EXPECT_FALSE(MakeIconThumbnail(one, two, dir + "/none.cur"));
}

TEST(ThumbMakers, PicturesAreReadByContentWhenTheExtensionLies) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("lie"));
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(dir + "/really-png.jpg", "png"));
  EXPECT_EQ(LoadPictureFile(dir + "/really-png.jpg").size(), QSize(8, 6));
  WriteBytes(dir + "/junk.png", "junk");
  EXPECT_TRUE(LoadPictureFile(dir + "/junk.png").isNull());

  // A BMP under another name whose pixels use colours its table lacks:
  // painting it must not look past the table.
  QImage indexed(4, 2, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0)});
  indexed.fill(1);
  indexed.scanLine(0)[0] = 200;
  ASSERT_TRUE(indexed.save(dir + "/short-table.jpg", "bmp"));
  const QImage loaded = LoadPictureFile(dir + "/short-table.jpg");
  ASSERT_EQ(loaded.size(), QSize(4, 2));
  EXPECT_GT(loaded.colorCount(), loaded.pixelIndex(0, 0));
  EXPECT_EQ(loaded.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(loaded.pixel(3, 1), qRgb(0, 255, 0));
}

TEST_F(MainThumbs, APictureOfTodaysCamerasIsReadWholeAndGetsAThumbnail) {
  // 6000 x 6000 decodes to 144 MiB, past Qt's own 128 MiB limit.
  const QString dir = QString::fromStdString(zytest::makeTempDir("photo"));
  {
    QImage photo(6000, 6000, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    ASSERT_TRUE(photo.save(dir + "/photo.jpg", "jpeg", 50));
  }
  EXPECT_EQ(LoadPictureFile(dir + "/photo.jpg").size(), QSize(6000, 6000));
  QImage one, two;
  ASSERT_TRUE(PictureToThumbnail(one, two, dir + "/photo.jpg"));
  EXPECT_EQ(std::max(two.width(), two.height()), 100);
}

TEST(NodeListWriter, AListFilledAnewWhileAThumbnailIsMadeKeepsTheNewerRows) {
  // Making a thumbnail may run window events (the HTML maker waits for its
  // page); a change of page or view style then fills the list again.
  zy::TImageListView view;
  int calls = 0;
  view.OnLoadImage = [&](zy::TImageListView *list, zy::TImageListItem *, QImage &, bool &) {
    if (++calls != 2)
      return;
    TQVNodeListWriter newer(list);
    newer.Clear();
    newer.Add("/x/new.txt", "new", -1, {}, TNodeInfo());
  };
  {
    TQVNodeListWriter older(&view);
    older.Clear();
    for (const char *name : {"/x/a.txt", "/x/b.txt", "/x/c.txt"})
      older.Add(name, name, -1, {}, TNodeInfo());
  }
  ASSERT_EQ(view.Items()->Count(), 1);
  EXPECT_EQ(view.Items()->Item(0)->Caption(), "new");
}

TEST_F(MainThumbs, ListReadsEveryPictureFormatOfQtsReaders) {
  const zy::TGraphicClassList &classes = FormMain->ListView->GraphicClassList();
  const std::pair<const char *, const char *> cases[] = {
      {"a.png", "png"}, {"b.GIF", "gif"}, {"c.tiff", "tiff"}, {"d.jpg", "jpeg"}, {"e.bmp", "bmp"}};
  for (const auto &[file, format] : cases)
    EXPECT_EQ(classes.ClassForFile(file).format, format) << file;
  EXPECT_FALSE(classes.ClassForFile("f.txt").isValid());
}

TEST_F(MainThumbs, ListAsksTheWindowForTextCursorAndDesktopThumbnails) {
  auto load = [](const QString &file, QImage &bitmap) {
    zy::TImageListItem *item = FormMain->ListView->Items()->Add(file);
    bool handled = false;
    FormMain->ListView->OnLoadImage(FormMain->ListView, item, bitmap, handled);
    return handled;
  };
  QImage bitmap;
  ASSERT_TRUE(load(File("a.txt", "hello\r\nworld\r\n"), bitmap));
  EXPECT_EQ(bitmap.size(), QSize(100, 100));
  EXPECT_GT(DarkPixels(bitmap, QRect(0, 0, 50, 10)), 0);
  ASSERT_TRUE(load(File("a.cur", CursorBytes(32, 32, Qt::blue)), bitmap));
  EXPECT_EQ(bitmap.pixelColor(50, 50), QColor(Qt::blue));

  // Nothing for a missing file, a shortcut, or a picture the list reads.
  EXPECT_FALSE(load(dir_ + "/missing.txt", bitmap));
  EXPECT_FALSE(load(File("a.url", "[InternetShortcut]\r\nURL=http://example.com/\r\n"), bitmap));
  const QString png = Picture("p.png", 300, 200, Qt::red);
  EXPECT_FALSE(load(png, bitmap));

  // The desktop's cached thumbnail comes first, even for such a picture.
  QImage cached(100, 67, QImage::Format_RGB32);
  cached.fill(Qt::yellow);
  cached.setText("Thumb::URI", QString::fromUtf8(zy::ShellThumbnailUri(png)));
  cached.setText("Thumb::MTime", QString::number(QFileInfo(png).lastModified().toSecsSinceEpoch()));
  const QString thumb = zy::ShellThumbnailPath(png, "normal");
  QDir().mkpath(QFileInfo(thumb).path());
  ASSERT_TRUE(cached.save(thumb, "png"));
  ASSERT_TRUE(load(png, bitmap));
  EXPECT_EQ(bitmap.size(), QSize(100, 67));
  EXPECT_EQ(bitmap.pixelColor(5, 5), QColor(Qt::yellow));
}

TEST_F(MainThumbs, APageOfPicturesIsListedAtOnceAndItsThumbnailsFollow) {
  const int count = 12;
  for (int i = 0; i < count; ++i)
    AddScrap(
        Picture(QStringLiteral("p%1.png").arg(i), 1200, 900, QColor::fromHsv(i * 30, 255, 255)),
        cFTYPE_ID_PNG);
  zy::TImageListView *list = FormMain->ListView;
  EXPECT_EQ(list->ThumbSize(), kThumbnailSize);
  DM->spMakeList(list, book_, page_);
  ASSERT_EQ(list->Items()->Count(), count);
  // Listing reduces no picture itself: worker threads do, while the window
  // goes on answering.
  for (int i = 0; i < count; ++i)
    EXPECT_FALSE(list->Items()->Item(i)->HasThumbnail()) << i;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = 0; i < count; ++i)
          if (!list->Items()->Item(i)->HasThumbnail())
            return false;
        return list->ThreadsIdle();
      },
      30000));
}

TEST_F(MainThumbs, ArchiveMembersAreListedAtOnceAndExtractedOnlyForTheirThumbnails) {
  const QByteArray png = DmFixture::ReadFile(Picture("p.png", 300, 200, Qt::green));
  const QString zip = dir_ + "/pics.zip";
  WriteArchive(zip, {{"a/p0.png", png.toStdString()}, {"p1.png", png.toStdString()}});
  AddScrap("a/p0.png", cFTYPE_ID_PNG, zip);
  AddScrap("p1.png", cFTYPE_ID_PNG, zip);
  AddScrap("gone.png", cFTYPE_ID_PNG, zip);
  zy::TImageListView *list = FormMain->ListView;
  list->SetViewStyle(zy::ivsReport);
  DM->spMakeList(list, book_, page_);
  ASSERT_EQ(list->Items()->Count(), 3);
  auto item = [&](int i) { return list->Items()->Item(i); };
  EXPECT_EQ(item(0)->Caption(), "p0.png");
  EXPECT_EQ(item(0)->ImageIndex(), item(1)->ImageIndex()) << "the icon of the extension";
  // The report style shows no thumbnail: nothing is extracted for it.
  QTest::qWait(100);
  EXPECT_FALSE(QFileInfo::exists(item(0)->FileName()));
  EXPECT_TRUE(list->ThreadsIdle());

  list->SetViewStyle(zy::ivsThumbnail);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return item(0)->HasThumbnail() && item(1)->HasThumbnail() && list->ThreadsIdle() &&
               list->QueuedItems().isEmpty();
      },
      10000));
  EXPECT_EQ(DmFixture::ReadFile(item(1)->FileName()), png);
  // A member that cannot be had keeps its caption and shows the default icon.
  EXPECT_FALSE(item(2)->HasThumbnail());
  EXPECT_EQ(item(2)->Caption(), "gone.png");
  EXPECT_EQ(item(2)->ImageIndex(), DM->AssocIcon->IconIndexOfFile(QString()));
}

} // namespace
