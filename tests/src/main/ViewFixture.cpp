/*
 * Builds the state a viewer test starts from and gives it the steps to go on: write a file into
 * the test's folder, add it as a scrap of the one page, show that scrap, then ask which viewers
 * are up. SetUp must have run first, since the helpers use the book, page and folder it stores.
 */
#include "ViewFixture.h"

#include "QVDBUnit.h"
#include "QVView.h"
#include "lib/viewers/BigView.h"
#include "lib/viewers/QVWebBrowser.h"
#include "lib/zy/ZyScrollBox.h"
#include "src/common/QVAppInf.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QTextEdit>

void ViewFixture::SetUp() {
  MainFixture::SetUp();
  ASSERT_TRUE(StartShown());
  // The page needs the book's number, so the book comes first. A failed start returns above and
  // leaves both at -1.
  book_ = AddBook(QStringLiteral("本"));
  page_ = AddPage(book_, QStringLiteral("頁"));
  dir_ = QString::fromStdString(zytest::makeTempDir("files"));
  // The web engine runs only in the tests on a real window.
  AppInf->WebBrowserInstalled = false;
}

QString ViewFixture::File(const QString &name, const QByteArray &bytes) {
  const QString path = QDir(dir_).filePath(name);
  WriteBytes(path, bytes);
  return path;
}

QString ViewFixture::Picture(const QString &name, int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  const QString path = QDir(dir_).filePath(name);
  EXPECT_TRUE(image.save(path)) << name.toStdString();
  return path;
}

int ViewFixture::AddScrap(const QString &fileName, int type, const QString &archive) {
  TRecScrap rec;
  rec.BookId = book_;
  rec.PageId = page_;
  rec.FileName = fileName;
  rec.FileType = QVScrapType(type);
  rec.ArcFileName = archive;
  DM->spAddScrap(rec);
  // This is the page's scrap count after the add, which is the new scrap's number as long as
  // scraps count from 1 and new ones go last.
  return DM->spGetScrapCount(book_, page_);
}

bool ViewFixture::Show(int scrap) {
  AppInf->SetCurrent(book_, page_, scrap);
  return ShowPage(book_, page_, scrap, false);
}

QString ViewFixture::Shown() const {
  QStringList names;
  // isHidden() looks at the widget's own state, so a viewer inside a hidden parent is still named;
  // null viewers are skipped.
  for (QWidget *w :
       {static_cast<QWidget *>(FormMain->BigViewText),
        static_cast<QWidget *>(FormMain->RichEditViewRtf),
        static_cast<QWidget *>(FormMain->ZyScrollBoxImgView), FormMain->PanelHelpViewBase,
        FormMain->WebBrowser, FormMain->PDFView, FormMain->OfficeViewer, FormMain->DWFView})
    if (w && !w->isHidden())
      names << w->objectName();
  return names.join(QLatin1Char(','));
}

QByteArray CursorBytes(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "ico");
  // The header's type word says cursor; the directory entry holds the hot spot.
  data[2] = 2;
  // Offsets 10 and 12 are the low bytes of two little-endian words in the entry that starts at
  // byte 6.
  data[10] = 1;
  data[12] = 2;
  return data;
}
