#pragma once

// The desktop's own thumbnail of a file, from the freedesktop thumbnail cache
// ($XDG_CACHE_HOME/thumbnails/{normal,large}/<md5 of the file URI>.png). A
// cached picture counts only while its Thumb::URI and Thumb::MTime still
// name the file as it is now.

#include <QImage>
#include <QString>

namespace zy {

// The bitmap gives the wanted size and receives the picture, fitted into that
// size with its proportions kept (so a 100 x 100 request may give 100 x 75).
// False, and the bitmap untouched, when the desktop has no valid thumbnail.
// flags is kept for callers that pass extraction flags; none are defined.
bool GetShellThumbnail(const QString &fileName, QImage &bitmap, unsigned flags = 0);

// The URI the cache is keyed by, and the cache file of one size folder.
QByteArray ShellThumbnailUri(const QString &fileName);
QString ShellThumbnailPath(const QString &fileName, const QString &sizeFolder);

} // namespace zy
