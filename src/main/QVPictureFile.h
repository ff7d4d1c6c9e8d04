#pragma once

// Pictures of scrap files as the viewer and the thumbnail makers read them:
// a picture file through the registered picture formats, and the first icon
// of an icon, cursor or animated-cursor file as the desktop extracts it.

#include <QImage>
#include <QString>

// The picture of a file, its reader chosen by the extension: a format that
// an image plug-in registered first, then Qt's readers (which also look at
// the content, so a ".jpg" that holds a PNG still shows). JPEG orientation
// tags are applied. A null image when nothing decodes it.
QImage LoadPictureFile(const QString &fileName);

// Lets Qt's readers decode pictures of up to 1 GiB: their own default limit
// (128 MiB) leaves the photos of today's cameras (48 megapixels and more)
// blank. Called once at start, before any reader runs in another thread.
void AllowLargePictures();

// The icon of an icon (".ico"), cursor (".cur") or animated cursor (".ani",
// its first frame) file: of the images the file holds, the one nearest to
// the large icon size of 32 x 32, the deeper one on a tie. A null image for
// a file that holds none or cannot be read.
QImage ExtractFileIcon(const QString &fileName);

// The same from the bytes of such a file.
QImage ExtractIconFromData(const QByteArray &data);
