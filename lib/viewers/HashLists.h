#pragma once

// The thumbnail cache: one append-only file of records
//   16 bytes  MD5 digest of the item's file name
//    4 bytes  L, signed 32-bit little-endian: length of the data
//    L bytes  the thumbnail as a complete 24-bit BMP file
// and a sorted in-memory index from digest to the data offset of a record.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zy {

using TDigest = std::array<uint8_t, 16>;

// MD5 of the exact bytes of the text (UTF-8).
TDigest MD5String(const QString &text);
TDigest MD5Bytes(const QByteArray &bytes);

// Digest bytes 0-7 and 8-15, each read big-endian and taken as signed.
struct THashKey {
  int64_t key1 = 0;
  int64_t key2 = 0;
  friend auto operator<=>(const THashKey &, const THashKey &) = default;
};
THashKey MakeKey(const TDigest &digest);

// Entries sorted by (Key1, Key2), signed; equal keys keep insertion order.
class THashList {
public:
  struct Entry {
    THashKey key;
    int64_t data = 0;
  };

  explicit THashList(bool allowDuplicates = true) : m_duplicates(allowDuplicates) {}

  // Index of the new entry, or -1 when duplicates are off and the key exists.
  int Add(const TDigest &digest, int64_t data = 0);
  int IndexOf(const TDigest &digest) const;
  void SetData(int index, int64_t value) { m_entries.at(size_t(index)).data = value; }
  const Entry &Item(int index) const { return m_entries.at(size_t(index)); }
  int Count() const { return int(m_entries.size()); }
  void Clear() { m_entries.clear(); }

private:
  bool m_duplicates;
  std::vector<Entry> m_entries;
};

// The state of a file when its thumbnail was made: modification time and
// size, or -1 for both when the file is missing.
struct TFileStamp {
  qint64 mtimeMs = -1;
  qint64 size = -1;
  friend bool operator==(const TFileStamp &, const TFileStamp &) = default;
};
TFileStamp FileStamp(const QString &fileName);

// The cache file and its index. Opened on first use and kept open (and
// locked against other writers) until Close.
class TThumbCacheFile {
public:
  TThumbCacheFile() = default;
  ~TThumbCacheFile();
  TThumbCacheFile(const TThumbCacheFile &) = delete;
  TThumbCacheFile &operator=(const TThumbCacheFile &) = delete;

  // Changing the path closes the cache; an empty path means the
  // executable's path with the extension ".tmp". File names are compared
  // exactly: on Linux "A" and "a" are two files.
  void SetFileName(const QString &path);
  QString FileName() const { return m_path; }

  bool IsOpen() const { return m_file != nullptr; }
  // Creates the file when missing, opens it and loads the index. Throws
  // std::runtime_error when the file cannot be created or opened.
  void Open();
  void Close();

  THashList &Index() { return m_index; }
  // Data offset of the digest's record, 0 when the index has none.
  int64_t Lookup(const TDigest &digest);

  // Appends a record; returns its data offset, or 0 when writing failed (the
  // partial record is cut off again). Opens the cache when closed (throws as
  // Open does). Does not touch the index.
  int64_t Append(const TDigest &digest, const QImage &image);

  // The thumbnail whose data starts at offset; a null image on any failure.
  QImage Read(int64_t offset);

  // The stamps of the files whose records were written through this object.
  // They outlive Close, so that a record found again after the cache was
  // closed (as the refresh command does) is not used for a file that changed
  // since: its thumbnail is made anew. Records without a stamp are trusted.
  void SetStamp(const TDigest &digest, const TFileStamp &stamp) { m_stamps[digest] = stamp; }
  // True when a stamp is kept for the digest and fileName no longer matches it.
  bool IsStale(const TDigest &digest, const QString &fileName) const;

private:
  void LoadIndex();

  QString m_name; // as set; empty means the default path
  QString m_path;
  std::unique_ptr<QFile> m_file;
  THashList m_index{true};
  std::map<TDigest, TFileStamp> m_stamps;
};

} // namespace zy
