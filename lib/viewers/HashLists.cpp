/*
 * Keeps thumbnails in one file that grows at its end and finds them through a sorted in-memory
 * index. Opening locks the file and walks its records once to build the index, which turns a
 * digest into a data offset; reading needs only that offset. Appending returns the new offset but
 * leaves the index alone, so a lookup finds the record only after the caller adds it there or the
 * file is reopened.
 */
#include "HashLists.h"

#include "BitmapUtils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <sys/file.h>

namespace zy {

TDigest MD5Bytes(const QByteArray &bytes) {
  const QByteArray h = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
  TDigest d{};
  std::memcpy(d.data(), h.constData(), d.size());
  return d;
}

TDigest MD5String(const QString &text) {
  return MD5Bytes(text.toUtf8());
}

// Signed halves decide the order: a digest starting with 0xFF has a negative key1 and sorts before
// one starting with 0x00. Adding and searching must both build their keys here, or the binary
// searches fail.
THashKey MakeKey(const TDigest &digest) {
  return {qFromBigEndian<qint64>(digest.data()), qFromBigEndian<qint64>(digest.data() + 8)};
}

namespace {
bool keyLess(const THashList::Entry &a, const THashKey &k) {
  return a.key < k;
}
// std::upper_bound passes the sought key first and std::lower_bound passes it second, hence two
// predicates for one ascending order.
bool keyGreater(const THashKey &k, const THashList::Entry &a) {
  return k < a.key;
}
} // namespace

int THashList::Add(const TDigest &digest, int64_t data) {
  const THashKey key = MakeKey(digest);
  if (!m_duplicates && IndexOf(digest) >= 0)
    return -1;
  // After every equal key, so that equal keys keep the order of insertion.
  auto at = std::upper_bound(m_entries.begin(), m_entries.end(), key, keyGreater);
  // Entries from this position on move up by one, so indexes obtained earlier may no longer fit.
  at = m_entries.insert(at, Entry{key, data});
  return int(at - m_entries.begin());
}

int THashList::IndexOf(const TDigest &digest) const {
  const THashKey key = MakeKey(digest);
  // Lands on the first of several equal keys, which is the one added earliest.
  auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key, keyLess);
  if (at == m_entries.end() || at->key != key)
    return -1;
  return int(at - m_entries.begin());
}

namespace {
constexpr qint64 kRecordHeader = 20; // digest + length
} // namespace

TFileStamp FileStamp(const QString &fileName) {
  const QFileInfo info(fileName);
  if (!info.exists())
    return {};
  return {info.lastModified().toMSecsSinceEpoch(), info.size()};
}

TThumbCacheFile::~TThumbCacheFile() {
  Close();
}

void TThumbCacheFile::SetFileName(const QString &path) {
  // m_path is empty until the first call, so that call goes through even with an empty name and
  // fills in the default.
  if (!m_path.isEmpty() && path == m_name)
    return;
  Close();
  m_stamps.clear();
  m_name = path;
  m_path = path.isEmpty() ? QCoreApplication::applicationFilePath() + QStringLiteral(".tmp") : path;
}

void TThumbCacheFile::Open() {
  if (m_file)
    return;
  if (m_path.isEmpty())
    SetFileName(QString());
  auto file = std::make_unique<QFile>(m_path);
  // Without Qt's write buffer a failed write shows up at once in Append, which can still cut the
  // partial record off.
  if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    throw std::runtime_error("cannot open thumbnail cache " + m_path.toStdString() + ": " +
                             file->errorString().toStdString());
  // One writer at a time: a second program on the same cache would interleave records.
  if (::flock(file->handle(), LOCK_EX | LOCK_NB) != 0)
    throw std::runtime_error("thumbnail cache in use: " + m_path.toStdString());
  // Set only once the lock is held, so a throw above leaves the cache closed.
  m_file = std::move(file);
  LoadIndex();
}

void TThumbCacheFile::Close() {
  if (!m_file)
    return;
  m_file->close(); // releases the lock with the descriptor
  m_file.reset();
  m_index.Clear();
}

void TThumbCacheFile::LoadIndex() {
  m_index.Clear();
  const qint64 size = m_file->size();
  qint64 pos = 0;
  uchar head[kRecordHeader];
  // In a file of 130 bytes, a first record with length 50 has its data at 20 and the next header
  // at 70. If that one also claims 50, only 40 bytes remain, so the walk ends and the file is cut
  // to 70.
  while (size - pos >= kRecordHeader) {
    if (!m_file->seek(pos) ||
        m_file->read(reinterpret_cast<char *>(head), kRecordHeader) != kRecordHeader)
      break;
    const qint32 len = qFromLittleEndian<qint32>(head + 16);
    // A length of 0 or less, or past the end, is a record whose write was cut
    // short: nothing after it can be trusted.
    if (len <= 0 || len > size - pos - kRecordHeader)
      break;
    TDigest d;
    std::memcpy(d.data(), head, d.size());
    m_index.Add(d, pos + kRecordHeader);
    pos += kRecordHeader + len;
  }
  // Cut a damaged tail off, so that records appended from now on are found
  // again when the cache is opened the next time.
  if (pos < size)
    m_file->resize(pos);
}

int64_t TThumbCacheFile::Lookup(const TDigest &digest) {
  Open();
  const int i = m_index.IndexOf(digest);
  // 0 can stand for a miss because no data starts before offset 20.
  return i < 0 ? 0 : m_index.Item(i).data;
}

int64_t TThumbCacheFile::Append(const TDigest &digest, const QImage &image) {
  Open();
  const QByteArray data = EncodeBmp24(image);
  if (data.size() > std::numeric_limits<qint32>::max() - kRecordHeader)
    return 0;
  QByteArray record(kRecordHeader, '\0');
  std::memcpy(record.data(), digest.data(), digest.size());
  qToLittleEndian<qint32>(qint32(data.size()), record.data() + 16);
  record += data;
  const qint64 start = m_file->size();
  if (!m_file->seek(start) || m_file->write(record) != record.size()) {
    // Left in place, the partial bytes would make the next LoadIndex stop there and cut off every
    // record appended after them.
    m_file->resize(start);
    return 0;
  }
  return start + kRecordHeader;
}

bool TThumbCacheFile::IsStale(const TDigest &digest, const QString &fileName) const {
  const auto at = m_stamps.find(digest);
  // A file deleted since its stamp was taken yields -1 for both fields and so counts as stale.
  return at != m_stamps.end() && !(at->second == FileStamp(fileName));
}

QImage TThumbCacheFile::Read(int64_t offset) {
  Open();
  const qint64 size = m_file->size();
  // The length sits in the 4 bytes before the data: offset 20 seeks to 16. A miss from Lookup, 0,
  // is turned away here.
  if (offset < kRecordHeader || offset > size || !m_file->seek(offset - 4))
    return {};
  uchar raw[4];
  if (m_file->read(reinterpret_cast<char *>(raw), 4) != 4)
    return {};
  const qint32 len = qFromLittleEndian<qint32>(raw);
  if (len <= 0 || len > size - offset)
    return {};
  return DecodeBmp24(m_file->read(len));
}

} // namespace zy
