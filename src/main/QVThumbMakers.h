#pragma once

// Pictures the scrap list's thumbnails are made from where its own picture
// readers have none: a page of a text file's first lines, an HTML page as a
// hidden browser renders it, and a cursor's icon. Image 1 is the drawing
// surface; image 2 receives it reduced so that its larger side is 100
// pixels. Everything runs on the user-interface thread; the HTML maker lets
// other events run while it waits for its browser, so all state is local.

#include <QImage>
#include <QString>

#include <memory>

namespace zy {
class TQVWebBrowser;
}

// The larger side of the reduced picture.
inline constexpr int kThumbnailSize = 100;
// How long an HTML thumbnail may wait for its page before it is given up.
inline constexpr int kHtmlThumbnailTimeoutMs = 10000;

// Reduces image 1 (after loading the file into it, when a name is given)
// into image 2, the sides in proportion, neither below one pixel. False when
// image 1 has no picture or no size.
bool PictureToThumbnail(QImage &image1, QImage &image2, const QString &fileName = {});

// A white 150 x 150 page with the first lines of the text file in 12-pixel
// type, reduced into image 2 when one is given. The text is read by the
// platform's text rule (UTF-8 when it looks like it, else Shift-JIS). False
// when the file cannot be read.
bool MakeTextThumbnail(QImage &image1, QImage *image2, const QString &fileName);

// The page a hidden browser renders for the file, from its top: the whole
// width, and as high as it is wide at most. False when the page does not
// load within timeoutMs.
bool MakeHtmlThumbnail(QImage &image1, QImage &image2, const QString &fileName,
                       int timeoutMs = kHtmlThumbnailTimeoutMs);

// The icon of an icon or cursor file. False when the file holds none.
bool MakeIconThumbnail(QImage &image1, QImage &image2, const QString &fileName);

// A browser that is never shown on screen, laying pages out 800 pixels wide,
// with scripts that fail stopped quietly. The caller owns it.
std::unique_ptr<zy::TQVWebBrowser> CreateHiddenBrowser();
