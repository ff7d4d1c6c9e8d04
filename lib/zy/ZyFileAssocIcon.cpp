/*
 * Keeps parallel lists of extensions, large images and small images, where one row number
 * addresses all three, plus a hash from lower-case extension to row. RebuildIcons fills them by
 * rendering theme icons to exact squares, LoadFromFiles by cutting up stored PNG sheets, and
 * AddIcon replaces or appends single rows. Lookups turn a file name into an extension, then a row,
 * with row 0 as the answer for anything unlisted. Saving packs each list into one sheet and reuses
 * the previous PNG while the pixmaps' cache keys are unchanged. Each of the three ways of changing
 * rows ends by emitting Changed, after lists and index agree.
 */
#include "ZyFileAssocIcon.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace zy {

// Icons file layout (little-endian):
//   "ZYASSOCI", uint32 version, uint32 rows,
//   then the large and the small list, each:
//     uint32 icon size (square), uint32 image count, uint32 columns,
//     uint32 PNG length, PNG: the images in a grid of that many columns,
//     row by row (a squarish grid decodes and packs far better than a strip);
//     the columns are ceil(sqrt(image count)), and no other grid is read.
namespace {

// Eight separate characters with no terminating zero, so sizeof gives exactly the bytes written
// and compared.
constexpr char kMagic[8] = {'Z', 'Y', 'A', 'S', 'S', 'O', 'C', 'I'};
// LoadFromFiles accepts this number alone, so raising it makes files written before unreadable.
constexpr quint32 kVersion = 1;
// Far beyond any MIME database; guards the allocation for a damaged header.
constexpr quint32 kMaxRows = 200000;

// Last resort when no icon can be had: a white page with a folded top right corner. For size 32
// the margin is 4 and the fold 8, so the outline runs from x 4.5 to 27.5 and y 0.5 to 31.5; the
// half pixels put the one-pixel pen on whole pixels.
QPixmap DrawPage(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal m = size / 8.0;
  const qreal fold = size / 4.0;
  const QRectF r(m + 0.5, 0.5, size - 2 * m - 1, size - 1);
  QPolygonF page;
  page << r.topLeft() << QPointF(r.right() - fold, r.top()) << QPointF(r.right(), r.top() + fold)
       << r.bottomRight() << r.bottomLeft();
  p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
  p.setBrush(Qt::white);
  p.drawPolygon(page);
  p.drawPolyline(QPolygonF() << QPointF(r.right() - fold, r.top())
                             << QPointF(r.right() - fold, r.top() + fold)
                             << QPointF(r.right(), r.top() + fold));
  return pm;
}

// The icon drawn into a transparent square of the given size; null when the
// icon has nothing to show.
QPixmap Render(const QIcon &icon, int size) {
  if (icon.isNull())
    return {};
  QPixmap src = icon.pixmap(QSize(size, size), 1.0);
  if (src.isNull())
    return {};
  // From here sizes count in real pixels, so the comparisons and centring below hold on scaled
  // displays too.
  src.setDevicePixelRatio(1.0);
  if (src.size() == QSize(size, size))
    return src;
  // Larger pictures shrink with their proportions kept, smaller ones are not enlarged. At size 32,
  // a 64 x 48 source becomes 32 x 24 and is drawn at (0, 4); a 24 x 20 source is drawn as it is at
  // (4, 6).
  if (src.width() > size || src.height() > size)
    src = src.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmap canvas(size, size);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.drawPixmap((size - src.width()) / 2, (size - src.height()) / 2, src);
  return canvas;
}

// Tries the theme's generic names in turn, then Qt's own file icon. The result may still have
// nothing to show, so callers pass it through RenderOr with a drawn page.
QIcon DefaultIcon() {
  for (const char *name : {"application-x-generic", "text-x-generic", "unknown"}) {
    QIcon icon = QIcon::fromTheme(QLatin1String(name));
    if (!icon.isNull())
      return icon;
  }
  return QFileIconProvider().icon(QAbstractFileIconProvider::File);
}

QPixmap RenderOr(const QIcon &icon, int size, const QPixmap &fallback) {
  QPixmap pm = Render(icon, size);
  return pm.isNull() ? fallback : pm;
}

// Saving and loading both derive the grid from the image count here, so changing the formula makes
// existing files unreadable. Ten images give ceil(3.16) = 4 columns; none give 0.
int GridColumns(qsizetype count) {
  return count > 0 ? static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))) : 0;
}

// Division rounded up: 10 images in 4 columns need 13 / 4 = 3 rows. Columns must not be 0, so
// callers deal with an empty list first.
int GridRows(quint32 count, quint32 columns) {
  return (count + columns - 1) / columns;
}

QByteArray EncodeSheet(const QList<QPixmap> &images, int size) {
  if (images.isEmpty())
    return {};
  const int columns = GridColumns(images.size());
  const int rows = GridRows(images.size(), columns);
  QImage sheet(size * columns, size * rows, QImage::Format_ARGB32);
  sheet.fill(Qt::transparent);
  {
    QPainter p(&sheet);
    // Source mode copies the alpha values as they are instead of blending. The block around it
    // ends the painter before the sheet is encoded.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Image 5 in a grid of 4 columns with size 32 goes to column 1, row 1, that is (32, 32).
    // DecodeSheet cuts the cells out by the same arithmetic.
    for (int i = 0; i < images.size(); ++i)
      p.drawPixmap(i % columns * size, i / columns * size, images[i]);
  }
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  if (!sheet.save(&buf, "PNG"))
    throw EIconCacheError("cannot encode the icon images");
  return png;
}

// Cuts a sheet back into count images in row order, throwing on any mismatch. The caller has
// limited count to kMaxRows, which keeps the sizes within int: 200000 images make 448 columns, or
// 14336 pixels at size 32.
QList<QPixmap> DecodeSheet(const QByteArray &png, int size, quint32 count, quint32 columns) {
  QList<QPixmap> out;
  if (count == 0)
    return out;
  // Only the writer's grid: a loaded sheet is saved back as it was read,
  // under the writer's header.
  if (columns != static_cast<quint32>(GridColumns(count)))
    throw EIconCacheError("icon images damaged");
  // The size the PNG header declares is checked before anything is decoded.
  const QSize expected(size * static_cast<int>(columns), size * GridRows(count, columns));
  QBuffer buf;
  buf.setData(png);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf, "PNG");
  if (reader.size() != expected)
    throw EIconCacheError("icon images damaged");
  const QImage sheet = reader.read();
  // A failed decode gives a null image, whose size differs too, so this catches PNG data damaged
  // behind a sound header.
  if (sheet.size() != expected)
    throw EIconCacheError("icon images damaged");
  out.reserve(count);
  for (quint32 i = 0; i < count; ++i)
    out.append(QPixmap::fromImage(sheet.copy(static_cast<int>(i % columns) * size,
                                             static_cast<int>(i / columns) * size, size, size)));
  return out;
}

// Copies of a pixmap share its cache key and altered ones get a new key, so comparing these lists
// reveals replaced, added or reordered images without looking at pixels.
QList<qint64> CacheKeys(const QList<QPixmap> &images) {
  QList<qint64> keys;
  keys.reserve(images.size());
  for (const QPixmap &pm : images)
    keys.append(pm.cacheKey());
  return keys;
}

bool SamePixels(const QPixmap &a, const QPixmap &b) {
  return a.size() == b.size() && a.toImage() == b.toImage();
}

// Reads one list; its PNG sheet goes to png.
QList<QPixmap> ReadList(QDataStream &in, const QByteArray &data, int size, quint32 rows,
                        QByteArray &png) {
  quint32 iconSize = 0, count = 0, columns = 0, length = 0;
  in >> iconSize >> count >> columns >> length;
  if (in.status() != QDataStream::Ok)
    throw EIconCacheError("icons file truncated");
  // With count equal to rows, the limit LoadFromFiles put on rows holds here as well, before
  // anything is sized by it.
  if (iconSize != static_cast<quint32>(size) || count != rows)
    throw EIconCacheError("icon count does not match the extensions");
  // The length comes from the file, so it is held against the bytes left: with 100 bytes of data
  // and position 40, a length of 61 is refused.
  const qint64 pos = in.device()->pos();
  if (length > static_cast<quint64>(data.size() - pos))
    throw EIconCacheError("icons file truncated");
  png = data.mid(pos, length);
  QList<QPixmap> images = DecodeSheet(png, size, count, columns);
  // Taking the bytes from data did not move the stream; this puts it at the next list, or at the
  // end after the last one.
  in.skipRawData(static_cast<int>(length));
  return images;
}

// The extension with its dot, from the last dot on: "a.tar.gz" gives ".gz" and ".profile" gives
// itself whole. A dot before the last separator belongs to a folder, so "a.b/c" gives an empty
// string.
QString ExtensionOf(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0)
    return {};
  const qsizetype sep =
      std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
  return dot > sep ? fileName.mid(dot) : QString();
}

} // namespace

// Prepares the default images but no rows, so image requests already have an answer before
// RebuildIcons or LoadFromFiles runs.
TZyAssocIcon::TZyAssocIcon(QObject *owner) : QObject(owner) {
  const QIcon def = DefaultIcon();
  defaultLarge_ = RenderOr(def, kLargeSize, DrawPage(kLargeSize));
  defaultSmall_ = RenderOr(def, kSmallSize, DrawPage(kSmallSize));
}

QPixmap TZyAssocIcon::LargeImage(int row) const {
  return row >= 0 && row < large_.size() ? large_[row] : defaultLarge_;
}

QPixmap TZyAssocIcon::SmallImage(int row) const {
  return row >= 0 && row < small_.size() ? small_[row] : defaultSmall_;
}

QIcon TZyAssocIcon::Icon(int row) const {
  QIcon icon(LargeImage(row));
  icon.addPixmap(SmallImage(row));
  return icon;
}

// Leaves any theme other than "hicolor" alone. The search paths may stay extended even when none
// of the listed themes is found.
void TZyAssocIcon::UseInstalledIconTheme() {
  const QString current = QIcon::themeName();
  if (!current.isEmpty() && current != QLatin1String("hicolor"))
    return;
  QStringList paths = QIcon::themeSearchPaths();
  const QStringList dataIcons =
      QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                QStandardPaths::LocateDirectory);
  for (const QString &dir : dataIcons)
    if (!paths.contains(dir))
      paths.append(dir);
  if (paths != QIcon::themeSearchPaths())
    QIcon::setThemeSearchPaths(paths);
  // The order of themes outranks the order of folders: Adwaita in the last folder is taken before
  // breeze in the first.
  for (const char *theme : {"Adwaita", "breeze", "oxygen", "gnome", "Tango"}) {
    for (const QString &dir : paths) {
      if (QFile::exists(dir + QLatin1Char('/') + QLatin1String(theme) + "/index.theme")) {
        QIcon::setThemeName(QLatin1String(theme));
        return;
      }
    }
  }
}

// Leaves count_ and the sheet memos alone: RebuildIcons sets the count at its end, and SheetOf
// checks a memo's keys before using it.
void TZyAssocIcon::ResetRows() {
  extensions_.clear();
  large_.clear();
  small_.clear();
  index_.clear();
}

// Keeps the three lists the same length. The index entry would override an earlier one for the
// same extension, so callers make sure it is not listed yet.
void TZyAssocIcon::AppendRow(const QString &extension, const QPixmap &large, const QPixmap &small) {
  extensions_.append(extension);
  large_.append(large);
  small_.append(small);
  index_.insert(extension.toLower(), static_cast<int>(extensions_.size()) - 1);
}

// Needed after a load, because the extension lines may repeat. With ".TXT" in row 3 and ".txt" in
// row 7, the walk from the end stores 7 and then overwrites it with 3.
void TZyAssocIcon::Reindex() {
  index_.clear();
  index_.reserve(extensions_.size());
  // The first of equal lines wins, as a search from the top would find it.
  for (qsizetype i = extensions_.size() - 1; i >= 0; --i)
    index_.insert(extensions_[i].toLower(), static_cast<int>(i));
}

void TZyAssocIcon::RebuildIcons() {
  // Must come first, since the default icon and all theme lookups below depend on the theme chosen
  // here.
  UseInstalledIconTheme();
  const QIcon def = DefaultIcon();
  defaultLarge_ = RenderOr(def, kLargeSize, DrawPage(kLargeSize));
  defaultSmall_ = RenderOr(def, kSmallSize, DrawPage(kSmallSize));

  ResetRows();
  AppendRow(QStringLiteral(".*"), defaultLarge_, defaultSmall_);

  // Suffixes of several dots ("tar.gz") never come out of a file name's
  // extension, so they get no row.
  QMimeDatabase db;
  QStringList suffixes;
  QSet<QString> seen;
  for (const QMimeType &mime : db.allMimeTypes())
    for (const QString &suffix : mime.suffixes()) {
      if (suffix.isEmpty() || suffix.contains(QLatin1Char('.')))
        continue;
      // Suffixes differing only in letter case share one row, as lookups ignore case; the spelling
      // met first is kept.
      if (!seen.contains(suffix.toLower())) {
        seen.insert(suffix.toLower());
        suffixes.append(suffix);
      }
    }
  std::sort(suffixes.begin(), suffixes.end(), [](const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });

  struct Images {
    QPixmap large, small;
  };
  // Suffixes of one MIME type share a rendered pair, so each type is looked up and drawn once and
  // its rows hold copies of the same pixmaps.
  QHash<QString, Images> byMime;
  QFileIconProvider provider;
  for (const QString &suffix : suffixes) {
    const QString ext = QLatin1Char('.') + suffix;
    // Matching by extension goes by the name alone, so no file "foo" has to exist. It also settles
    // on one type for a suffix that several types list.
    const QMimeType mime =
        db.mimeTypeForFile(QStringLiteral("foo") + ext, QMimeDatabase::MatchExtension);
    auto it = byMime.constFind(mime.name());
    if (it == byMime.constEnd()) {
      QIcon icon = QIcon::fromTheme(mime.iconName());
      if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
      if (icon.isNull())
        icon = provider.icon(QFileInfo(QStringLiteral("foo") + ext));
      Images img{Render(icon, kLargeSize), Render(icon, kSmallSize)};
      // Both sizes fall back together, so a row never pairs a type's own picture with the default
      // one.
      if (img.large.isNull() || img.small.isNull())
        img = {defaultLarge_, defaultSmall_};
      it = byMime.insert(mime.name(), img);
    }
    AppendRow(ext, it->large, it->small);
  }
  count_ = RowCount();
  emit Changed();
}

// Rows keep their numbers, so row indexes that views hold stay valid. Changed is emitted even when
// both pictures were the same as before.
int TZyAssocIcon::AddIcon(const QString &extension, const QIcon &large, const QIcon &small) {
  const QPixmap l = RenderOr(large, kLargeSize, defaultLarge_);
  const QPixmap s = RenderOr(small, kSmallSize, defaultSmall_);
  auto it = index_.constFind(extension.toLower());
  int row;
  if (it != index_.constEnd()) {
    row = *it;
    // The same picture again keeps the image the row has, so that an
    // unchanged cache is saved without encoding it again.
    if (!SamePixels(large_[row], l))
      large_[row] = l;
    if (!SamePixels(small_[row], s))
      small_[row] = s;
  } else {
    AppendRow(extension, l, s);
    row = RowCount() - 1;
  }
  emit Changed();
  return row;
}

int TZyAssocIcon::IconIndexOf(const QString &extension) const {
  if (extension.isEmpty() || extension.front() != QLatin1Char('.'))
    return 0;
  return index_.value(extension.toLower(), 0);
}

int TZyAssocIcon::IconIndexOfFile(const QString &fileName) const {
  return IconIndexOf(ExtensionOf(fileName));
}

// The answer refers to the memo's own bytes and holds until the next call with that memo. If
// encoding throws, the memo keeps its old keys and PNG, which still match each other.
const QByteArray &TZyAssocIcon::SheetOf(const QList<QPixmap> &images, int size,
                                        TSheetMemo &memo) const {
  QList<qint64> keys = CacheKeys(images);
  if (keys != memo.keys) {
    memo.png = EncodeSheet(images, size);
    memo.keys = std::move(keys);
  }
  return memo.png;
}

// Both files' contents are complete in memory before either is opened, so a failure to encode
// leaves the files on disk untouched.
void TZyAssocIcon::SaveToFiles(const QString &iconsFile, const QString &extensionsFile) const {
  QByteArray data;
  {
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw writes add no length prefix, unlike streaming a byte array; the layout states the PNG
    // length itself.
    out.writeRawData(kMagic, sizeof kMagic);
    out << kVersion << static_cast<quint32>(RowCount());
    auto writeList = [this, &out](const QList<QPixmap> &images, int size, TSheetMemo &memo) {
      const QByteArray &png = SheetOf(images, size, memo);
      out << static_cast<quint32>(size) << static_cast<quint32>(images.size())
          << static_cast<quint32>(GridColumns(images.size())) << static_cast<quint32>(png.size());
      out.writeRawData(png.constData(), static_cast<int>(png.size()));
    };
    writeList(large_, kLargeSize, largeSheet_);
    writeList(small_, kSmallSize, smallSheet_);
  }
  QByteArray text;
  // Line n names the extension of image n in both sheets, so the order must be that of the rows.
  for (const QString &ext : extensions_)
    text += ext.toUtf8() + "\r\n";

  auto writeFile = [](const QString &name, const QByteArray &bytes) {
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves that file's former content.
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
      throw EIconCacheError(("cannot write " + name).toStdString());
  };
  writeFile(iconsFile, data);
  writeFile(extensionsFile, text);
}

// Everything is read and checked in local variables first; members change only once no check is
// left that could throw.
void TZyAssocIcon::LoadFromFiles(const QString &iconsFile, const QString &extensionsFile) {
  QFile icons(iconsFile);
  if (!icons.open(QIODevice::ReadOnly))
    throw EIconCacheError(("cannot open " + iconsFile).toStdString());
  const QByteArray data = icons.readAll();
  icons.close();

  QFile exts(extensionsFile);
  if (!exts.open(QIODevice::ReadOnly))
    throw EIconCacheError(("cannot open " + extensionsFile).toStdString());
  // Pairs are replaced before single "\r" characters, otherwise each "\r\n" would become two
  // breaks and add an empty row. ".txt\r\n.png\r\n" splits into ".txt", ".png" and an empty
  // string, which is dropped below.
  QStringList lines = QString::fromUtf8(exts.readAll())
                          .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                          .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                          .split(QLatin1Char('\n'));
  // A final line break ends the last line; a last line without one still
  // counts.
  if (lines.constLast().isEmpty())
    lines.removeLast();

  QDataStream in(data);
  in.setByteOrder(QDataStream::LittleEndian);
  char magic[sizeof kMagic];
  quint32 version = 0, rows = 0;
  if (in.readRawData(magic, sizeof magic) != sizeof magic ||
      !std::equal(magic, magic + sizeof magic, kMagic))
    throw EIconCacheError("not an icons file");
  in >> version >> rows;
  if (in.status() != QDataStream::Ok)
    throw EIconCacheError("icons file truncated");
  if (version != kVersion)
    throw EIconCacheError("icons file of another version");
  if (rows > kMaxRows || rows != static_cast<quint32>(lines.size()))
    throw EIconCacheError("icon count does not match the extensions");
  TSheetMemo largeSheet, smallSheet;
  QList<QPixmap> large = ReadList(in, data, kLargeSize, rows, largeSheet.png);
  QList<QPixmap> small = ReadList(in, data, kSmallSize, rows, smallSheet.png);
  if (!in.atEnd())
    throw EIconCacheError("icons file has trailing data");

  extensions_ = lines;
  large_ = std::move(large);
  small_ = std::move(small);
  // The decoded pixmaps have new cache keys. Recording them beside the PNG just read lets the next
  // save reuse those bytes if no image changes.
  largeSheet.keys = CacheKeys(large_);
  smallSheet.keys = CacheKeys(small_);
  largeSheet_ = std::move(largeSheet);
  smallSheet_ = std::move(smallSheet);
  count_ = static_cast<int>(rows);
  Reindex();
  emit Changed();
}

} // namespace zy
