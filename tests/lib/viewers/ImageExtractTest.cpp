/*
 * Plants PNG files where the desktop's thumbnail cache would hold them and checks which ones
 * GetShellThumbnail accepts. A thumbnail counts only if its stored URI and modification time both
 * match the file, so each step plants one with a single mismatch before the matching one.
 */
#include "ImageExtract.h"
#include "ThumbFixture.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zy;

namespace {
// Planting again for the same file and folder overwrites the earlier thumbnail, which lets the
// steps build on each other.
void PutDesktopThumb(const QString &file, const QString &folder, const QImage &pic,
                     const QString &uri, qint64 mtime) {
  const QString path = ShellThumbnailPath(file, folder);
  QDir().mkpath(QFileInfo(path).path());
  QImage img = pic;
  img.setText("Thumb::URI", uri);
  img.setText("Thumb::MTime", QString::number(mtime));
  ASSERT_TRUE(img.save(path, "PNG"));
}
} // namespace

TEST(ImageExtractTest, UsesTheDesktopThumbnailOnlyWhileItIsValid) {
  const QString dir = QString::fromStdString(zytest::makeTempDir("shell"));
  const QString file = thumbtest::WriteFile(dir, "photo one.jpg", "not really a picture");
  const QString uri = QString::fromUtf8(ShellThumbnailUri(file));
  EXPECT_TRUE(uri.startsWith("file:///")) << uri.toStdString();
  EXPECT_TRUE(uri.endsWith("photo%20one.jpg")) << uri.toStdString();
  const qint64 mtime = QFileInfo(file).lastModified().toSecsSinceEpoch();

  // The size passed in is the request; on success the image is replaced by the thumbnail.
  QImage bitmap = thumbtest::Solid(100, 100, Qt::black);
  EXPECT_FALSE(GetShellThumbnail(file, bitmap)); // nothing cached
  EXPECT_EQ(bitmap.size(), QSize(100, 100));

  PutDesktopThumb(file, "normal", thumbtest::Solid(128, 96, Qt::blue), uri, mtime + 5);
  EXPECT_FALSE(GetShellThumbnail(file, bitmap)); // stale: the file changed since
  PutDesktopThumb(file, "normal", thumbtest::Solid(128, 96, Qt::blue), "file:///other", mtime);
  EXPECT_FALSE(GetShellThumbnail(file, bitmap));
  // Still black: a refused thumbnail leaves the caller's picture untouched.
  EXPECT_EQ(thumbtest::Rgb(bitmap, 0, 0), 0u);

  PutDesktopThumb(file, "normal", thumbtest::Solid(128, 96, Qt::blue), uri, mtime);
  ASSERT_TRUE(GetShellThumbnail(file, bitmap));
  // 128x96 scaled by 100/128 gives 100x75.
  EXPECT_EQ(bitmap.size(), QSize(100, 75)); // fitted into the request, proportions kept
  EXPECT_EQ(bitmap.format(), QImage::Format_RGB888);
  EXPECT_EQ(thumbtest::Rgb(bitmap, 50, 37), 0x0000FFu);

  // A large request prefers the large folder.
  PutDesktopThumb(file, "large", thumbtest::Solid(256, 192, Qt::green), uri, mtime);
  QImage large = thumbtest::Solid(300, 300, Qt::black);
  ASSERT_TRUE(GetShellThumbnail(file, large));
  // The 128x96 thumbnail in "normal" is still valid, so this size shows which folder was used, and
  // that a smaller picture is not enlarged to 300.
  EXPECT_EQ(large.size(), QSize(256, 192));
  EXPECT_FALSE(GetShellThumbnail(dir + "/missing.jpg", large));
}
