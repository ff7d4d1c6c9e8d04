#pragma once

// The file-type icon cache: one row per known file extension with a 32 x 32
// and a 16 x 16 image, built once from the MIME database and the icon theme
// and kept between runs in two files of the data folder.
//
// Views ask IconIndexOf (or IconIndexOfFile) for a row and take that row's
// image from LargeImages()/SmallImages(), or SmallIcon()/LargeIcon(). Row 0,
// extension ".*", is the default shown for any type the cache does not know.

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QStringList>

#include <stdexcept>

namespace zy {

// A cache file that cannot be read or written; the caller rebuilds or drops
// the files.
class EIconCacheError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TZyAssocIcon : public QObject {
  Q_OBJECT
public:
  static constexpr int kLargeSize = 32;
  static constexpr int kSmallSize = 16;

  explicit TZyAssocIcon(QObject *owner = nullptr);

  // Rows made by RebuildIcons or read by LoadFromFiles (AddIcon leaves it).
  int Count() const { return count_; }
  // Rows held now, AddIcon's included.
  int RowCount() const { return static_cast<int>(extensions_.size()); }
  const QStringList &Extensions() const { return extensions_; }
  const QList<QPixmap> &LargeImages() const { return large_; }
  const QList<QPixmap> &SmallImages() const { return small_; }

  // The row's images; an index outside the rows gives the default row's.
  QPixmap LargeImage(int row) const;
  QPixmap SmallImage(int row) const;
  QIcon Icon(int row) const; // both sizes

  // Builds every row anew: ".*" first, then each extension the MIME database
  // knows, in name order.
  void RebuildIcons();

  // Sets the images of an extension (with its dot) and answers its row: the
  // existing row when the extension is listed (letter case ignored), a new
  // row otherwise. A null icon gives the default image.
  int AddIcon(const QString &extension, const QIcon &large, const QIcon &small);

  // The row of an extension written with its dot, letter case ignored; 0 when
  // it is empty, lacks the dot or is not listed.
  int IconIndexOf(const QString &extension) const;
  // IconIndexOf of the extension of a file name (after its last "/" or "\").
  int IconIndexOfFile(const QString &fileName) const;

  // Both throw EIconCacheError. LoadFromFiles changes nothing when it throws:
  // a missing, truncated or inconsistent file (image count not matching the
  // extension lines) is refused as a whole.
  void SaveToFiles(const QString &iconsFile, const QString &extensionsFile) const;
  void LoadFromFiles(const QString &iconsFile, const QString &extensionsFile);

  // Without a desktop session Qt knows no icon theme with file-type icons
  // (none, or only "hicolor"): then an installed one becomes the icon theme.
  // Called by RebuildIcons.
  static void UseInstalledIconTheme();

signals:
  // Rows or images changed (rebuild, load, AddIcon): views repaint.
  void Changed();

private:
  void ResetRows();
  void AppendRow(const QString &extension, const QPixmap &large, const QPixmap &small);
  void Reindex();

  // The PNG sheet last read or written for a list, with the cache keys of the
  // images it holds: saving a list that has not changed since writes the same
  // bytes again instead of encoding them anew (for a full MIME database,
  // most of the time the program takes to close).
  struct TSheetMemo {
    QList<qint64> keys;
    QByteArray png;
  };
  const QByteArray &SheetOf(const QList<QPixmap> &images, int size, TSheetMemo &memo) const;

  int count_ = 0;
  QStringList extensions_;
  QList<QPixmap> large_;
  QList<QPixmap> small_;
  QHash<QString, int> index_; // lower-case extension -> first row
  QPixmap defaultLarge_;
  QPixmap defaultSmall_;
  mutable TSheetMemo largeSheet_;
  mutable TSheetMemo smallSheet_;
};

} // namespace zy
