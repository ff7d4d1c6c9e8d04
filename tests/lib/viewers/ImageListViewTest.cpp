#include "ImageListView.h"
#include "ThumbFixture.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QTreeView>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace zy;
using thumbtest::ProcessUntil;

namespace {

class ImageListViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = QString::fromStdString(zytest::makeTempDir("ilv"));
    view = std::make_unique<TImageListView>();
    view->SetCacheFileName(QDir(dir).filePath("QVTHUMB.CACHE"));
    view->SetThumbSize(100);
    view->GraphicClassList().Add(".png", {"png", {}});
  }

  QString Png(const QString &name, int w, int h, const QColor &c) {
    return thumbtest::WriteFile(dir, name, thumbtest::Encode(thumbtest::Solid(w, h, c), "PNG"));
  }

  QImage Thumb(TImageListItem *it) {
    QImage img;
    return view->ReadThumbnail(it, img) ? img : QImage();
  }

  int CacheRecords() {
    int n = 0;
    TThumbCacheFile probe;
    probe.SetFileName(view->CacheFile());
    view->CloseCache();
    probe.Open();
    n = probe.Index().Count();
    return n;
  }

  QString dir;
  std::unique_ptr<TImageListView> view;
};

TEST_F(ImageListViewTest, ItemIdsCountUpSkipUsedOnesAndWrap) {
  TImageListItems *items = view->Items();
  EXPECT_EQ(items->Add("")->ItemID(), 0u);
  EXPECT_EQ(items->Add("")->ItemID(), 1u);
  items->SetNextId(0); // 0 and 1 are taken
  EXPECT_EQ(items->Add("")->ItemID(), 2u);
  items->SetNextId(0xFFFFFFFEu);
  EXPECT_EQ(items->Add("")->ItemID(), 0xFFFFFFFEu);
  EXPECT_EQ(items->NextId(), 0u); // never 0xFFFFFFFF
  EXPECT_EQ(items->Add("")->ItemID(), 3u);
  items->Delete(0); // frees id 0
  items->SetNextId(0xFFFFFFFFu);
  EXPECT_EQ(items->Add("")->ItemID(), 0u);
  view->Clear();
  EXPECT_EQ(items->Count(), 0);
  EXPECT_EQ(items->NextId(), 0u);
  EXPECT_EQ(items->Add("")->ItemID(), 0u);
}

TEST_F(ImageListViewTest, AddingMakesThumbnailsAtOnceAndSharesRecords) {
  const QString wide = Png("wide.png", 250, 100, Qt::red);
  TImageListItem *a = view->Items()->Add(wide);
  EXPECT_EQ(a->Caption(), "wide.png");
  ASSERT_TRUE(a->HasThumbnail());
  EXPECT_EQ(a->ImageWidth(), 250);
  EXPECT_EQ(a->ImageHeight(), 100);
  const QImage t = Thumb(a);
  EXPECT_EQ(t.size(), QSize(100, 40));
  EXPECT_EQ(thumbtest::Rgb(t, 50, 20), 0xFF0000u);

  TImageListItem *b = view->Items()->Add(wide); // found by its digest
  EXPECT_EQ(b->CacheOffset(), a->CacheOffset());
  EXPECT_EQ(view->Items()->Add(Png("small.png", 50, 30, Qt::blue))->ImageWidth(), 50);
  EXPECT_EQ(Thumb(view->Items()->Item(2)).size(), QSize(50, 30)); // never enlarged

  for (const QString &f :
       {dir + "/missing.png", thumbtest::WriteFile(dir, "x.url", "[InternetShortcut]")})
    EXPECT_EQ(view->Items()->Add(f)->CacheOffset(), -1) << f.toStdString();
  EXPECT_EQ(CacheRecords(), 2);
}

TEST_F(ImageListViewTest, ReopenedCacheIsUsedAndNamesDifferingInCaseAreTwoFiles) {
  const QString upper = Png("A.png", 20, 20, Qt::red);
  const QString lower = Png("a.png", 20, 20, Qt::blue);
  const int64_t first = view->Items()->Add(upper)->CacheOffset();
  view->Items()->Add(lower);
  EXPECT_EQ(thumbtest::Rgb(Thumb(view->Items()->Item(0)), 1, 1), 0xFF0000u);
  EXPECT_EQ(thumbtest::Rgb(Thumb(view->Items()->Item(1)), 1, 1), 0x0000FFu);
  view->Clear();
  view->CloseCache();
  EXPECT_EQ(view->Items()->Add(upper)->CacheOffset(), first); // no new record
  EXPECT_EQ(CacheRecords(), 2);

  // Closing the cache before refilling (the refresh command) still brings
  // the picture of a file that changed since its thumbnail was made.
  view->Clear();
  Png("A.png", 30, 20, Qt::green);
  view->CloseCache();
  TImageListItem *changed = view->Items()->Add(upper);
  EXPECT_NE(changed->CacheOffset(), first);
  EXPECT_EQ(changed->ImageWidth(), 30);
  EXPECT_EQ(thumbtest::Rgb(Thumb(changed), 1, 1), 0x00FF00u);
  EXPECT_EQ(view->Items()->Add(upper)->CacheOffset(), changed->CacheOffset()); // shared again
  EXPECT_EQ(CacheRecords(), 3);
}

TEST_F(ImageListViewTest, ExifThumbnailFirstAndFallbacks) {
  const QImage main = thumbtest::Solid(640, 480, Qt::red),
               thumb = thumbtest::Solid(160, 120, Qt::blue);
  auto add = [&](const QString &name, const thumbtest::ExifOptions &o) {
    return view->Items()->Add(
        thumbtest::WriteFile(dir, name, thumbtest::MakeExifJpeg(main, thumb, o)));
  };
  thumbtest::ExifOptions ii, mm, uncompressed, damaged;
  ii.width = mm.width = 4000;
  ii.height = mm.height = 3000;
  mm.bigEndian = true;
  uncompressed.compression = 1;
  damaged.ifd0Count = 0xFFFF;
  TImageListItem *a = add("ii.jpg", ii), *b = add("mm.jpg", mm);
  for (TImageListItem *it : {a, b}) {
    EXPECT_EQ(it->ImageWidth(), 4000); // from the EXIF directory
    EXPECT_EQ(it->ImageHeight(), 3000);
    const QImage t = Thumb(it);
    EXPECT_EQ(t.size(), QSize(100, 75));
    EXPECT_LT(qRed(t.pixel(50, 37)), 60);
  }
  EXPECT_EQ(Thumb(a), Thumb(b));
  for (TImageListItem *it : {add("u.jpg", uncompressed), add("d.jpg", damaged)}) {
    EXPECT_EQ(it->ImageWidth(), 640); // decoded in full
    EXPECT_GT(qRed(Thumb(it).pixel(50, 37)), 200);
  }
  // Cut inside the EXIF block: neither way gives a picture, and nothing breaks.
  const QByteArray whole = thumbtest::MakeExifJpeg(main, thumb, {});
  TImageListItem *cut = view->Items()->Add(thumbtest::WriteFile(dir, "cut.jpg", whole.left(100)));
  EXPECT_FALSE(cut->HasThumbnail());
}

TEST_F(ImageListViewTest, UnreadableFileLeavesTheRestOfTheList) {
  if (QFile f("/proc/self/mem"); !f.open(QIODevice::ReadOnly) || f.read(4).size() == 4)
    GTEST_SKIP() << "no file that opens but cannot be read";
  view->GraphicClassList().Add("", {"png", {}});
  EXPECT_NO_THROW(view->Items()->Add("/proc/self/mem"));
  EXPECT_FALSE(view->Items()->Item(0)->HasThumbnail());
  EXPECT_TRUE(view->Items()->Add(Png("next.png", 10, 10, Qt::red))->HasThumbnail());
}

TEST_F(ImageListViewTest, OwnerPictureComesFirst) {
  int asked = 0;
  view->OnLoadImage = [&](TImageListView *, TImageListItem *, QImage &bmp, bool &handled) {
    ++asked;
    bmp = thumbtest::Solid(300, 150, Qt::green);
    handled = true;
  };
  TImageListItem *it = view->Items()->Add(Png("p.png", 40, 40, Qt::red));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Thumb(it).size(), QSize(100, 50));
  EXPECT_EQ(thumbtest::Rgb(Thumb(it), 5, 5), 0x00FF00u);
  EXPECT_EQ(it->ImageWidth(), 0); // the owner's picture has no known source size
  // Even a missing file is offered to the owner.
  EXPECT_TRUE(view->Items()->Add(dir + "/gone.txt")->HasThumbnail());
  view->OnLoadImage = [&](TImageListView *, TImageListItem *, QImage &bmp, bool &handled) {
    bmp = QImage();
    handled = true;
  };
  EXPECT_FALSE(view->Items()->Add(Png("q.png", 40, 40, Qt::red))->HasThumbnail());
}

TEST_F(ImageListViewTest, ThreadsTakeOneItemAtATimeInOrder) {
  view->SetUseThread(true);
  QStringList files;
  for (int i = 0; i < 50; ++i)
    files << Png(QString("t%1.png").arg(i), 60 + i, 40, QColor(i * 5, 0, 0));
  QList<int> slotOfItem;
  QList<int> order;
  view->OnMakeThumbnail = [&](TImageListView *v, TImageListItem *it) {
    order << it->Index();
    slotOfItem << (v->ThreadItem(0) == it ? 0 : v->ThreadItem(1) == it ? 1 : -1);
  };
  for (const QString &f : files)
    view->Items()->Add(f);
  // Nothing is made on the spot: not until the event loop runs the threads' steps.
  EXPECT_TRUE(order.isEmpty());
  for (int i = 0; i < 50; ++i)
    EXPECT_FALSE(view->Items()->Item(i)->HasThumbnail()) << i;
  EXPECT_EQ(view->ThreadItem(0), view->Items()->Item(0));
  EXPECT_EQ(view->ThreadItem(1), nullptr);
  EXPECT_TRUE(view->Items()->Item(0)->InThread());
  const QList<TImageListItem *> queued = view->QueuedItems();
  ASSERT_EQ(queued.size(), 49);
  for (int i = 0; i < 49; ++i)
    EXPECT_EQ(queued[i], view->Items()->Item(i + 1));

  ASSERT_TRUE(ProcessUntil([&] { return view->ThreadsIdle(); }));
  ASSERT_EQ(order.size(), 50);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(slotOfItem[i], i % 2) << i; // each successor in the other slot
    TImageListItem *it = view->Items()->Item(i);
    EXPECT_TRUE(it->HasThumbnail());
    EXPECT_FALSE(it->InThread());
    EXPECT_EQ(it->ImageWidth(), 60 + i);
    EXPECT_GE(view->CacheIndex().IndexOf(it->Digest()), 0);
  }
}

TEST_F(ImageListViewTest, DeletingItemsWhileThreadsRun) {
  view->SetUseThread(true);
  const QString f0 = Png("d0.png", 30, 30, Qt::red), f1 = Png("d1.png", 30, 30, Qt::green),
                f2 = Png("d2.png", 30, 30, Qt::blue);
  view->Items()->Add(f0);
  view->Items()->Add(f1);
  view->Items()->Add(f2);
  const TDigest d0 = view->Items()->Item(0)->Digest();
  view->Items()->Delete(1); // merely queued: stops nothing, skipped later
  view->Items()->Delete(0); // being worked on: its thread stops
  ASSERT_TRUE(ProcessUntil([&] { return view->ThreadsIdle(); }));
  ASSERT_EQ(view->Items()->Count(), 1);
  EXPECT_TRUE(view->Items()->Item(0)->HasThumbnail());
  EXPECT_EQ(view->CacheIndex().IndexOf(d0), -1); // a stopped thread enters nothing

  // Refilling a list while a thumbnail is being made still gets that thumbnail.
  view->Clear();
  view->Items()->Add(Png("r.png", 30, 30, Qt::red));
  view->Clear();
  TImageListItem *again = view->Items()->Add(dir + "/r.png");
  ASSERT_TRUE(ProcessUntil([&] { return view->ThreadsIdle() && view->QueuedItems().isEmpty(); }));
  EXPECT_TRUE(again->HasThumbnail());
}

TEST_F(ImageListViewTest, DeletingAnItemStopsOnlyItsOwnThread) {
  view->SetUseThread(true);
  TImageListItem *worked = view->Items()->Add(Png("w0.png", 30, 30, Qt::red));
  TImageListItem *copy = view->Items()->Add(Png("w1.png", 30, 30, Qt::blue));
  ASSERT_EQ(view->ThreadItem(0), worked);
  copy->Assign(*worked); // carries InThread without a thread of its own
  ASSERT_TRUE(copy->InThread());
  copy->Delete();
  ASSERT_TRUE(ProcessUntil([&] { return view->ThreadsIdle(); }));
  EXPECT_TRUE(view->Items()->Item(0)->HasThumbnail());
}

TEST_F(ImageListViewTest, StoppedThreadEntersNothingSoTheFileIsMadeLater) {
  view->SetUseThread(true);
  const QString f = Png("s.png", 30, 30, Qt::red);
  TImageListItem *first = view->Items()->Add(f);
  view->TerminateThreads(); // before any of its steps ran
  ASSERT_TRUE(ProcessUntil([&] { return view->ThreadsIdle(); }));
  EXPECT_FALSE(first->HasThumbnail());
  EXPECT_FALSE(first->InThread());
  EXPECT_EQ(view->CacheIndex().IndexOf(first->Digest()), -1);
  TImageListItem *again = view->Items()->Add(f);
  ASSERT_TRUE(ProcessUntil([&] { return view->ThreadsIdle(); }));
  EXPECT_TRUE(again->HasThumbnail());
}

TEST_F(ImageListViewTest, TurningThreadsOffMakesTheQueueAtOnce) {
  view->SetUseThread(true);
  for (int i = 0; i < 5; ++i)
    view->Items()->Add(Png(QString("o%1.png").arg(i), 30, 20, Qt::red));
  view->SetUseThread(false);
  EXPECT_TRUE(view->ThreadsIdle());
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(view->Items()->Item(i)->HasThumbnail()) << i;
}

// A view destroyed while its workers run waits for them, and no step of
// theirs reaches it afterwards (a use after free the sanitizers see).
TEST(ImageListViewLifetimeTest, ViewDestroyedWhileThreadsRun) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("die"));
  QStringList files;
  for (int i = 0; i < 6; ++i)
    files << thumbtest::WriteFile(dir, QString("z%1.jpg").arg(i),
                                  thumbtest::Encode(thumbtest::Solid(1200, 900, Qt::cyan), "JPG"));
  const QString cache = dir + "/c.cache";
  for (int spins : {0, 1, 3, 10}) {
    SCOPED_TRACE(spins);
    auto *view = new TImageListView;
    view->SetCacheFileName(cache);
    view->SetUseThread(true);
    bool gone = false;
    int stepsAfterDeath = 0;
    QObject::connect(view, &QObject::destroyed, [&] { gone = true; });
    view->OnLoadImage = [&](TImageListView *, TImageListItem *, QImage &, bool &) {
      stepsAfterDeath += gone;
    };
    view->OnMakeThumbnail = [&](TImageListView *, TImageListItem *) { stepsAfterDeath += gone; };
    for (const QString &f : files)
      view->Items()->Add(f);
    for (int i = 0; i < spins; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
    delete view;
    ASSERT_TRUE(gone);
    const QFileInfo before(cache);
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
    EXPECT_EQ(stepsAfterDeath, 0);
    const QFileInfo after(cache);
    EXPECT_EQ(after.exists(), before.exists());
    EXPECT_EQ(after.size(), before.size()); // no worker wrote on
  }
}

// Tearing down its lists sends their viewports events; the view's filter
// must not reach into a list that is half gone (the sanitizers see that).
TEST(ImageListViewLifetimeTest, AShownViewGoesWithItsListsAtAnyStyle) {
  for (TImageViewStyle style : {ivsThumbnail, ivsReport}) {
    SCOPED_TRACE(style);
    QWidget window;
    auto *view = new TImageListView(&window);
    view->resize(300, 200);
    view->SetViewStyle(style);
    view->AddColumn("name", 80);
    view->Items()->Add("/nowhere/a.txt");
    window.show();
    QWidget *vp = view->ListWidget()->viewport();
    const QPointer<QObject> parts[] = {view->ListWidget(), view->ReportWidget(), vp,
                                       view->ListWidget()->model()};
    QTest::mouseMove(vp, QPoint(10, 10));
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    delete view;
    QCoreApplication::processEvents();
    for (const QPointer<QObject> &part : parts)
      EXPECT_TRUE(part.isNull()); // gone with the view, not left to the window
    EXPECT_TRUE(window.findChildren<QListView *>().isEmpty());
  }
}

class ThumbDrawingTest : public ImageListViewTest {
protected:
  void SetUp() override {
    ImageListViewTest::SetUp();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    view->resize(500, 400);
    view->SetViewStyle(ivsThumbnail);
    view->SetHideSelection(false);
    view->show();
  }
  QRect Bounds(int row) {
    QListView *list = view->ListWidget();
    return list->visualRect(list->model()->index(row, 0));
  }
  QImage Grab() {
    QCoreApplication::processEvents();
    return view->ListWidget()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(ThumbDrawingTest, AListFilledAnewStartsAtItsTop) {
  // Switching from one long page to another shows the new one from its
  // first item, in every style, as a cleared list view does.
  const auto fill = [&] {
    view->BeginUpdate();
    view->Clear();
    for (int i = 0; i < 400; ++i)
      view->Items()->Add(QStringLiteral("%1/missing-%2.txt").arg(dir).arg(i));
    view->EndUpdate();
    QCoreApplication::processEvents();
  };
  for (TImageViewStyle style : {ivsThumbnail, ivsReport, ivsList}) {
    view->SetViewStyle(style);
    fill();
    QAbstractItemView *active = view->ActiveView();
    QScrollBar *bar =
        style == ivsList ? active->horizontalScrollBar() : active->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << style;
    bar->setValue(bar->maximum());
    fill();
    EXPECT_EQ(bar->value(), 0) << style;
    EXPECT_EQ(active->horizontalScrollBar()->value(), 0) << style;
  }
}

TEST_F(ThumbDrawingTest, FramesAndCentring) {
  view->Items()->Add(Png("w.png", 200, 100, Qt::red));
  const QRect b = Bounds(0);
  EXPECT_EQ(b.size(), view->ThumbItemSize());
  QImage shot = Grab();
  EXPECT_EQ(thumbtest::Rgb(shot, b.left(), b.top()), 0xE9E9E9u);
  EXPECT_EQ(thumbtest::Rgb(shot, b.right(), b.bottom()), 0xE9E9E9u);
  EXPECT_NE(thumbtest::Rgb(shot, b.left() + 1, b.top() + 1), 0xE9E9E9u);
  // 100 x 50 centred in the box of the item's width and the icon's height.
  const QRect icon = view->ThumbIconRect(b);
  const int x = b.left() + (b.width() + 1 - 100) / 2, y = icon.top() + (icon.height() + 1 - 50) / 2;
  EXPECT_EQ(thumbtest::Rgb(shot, x, y), 0xFF0000u);
  EXPECT_EQ(thumbtest::Rgb(shot, x + 99, y + 49), 0xFF0000u);
  EXPECT_NE(thumbtest::Rgb(shot, x - 1, y), 0xFF0000u);
  EXPECT_NE(thumbtest::Rgb(shot, x, y - 1), 0xFF0000u);
  EXPECT_NE(thumbtest::Rgb(shot, x + 100, y), 0xFF0000u);
  EXPECT_NE(thumbtest::Rgb(shot, x, y + 50), 0xFF0000u);

  // Selected: a 3-pixel frame inset by one, in the selection colour while
  // the list has the focus and in grey without it.
  view->SetSelColorEnabled(true);
  view->SetSelColor(QColor(0, 0x80, 0));
  view->Items()->Item(0)->SetSelected(true);
  view->ListWidget()->setFocus();
  if (ProcessUntil([&] { return view->ListWidget()->hasFocus(); }, 1000)) {
    shot = Grab();
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(thumbtest::Rgb(shot, b.left() + k, b.top() + 20), 0x008000u) << k;
  }
  view->ListWidget()->clearFocus();
  ASSERT_FALSE(view->ListWidget()->hasFocus());
  shot = Grab();
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(thumbtest::Rgb(shot, b.left() + k, b.top() + 20), 0xC0C0C0u) << k;
  EXPECT_NE(thumbtest::Rgb(shot, b.left() + 4, b.top() + 20), 0xC0C0C0u);
  EXPECT_EQ(thumbtest::Rgb(shot, b.left(), b.top() + 20), 0xFFFFFFu);
}

TEST_F(ThumbDrawingTest, ThumbnailLargerThanThumbSizeShowsItsTopLeftPart) {
  QImage two(100, 50, QImage::Format_RGB888);
  two.fill(Qt::blue);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      two.setPixelColor(x, y, Qt::red);
  view->Items()->Add(thumbtest::WriteFile(dir, "two.png", thumbtest::Encode(two, "PNG")));
  view->SetThumbSize(50); // the cached thumbnail keeps 100 x 50
  const QRect b = Bounds(0);
  const QRect icon = view->ThumbIconRect(b);
  const int x = b.left() + (b.width() + 1 - 50) / 2, y = icon.top() + (icon.height() + 1 - 25) / 2;
  const QImage shot = Grab();
  // 50 x 25 copied from the top-left corner, not the whole picture shrunk.
  EXPECT_EQ(thumbtest::Rgb(shot, x, y), 0xFF0000u);
  EXPECT_EQ(thumbtest::Rgb(shot, x + 49, y + 24), 0xFF0000u);
  EXPECT_NE(thumbtest::Rgb(shot, x + 50, y), 0xFF0000u);
  EXPECT_NE(thumbtest::Rgb(shot, x, y + 25), 0xFF0000u);
}

TEST_F(ThumbDrawingTest, DisabledViewDimsAndCaptionsStayWhenThePictureIsLost) {
  view->Items()->Add(Png("r.png", 100, 100, Qt::red));
  view->Items()->Item(0)->SetSelected(true);
  view->setEnabled(false);
  const QRect b = Bounds(0);
  const QRect icon = view->ThumbIconRect(b);
  const int x = b.left() + (b.width() + 1 - 100) / 2,
            y = icon.top() + (icon.height() + 1 - 100) / 2;
  QImage shot = Grab();
  EXPECT_EQ(thumbtest::Rgb(shot, b.left(), b.top()), 0xE9E9E9u); // 1-pixel frame even selected
  EXPECT_EQ(thumbtest::Rgb(shot, x, y), 0xFF8080u);              // (x + y) even: OR grey
  EXPECT_EQ(thumbtest::Rgb(shot, x + 1, y), 0xFFFFFFu);          // odd: OR white
  view->setEnabled(true);

  // Damage the record: the picture cannot be read, the caption still shows.
  auto inkIn = [&](const QRect &r) {
    const QImage s = Grab();
    int ink = 0;
    for (int yy = r.top(); yy <= r.bottom(); ++yy)
      for (int xx = r.left(); xx <= r.right(); ++xx)
        ink += thumbtest::Rgb(s, xx, yy) != 0xFFFFFFu;
    return ink;
  };
  const QRect label = view->ThumbLabelRect(b).adjusted(0, 0, 0, -2);
  view->Items()->Item(0)->SetSelected(false);
  ASSERT_GT(inkIn(label), 0);
  const int64_t at = view->Items()->Item(0)->CacheOffset();
  view->CloseCache();
  {
    QFile f(view->CacheFile());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(at);
    f.write("XX");
  }
  QImage lost;
  EXPECT_FALSE(view->ReadThumbnail(view->Items()->Item(0), lost));
  view->ListWidget()->viewport()->update();
  EXPECT_GT(inkIn(label), 0);
}

TEST_F(ThumbDrawingTest, CheckBoxesToggleOnPressAndReleaseOverTheSameItem) {
  view->SetCheckBoxes(true);
  view->SetThumbCheckBoxes(true);
  view->Items()->Add(Png("c0.png", 20, 20, Qt::red));
  view->Items()->Add(Png("c1.png", 20, 20, Qt::blue));
  QCoreApplication::processEvents();
  QWidget *vp = view->ListWidget()->viewport();
  const QRect b0 = Bounds(0), b1 = Bounds(1);
  const QPoint box = view->ThumbCheckRect(b0).center();
  TImageListItem *it = view->Items()->Item(0);

  QTest::mousePress(vp, Qt::LeftButton, {}, box);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, b0.center() + QPoint(0, 30));
  EXPECT_TRUE(it->Checked()); // released elsewhere on the same item
  QTest::mousePress(vp, Qt::LeftButton, {}, box);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, b1.center());
  EXPECT_TRUE(it->Checked()); // released on another item
  QTest::mousePress(vp, Qt::LeftButton, {}, b0.center() + QPoint(0, 30));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, box);
  EXPECT_TRUE(it->Checked()); // pressed outside the box
  QTest::mouseClick(vp, Qt::LeftButton, {}, box);
  EXPECT_FALSE(it->Checked());
}

TEST_F(ImageListViewTest, ItemInterfaceForListFillers) {
  view->AddColumn("名  称", 120);
  view->AddColumn("種  類", 60);
  view->SetSmallImages({QPixmap(16, 16), QPixmap(16, 16)});
  for (const char *name : {"b", "c", "a"}) {
    TImageListItem *it = view->Items()->Add("");
    it->SetCaption(name);
    it->SetImageIndex(1);
    it->SetSubItems({QString("kind-") + name});
    it->SetData(QVariant::fromValue(QString("node-") + name));
  }
  EXPECT_EQ(view->Items()->Item(2)->Data().toString(), "node-a");
  for (TImageViewStyle s : {ivsIcon, ivsSmallIcon, ivsList, ivsReport, ivsThumbnail}) {
    view->SetViewStyle(s);
    EXPECT_EQ(view->ActiveView()->model()->rowCount(), 3);
  }
  view->SetViewStyle(ivsReport);
  EXPECT_EQ(view->ActiveView()->model()->data(view->ActiveView()->model()->index(0, 1)).toString(),
            "kind-b");
  view->Items()->Item(1)->SetSelected(true);
  view->Items()->Item(2)->SetSelected(true);
  EXPECT_EQ(view->Selected(), view->Items()->Item(1));
  view->CustomSort([](const TImageListItem *a, const TImageListItem *b) {
    return QString::compare(a->Caption(), b->Caption());
  });
  EXPECT_EQ(view->Items()->Item(0)->Caption(), "a");
  EXPECT_EQ(view->Selected()->Caption(), "a"); // the selection follows the items
  EXPECT_EQ(view->SelCount(), 2);
  view->OnEdited = [](TImageListView *, TImageListItem *, QString &s) { s = s.trimmed(); };
  view->ActiveView()->model()->setData(view->ActiveView()->model()->index(0, 0), "  z  ");
  EXPECT_EQ(view->Items()->Item(0)->Caption(), "z");
}

} // namespace

namespace {

// Files the owner makes on demand: made on a worker, only for the thumbnail
// style, and a failure is told.
TEST_F(ImageListViewTest, FilesMadeOnDemandByTheWorkers) {
  const QString source = Png("source.png", 40, 20, Qt::green);
  std::atomic<int> made{0};
  std::atomic<bool> onViewThread{false};
  QThread *viewThread = QThread::currentThread();
  view->SetFileMaker({[&](const QString &f) { return f.contains("/later-"); },
                      [&](const QString &f, const std::function<bool()> &) {
                        ++made;
                        onViewThread = onViewThread || QThread::currentThread() == viewThread;
                        return !f.endsWith("bad.png") && QFile::copy(source, f);
                      }});
  QList<TImageListItem *> failed;
  QObject::connect(view.get(), &TImageListView::FileMakeFailed,
                   [&](TImageListItem *it) { failed << it; });
  view->SetUseThread(true);
  view->SetViewStyle(ivsReport);
  TImageListItem *good = view->Items()->Add(dir + "/later-good.png");
  TImageListItem *bad = view->Items()->Add(dir + "/later-bad.png");
  TImageListItem *missing = view->Items()->Add(dir + "/gone.png");
  QTest::qWait(50);
  EXPECT_EQ(made, 0) << "no thumbnail is seen in the report style";
  EXPECT_TRUE(view->ThreadsIdle());
  EXPECT_EQ(missing->CacheOffset(), -1);

  view->SetViewStyle(ivsThumbnail);
  ASSERT_TRUE(ProcessUntil([&] { return view->ThreadsIdle() && view->QueuedItems().isEmpty(); }));
  EXPECT_EQ(made, 2);
  EXPECT_FALSE(onViewThread);
  EXPECT_TRUE(good->HasThumbnail());
  EXPECT_EQ(Thumb(good).size(), QSize(40, 20));
  EXPECT_FALSE(bad->HasThumbnail());
  EXPECT_EQ(failed, QList<TImageListItem *>{bad});

  // In the thumbnail style a new item is made at once; a stopped worker
  // tells no failure.
  view->SetFileMaker({[](const QString &) { return true; },
                      [](const QString &, const std::function<bool()> &stopped) {
                        while (!stopped())
                          QThread::msleep(2);
                        return false;
                      }});
  failed.clear();
  view->Items()->Add(dir + "/later-slow.png");
  ASSERT_TRUE(ProcessUntil([&] { return !view->ThreadsIdle(); }));
  view->Clear();
  ASSERT_TRUE(ProcessUntil([&] { return view->ThreadsIdle(); }));
  EXPECT_TRUE(failed.isEmpty());
}

} // namespace

namespace {

// The width the style leaves a row's caption once the icon and the margins
// are taken from its rectangle: what it draws elided when the text is wider.
int CaptionRoom(QListView *list, int row) {
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  const QModelIndex index = list->model()->index(row, 0);
  option.rect = list->visualRect(index);
  option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  option.decorationSize = list->iconSize();
  option.decorationPosition = QStyleOptionViewItem::Left;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.text = index.data().toString();
  option.font = list->font();
  QStyle *style = list->style();
  const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  return text.width() - 2 * margin;
}

// Captions in the list and small-icon styles: whole while the pane has
// room, cut with an ellipsis only past the style's limit.
TEST(ImageListViewCaptionTest, ListAndSmallIconStylesShowWholeNames) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  TImageListView view;
  view.resize(1200, 400);
  view.SetSmallImages({QPixmap(16, 16)});
  view.SetViewStyle(ivsThumbnail); // as the scrap list starts
  const QString longName = QString(300, QChar('w')) + ".txt";
  // The last name is the shortest: a list sized by its last item cut the
  // others to it.
  for (const QString &name : {longName, QString("memo_utf8.txt"), QString("memo_sjis.txt"),
                              QString::fromUtf8("日本語のメモ.txt"), QString("a.txt")}) {
    TImageListItem *it = view.Items()->Add("/nowhere/" + name);
    it->SetImageIndex(0);
  }
  view.show();
  QListView *list = view.ListWidget();
  for (TImageViewStyle style : {ivsList, ivsSmallIcon}) {
    SCOPED_TRACE(style);
    view.SetViewStyle(style);
    QCoreApplication::processEvents();
    const QFontMetrics fm(list->font());
    for (int row = 1; row < 5; ++row) {
      const QString caption = list->model()->index(row, 0).data().toString();
      EXPECT_GE(CaptionRoom(list, row), fm.horizontalAdvance(caption)) << caption.toStdString();
    }
    // The long name is cut, within the pane.
    EXPECT_LT(CaptionRoom(list, 0), fm.horizontalAdvance(longName));
    EXPECT_LE(list->visualRect(list->model()->index(0, 0)).width(), list->viewport()->width());
  }
}

} // namespace

namespace {

// Large icons: every item in a cell of one size, about eleven average
// characters of the list's font wide; a name sits under its icon on up to
// three lines and is cut with an ellipsis only beyond them.
TEST(ImageListViewCaptionTest, LargeIconsGiveEachNameACellOfElevenCharacters) {
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  TImageListView view;
  view.resize(300, 600); // a few cells a row
  view.SetLargeImages({QPixmap(32, 32)});
  const QStringList names = {
      QString("Quarterly report of the northern region.txt"), // 40 characters, words
      QString("Quarterlyreportofthenorthernregion2026.txt"),  // 40, one word
      QString::fromUtf8(
          "令和八年度第三四半期北部地域売上報告書と今後の見通しについての覚え書き.txt"),
      QString::fromUtf8("日本語のメモ.txt"),
      QString("memo_utf8.txt"),
      QString("a.txt"),
      QString("a\nb\nc\nd.txt"), // a name may hold line breaks
  };
  for (const QString &name : names)
    view.Items()->Add("/nowhere/" + name)->SetImageIndex(0);
  view.show();
  QCoreApplication::processEvents();

  QListView *list = view.ListWidget();
  const QFontMetrics fm(list->font());
  const int avg = fm.averageCharWidth();
  const QRect cell = list->visualRect(list->model()->index(0, 0));
  EXPECT_GE(cell.width(), 10 * avg);
  EXPECT_LE(cell.width(), 12 * avg);
  const int room = view.IconCaptionRoom();
  EXPECT_GE(room, 9 * avg);
  EXPECT_LE(room, cell.width());
  QStyle *style = list->style();
  int nextRowTop = -1;
  for (int row = 0; row < names.size(); ++row) {
    const QString name = names[row];
    SCOPED_TRACE(name.toStdString());
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    EXPECT_EQ(rect.size(), cell.size());
    if (rect.top() > cell.top() && nextRowTop < 0)
      nextRowTop = rect.top();

    const QStringList lines = view.IconCaptionLines(row);
    ASSERT_GE(lines.size(), 1);
    EXPECT_LE(lines.size(), 3);
    for (const QString &line : lines) {
      EXPECT_LE(fm.horizontalAdvance(line), room) << line.toStdString();
      EXPECT_FALSE(line.contains('\n'));
    }
    // What shows is the name, whole or its start followed by an ellipsis.
    QString shown = lines.join(QString());
    const bool cut = shown.endsWith(QChar(0x2026));
    if (cut)
      shown.chop(1);
    QString plain = name;
    plain.remove(' ').remove('\n');
    shown.remove(' ');
    EXPECT_TRUE(cut ? plain.startsWith(shown) && shown.size() >= 12 : plain == shown)
        << lines.join('|').toStdString();
    EXPECT_EQ(cut, row < 3);
    // A name that is cut fills its lines first, not a few characters each.
    if (cut) {
      EXPECT_GE(fm.horizontalAdvance(lines[0] + lines[1]), room);
    }

    // The lines sit under the icon, inside the cell.
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = rect;
    option.font = list->font();
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration |
                      QStyleOptionViewItem::WrapText;
    option.decorationSize = list->iconSize();
    option.decorationPosition = QStyleOptionViewItem::Top;
    option.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    option.text = lines.join(QChar::LineSeparator);
    const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, list);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
    EXPECT_GE(text.top(), icon.bottom());
    EXPECT_TRUE(rect.contains(text)) << text.height();
    EXPECT_GE(text.height(), int(lines.size()) * fm.lineSpacing());
  }
  // Rows are as tall as the cells.
  ASSERT_GT(nextRowTop, 0);
  EXPECT_LE(nextRowTop - cell.top(), cell.height() + fm.lineSpacing() / 2);
  // The delegate answers the cell, whatever its name.
  QStyleOptionViewItem any;
  EXPECT_EQ(list->itemDelegate()->sizeHint(any, list->model()->index(2, 0)), cell.size());

  // The cells follow the font.
  QFont larger = view.font();
  larger.setPointSize(larger.pointSize() * 2);
  view.setFont(larger);
  QCoreApplication::processEvents();
  const int largerAvg = QFontMetrics(list->font()).averageCharWidth();
  ASSERT_GT(largerAvg, avg);
  EXPECT_GE(list->visualRect(list->model()->index(0, 0)).width(), 10 * largerAvg);
}

} // namespace
