/*
 * Checks the saving of clipboard content to files: the rules for the file name and for line breaks
 * as plain functions, then the saves of TZyClipToFile. The fixture tests put content on the
 * application's clipboard, call a save with a path in a temp folder and read the file back under
 * the name the save returned, which may differ from the one given. The clipboard is shared by the
 * whole process, so each of these tests sets its own content before it saves.
 */
#include "ZyClipToFile.h"

#include "support/TestEnv.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace zy;

namespace {

// The marker keeps a file that can't be opened apart from an empty one. The empty text test
// expects zero bytes and would otherwise pass with no file written.
QByteArray ReadAll(const QString &name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ZyClipToFileTest : public testing::Test {
protected:
  void SetUp() override { dir_ = QString::fromStdString(zytest::makeTempDir("clip")); }
  QString Path(const QString &name) const { return QDir(dir_).filePath(name); }
  QClipboard *Clipboard() const { return QGuiApplication::clipboard(); }
  // The sides differ (8 by 6), so a save that swapped them would show in the size check.
  void PutImage() {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 40));
    Clipboard()->setImage(image);
  }
  // The clipboard takes ownership of the data, so it is not deleted here.
  void PutHtml(const QString &html) {
    auto *data = new QMimeData;
    data->setHtml(html);
    Clipboard()->setMimeData(data);
  }
  QString dir_;
};

} // namespace

TEST(ZyClipFileName, ExtensionRule) {
  struct Case {
    const char *name;
    QStringList accepted;
    const char *defaultExt;
    const char *expected;
  };
  // Only the last suffix counts: "/d/a.b.c" becomes "/d/a.b.txt". A dot in a folder name is no
  // extension, nor is the leading dot of ".hidden", so both names get the default appended. An
  // accepted suffix keeps its spelling.
  const Case cases[] = {
      {"/d/a.TXT", {".TXT"}, ".txt", "/d/a.TXT"},
      {"/d/a.tXt", {".TXT"}, ".txt", "/d/a.tXt"},
      {"/d/a.doc", {".TXT"}, ".txt", "/d/a.txt"},
      {"/d/a", {".TXT"}, ".txt", "/d/a.txt"},
      {"/d/a.b.c", {".TXT"}, ".txt", "/d/a.b.txt"},
      {"/d.x/a", {".TXT"}, ".txt", "/d.x/a.txt"},
      {"/d/.hidden", {".TXT"}, ".txt", "/d/.hidden.txt"},
      {"/d/a.jpeg", {".JPG", ".JPEG"}, ".jpg", "/d/a.jpeg"},
      {"/d/a.JPG", {".JPG", ".JPEG"}, ".jpg", "/d/a.JPG"},
      {"/d/a.png", {".JPG", ".JPEG"}, ".jpg", "/d/a.jpg"},
      {"/d/a.Html", {".HTM", ".HTML"}, ".htm", "/d/a.Html"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ClipFileName(c.name, c.accepted, c.defaultExt), QString(c.expected)) << c.name;
}

TEST(ZyClipFileName, CrLfLines) {
  EXPECT_EQ(CrLfText(""), QByteArray());
  EXPECT_EQ(CrLfText("a"), QByteArray("a\r\n"));
  // A lone LF, a CR LF pair and a lone CR each give one break, and the unterminated "d" gets one
  // too. A text that already ends in a break gains no second one.
  EXPECT_EQ(CrLfText("a\nb\r\nc\rd"), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
  EXPECT_EQ(CrLfText("a\n"), QByteArray("a\r\n"));
  EXPECT_EQ(CrLfText("a\n\n"), QByteArray("a\r\n\r\n"));
  EXPECT_EQ(CrLfText("\n"), QByteArray("\r\n"));
  EXPECT_EQ(CrLfText("日本"), QByteArray("\xE6\x97\xA5\xE6\x9C\xAC\r\n"));
}

TEST_F(ZyClipToFileTest, TextIsUtf8WithCrLf) {
  Clipboard()->setText("一行目\nline 2");
  TZyClipToFile clip;
  const QString name = clip.SaveText(Path("memo.doc"));
  EXPECT_EQ(name, Path("memo.txt"));
  EXPECT_EQ(ReadAll(name), QString("一行目\r\nline 2\r\n").toUtf8());
  // Empty text still makes a file, of zero bytes and without a final break.
  Clipboard()->setText("");
  EXPECT_EQ(ReadAll(clip.SaveText(Path("empty.TXT"))), QByteArray());
}

TEST_F(ZyClipToFileTest, PicturesCarryTheirFormatSignature) {
  PutImage();
  TZyClipToFile clip;
  struct Case {
    // A pointer to member lets one loop run the three picture saves.
    QString (TZyClipToFile::*save)(const QString &);
    const char *given;
    const char *written;
    QByteArray magic;
  };
  const Case cases[] = {
      {&TZyClipToFile::SaveBitmap, "p", "p.bmp", QByteArray("BM")},
      {&TZyClipToFile::SaveJPEG, "q.JPEG", "q.JPEG", QByteArray("\xFF\xD8\xFF")},
      {&TZyClipToFile::SaveJPEG, "r.png", "r.jpg", QByteArray("\xFF\xD8\xFF")},
      {&TZyClipToFile::SavePNG, "s.bmp", "s.png", QByteArray("\x89PNG")},
  };
  for (const Case &c : cases) {
    const QString name = (clip.*c.save)(Path(c.given));
    EXPECT_EQ(name, Path(c.written));
    const QByteArray bytes = ReadAll(name);
    EXPECT_TRUE(bytes.startsWith(c.magic)) << c.written;
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes)) << c.written;
    // The size is compared and not the colour, since JPEG does not keep pixels exactly.
    EXPECT_EQ(back.size(), QSize(8, 6));
  }
}

TEST_F(ZyClipToFileTest, HtmlDropsWhatPrecedesTheTransitionalDocType) {
  TZyClipToFile clip;
  const QString doc = TZyClipToFile::kTransitionalDocType;
  PutHtml("<meta charset='utf-8'>" + doc + "\n<p>日本語</p>");
  EXPECT_EQ(ReadAll(clip.SaveHTML(Path("a.html"))), (doc + "\r\n<p>日本語</p>\r\n").toUtf8());

  // Another doctype is no cut mark: the meta tag before it stays and only the breaks change.
  PutHtml("<meta charset='utf-8'><!DOCTYPE html>\n<p>x</p>");
  const QString name = clip.SaveHTML(Path("b.txt"));
  EXPECT_EQ(name, Path("b.htm"));
  EXPECT_EQ(ReadAll(name), QByteArray("<meta charset='utf-8'><!DOCTYPE html>\r\n<p>x</p>\r\n"));
}

TEST_F(ZyClipToFileTest, MissingContentOrUnwritableFileRaisesAndWritesNothing) {
  TZyClipToFile clip;
  Clipboard()->setText("only text");
  EXPECT_THROW(clip.SaveBitmap(Path("x.bmp")), EZyClipToFile);
  EXPECT_THROW(clip.SavePNG(Path("x.png")), EZyClipToFile);
  EXPECT_THROW(clip.SaveHTML(Path("x.htm")), EZyClipToFile);
  EXPECT_FALSE(QFile::exists(Path("x.bmp")));
  EXPECT_FALSE(QFile::exists(Path("x.htm")));
  // The clipboard does hold text here, so this error comes from the folder that does not exist.
  EXPECT_THROW(clip.SaveText(Path("no/such/folder/x.txt")), EZyClipToFile);
}
