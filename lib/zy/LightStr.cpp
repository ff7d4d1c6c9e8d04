/*
 * Moves whole files and streams between memory and disk, and keeps a string list on top of that.
 * Reading fills a malloc block under a guard that frees it on an exception, then hands it over or
 * copies it into a std::string. The list's loaders clear it first, cut the text with the header's
 * splitting templates and append through Add, while its savers join the items with CR LF and write
 * UTF-8. In the list, items_ has capacity_ slots, of which the first count_ are in use.
 */
#include "LightStr.h"

#include <QComboBox>
#include <QFile>
#include <QIODevice>
#include <QListWidget>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zy {

const char *const kLightIndexErrorMessage = "インデックスがリストの範囲を超えています";

void LightIndexError() {
  throw std::out_of_range(kLightIndexErrorMessage);
}

namespace {

[[noreturn]] void ThrowIo(int err, const QString &what) {
  throw std::system_error(err, std::generic_category(), what.toStdString());
}

} // namespace

namespace {

// A file of many megabytes is read into fresh memory: in pages of 4 KiB, each
// first write to one costs a fault, and reading then takes several times as
// long as the copy. Large pages, where the system gives them, spare that.
void AskHugePages(char *p, std::size_t n) {
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  if (n < 2 * kHuge)
    return;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto start = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(p) + n;
  madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE); // only a hint
}

} // namespace

// Never shrinks. The block is updated only after realloc succeeds, so on std::bad_alloc it still
// owns its old bytes. A successful call may move them, which makes earlier pointers into data
// stale.
void LightReserveBlock(LightBlock &block, std::size_t n) {
  if (n <= block.capacity)
    return;
  char *p = static_cast<char *>(std::realloc(block.data, n));
  if (!p)
    throw std::bad_alloc();
  block.data = p;
  block.capacity = n;
  AskHugePages(p, n);
}

namespace {

// Owns a LightBlock while it is filled; releases it on an error.
struct BlockGuard {
  LightBlock block;
  ~BlockGuard() { std::free(block.data); }
  // Grows by at least half, so repeated small requests do not copy the block each time: a full
  // block of 1,000,000 bytes asked for 1,065,536 gets 1,500,000, while one of 65,536 asked for
  // 131,072 gets just that.
  void Reserve(std::size_t n) {
    if (n > block.capacity)
      LightReserveBlock(block, std::max(n, block.capacity + block.capacity / 2));
  }
  // Emptying the guard's own block hands ownership to the caller; otherwise the destructor would
  // free memory that is still in use.
  LightBlock Release() {
    LightBlock b = block;
    block = {};
    return b;
  }
};

std::string ToString(LightBlock b) {
  std::string s(b.data ? b.data : "", b.size);
  std::free(b.data);
  return s;
}

} // namespace

LightBlock LightReadFileBlock(const QString &fileName) {
  QByteArray path = QFile::encodeName(fileName);
  int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    ThrowIo(errno, fileName);
  BlockGuard g;
  try {
    struct stat st {};
    // The size is only a first guess. Where it is unknown or too small, as for a pipe or a file
    // that grows meanwhile, the loop below enlarges the block and reads until read returns 0.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      g.Reserve(static_cast<std::size_t>(st.st_size) + 1); // +1: the end is seen at once
    for (;;) {
      if (g.block.size == g.block.capacity)
        g.Reserve(g.block.size + 65536);
      ssize_t n = ::read(fd, g.block.data + g.block.size, g.block.capacity - g.block.size);
      if (n == 0)
        break;
      if (n < 0) {
        // A signal interrupted the call before it read anything, so the same read is tried again.
        if (errno == EINTR)
          continue;
        ThrowIo(errno, fileName);
      }
      g.block.size += static_cast<std::size_t>(n);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return g.Release();
}

std::string LightReadFile(const QString &fileName) {
  return ToString(LightReadFileBlock(fileName));
}

// QSaveFile writes to a temporary file and replaces the target only in commit, so a failure before
// that leaves the old file as it was. The device reports its errors as text, hence the fixed EIO
// with that text in the message.
void LightWriteFile(const QString &fileName, const char *data, std::size_t size) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    ThrowIo(EIO, fileName + QStringLiteral(": ") + file.errorString());
  if (size > 0 && file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
    QString msg = file.errorString();
    file.cancelWriting();
    ThrowIo(EIO, fileName + QStringLiteral(": ") + msg);
  }
  if (!file.commit())
    ThrowIo(EIO, fileName + QStringLiteral(": ") + file.errorString());
}

LightBlock LightReadRestBlock(QIODevice &stream,
                              const std::function<void(std::size_t, std::size_t)> &progress) {
  BlockGuard g;
  // A sequential device has no usable size, so the block starts empty, grows as data arrives, and
  // progress is told 0 as the expected total.
  qint64 left = stream.isSequential() ? 0 : stream.size() - stream.pos();
  if (left > 0)
    g.Reserve(static_cast<std::size_t>(left) + 1);
  const std::size_t expected = left > 0 ? static_cast<std::size_t>(left) : 0;
  // With progress asked for, blocks small enough to answer a stop quickly.
  const std::size_t most = progress ? std::size_t(4) << 20 : ~std::size_t(0);
  for (;;) {
    if (g.block.size == g.block.capacity)
      g.Reserve(g.block.size + 65536);
    const std::size_t room = std::min(g.block.capacity - g.block.size, most);
    qint64 n = stream.read(g.block.data + g.block.size, static_cast<qint64>(room));
    if (n < 0)
      ThrowIo(EIO, stream.errorString());
    if (n == 0)
      break;
    g.block.size += static_cast<std::size_t>(n);
    // The count already includes the block just read. An exception thrown here leaves through the
    // guard, which frees what was read so far.
    if (progress)
      progress(g.block.size, expected);
  }
  return g.Release();
}

std::string LightReadRest(QIODevice &stream) {
  return ToString(LightReadRestBlock(stream));
}

void LightWriteAll(QIODevice &stream, const char *data, std::size_t size) {
  if (size > 0 && stream.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
    ThrowIo(EIO, stream.errorString());
}

TLightStrings::~TLightStrings() {
  Clear();
}

// The first pass adds up the exact length so that the text is allocated once. Each item, the last
// too, gets CR LF: "a" and "b" give 6 characters, and SetText cuts these back into two items
// because a final break adds no empty line.
QString TLightStrings::GetText() const {
  qsizetype size = 0;
  for (int i = 0; i < count_; ++i)
    size += items_[i].size() + 2;
  QString text;
  text.reserve(size);
  for (int i = 0; i < count_; ++i) {
    text += items_[i];
    text += QLatin1String("\r\n");
  }
  return text;
}

void TLightStrings::SetText(const QString &text) {
  Clear();
  if (text.isEmpty())
    return;
  // A guess of one slot per 28 characters: 28,000 characters preset 1,000 slots. Shorter lines
  // make Add grow the list further, longer ones leave spare slots, and the last call trims those.
  SetCapacity(LightPresetCapacity(text.size()));
  LightSplitLines(
      text.constData(), static_cast<std::size_t>(text.size()),
      [this](const QChar *p, std::size_t n) { Add(QString(p, static_cast<qsizetype>(n))); });
  SetCapacity(count_);
}

void TLightStrings::SetCount(int n) {
  if (n < 0 || n > kLightMaxCapacity)
    Error();
  if (n > capacity_)
    SetCapacity(n);
  // Dropped slots are emptied, so slots past count_ hold empty strings and a later, larger count
  // shows empty items instead of old ones.
  for (int i = n; i < count_; ++i)
    items_[i] = QString();
  count_ = n;
}

void TLightStrings::SetCapacity(int n) {
  if (n > kLightMaxCapacity || n < count_)
    Error();
  // The designed capacity grows by 32; the storage underneath grows
  // geometrically so that a long run of Add stays linear.
  std::size_t want = static_cast<std::size_t>(n);
  // With 320 slots full, Grow asks for 352 but storage for 480 is reserved, so the next few steps
  // move no strings. The vector is still resized to exactly n, because its size must equal
  // capacity_.
  if (want > items_.capacity())
    items_.reserve(std::max(want, items_.capacity() + items_.capacity() / 2));
  items_.resize(want);
  if (n < capacity_)
    items_.shrink_to_fit();
  capacity_ = n;
}

void TLightStrings::SetCommaText(const QString &text) {
  Clear();
  // For example, a,"b c",d gives the items a, b c and d: the closing quote and the comma after it
  // are both skipped.
  LightSplitComma(
      text.constData(), static_cast<std::size_t>(text.size()),
      [this](const QChar *p, std::size_t n) { Add(QString(p, static_cast<qsizetype>(n))); });
}

QString TLightStrings::GetCommaText() const {
  QString text;
  text.reserve(4096);
  for (int i = 0; i < count_; ++i)
    LightAppendCommaItem(text, items_[i].constData(), static_cast<std::size_t>(items_[i].size()),
                         i == 0);
  return text;
}

void TLightStrings::Error() const {
  LightIndexError();
}

void TLightStrings::LoadFromFile(const QString &fileName) {
  Clear();
  std::string data = LightReadFile(fileName);
  SetCapacity(LightPresetCapacity(static_cast<long long>(data.size())));
  // Cutting before decoding is sound because in UTF-8 the bytes of CR and LF never occur inside a
  // longer character. The list was cleared before the read, so a file that fails to load leaves it
  // empty.
  LightSplitLines(data.data(), data.size(), [this](const char *p, std::size_t n) {
    Add(QString::fromUtf8(p, static_cast<qsizetype>(n)));
  });
  SetCapacity(count_);
}

void TLightStrings::SaveToFile(const QString &fileName) const {
  QByteArray data = GetText().toUtf8();
  LightWriteFile(fileName, data.constData(), static_cast<std::size_t>(data.size()));
}

void TLightStrings::SaveToStream(QIODevice &stream) const {
  QByteArray data = GetText().toUtf8();
  LightWriteAll(stream, data.constData(), static_cast<std::size_t>(data.size()));
}

void TLightStrings::LoadFromStream(QIODevice &stream) {
  Clear();
  std::string data = LightReadRest(stream);
  if (!data.empty())
    SetText(QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size())));
}

int TLightStrings::IndexOf(const QString &s) const {
  for (int i = 0; i < count_; ++i)
    if (items_[i] == s)
      return i;
  return -1;
}

void TLightStrings::Grow() {
  SetCapacity(capacity_ + kLightCapacityStep);
}

int TLightStrings::Add(const QString &s) {
  if (count_ == capacity_)
    Grow();
  items_[count_] = s;
  return count_++;
}

void TLightStrings::AddStrings(const QStringList &list) {
  // Sets the capacity to exactly what is needed, which may also give up spare slots: 10 items in
  // 64 slots plus 5 new ones end with 15.
  SetCapacity(count_ + static_cast<int>(list.size()));
  for (const QString &s : list)
    Add(s);
}

void TLightStrings::Assign(const QStringList &list) {
  Clear();
  AddStrings(list);
}

void TLightStrings::AssignTo(QStringList &list) const {
  list.clear();
  list.reserve(count_);
  for (int i = 0; i < count_; ++i)
    list.append(items_[i]);
}

void TLightStrings::AssignTo(QComboBox *combo) const {
  QStringList list;
  AssignTo(list);
  // Repainting is held off until the new items are in, so the emptied box is not drawn in between.
  combo->setUpdatesEnabled(false);
  combo->clear();
  combo->addItems(list);
  combo->setUpdatesEnabled(true);
}

void TLightStrings::AssignTo(QListWidget *listBox) const {
  QStringList list;
  AssignTo(list);
  listBox->setUpdatesEnabled(false);
  listBox->clear();
  listBox->addItems(list);
  listBox->setUpdatesEnabled(true);
}

void TLightStrings::Clear() {
  if (capacity_ > 0) {
    // clear alone would keep the vector's storage; shrink_to_fit asks for it to be given back.
    // With capacity_ at 0 there are no slots and hence no items, so nothing needs doing.
    items_.clear();
    items_.shrink_to_fit();
    count_ = 0;
    capacity_ = 0;
  }
}

// The reference points into the list's own storage, so copy the string before a call that adds
// items, changes the capacity or clears the list.
const QString &TLightStrings::Get(int index) const {
  if (index < 0 || index >= count_)
    Error();
  return items_[index];
}

} // namespace zy
