#include "BvStrings.h"

#include "LightStr.h"
#include "lib/platform/SjisCodec.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zy {

namespace {

// The longest run of whole Shift-JIS characters from p that fits in limit
// bytes (p holds more than limit bytes).
std::size_t CharacterCut(const char *p, std::size_t limit) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t next = i + (IsSjisLeadByte(static_cast<unsigned char>(p[i])) ? 2 : 1);
    if (next > limit)
      return i > 0 ? i : limit;
    i = next;
  }
}

inline bool IsLead(char c) {
  return IsSjisLeadByte(static_cast<unsigned char>(c));
}

inline char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Upper-cases the single-byte letters of Shift-JIS text, leaving the second
// bytes of double-byte characters alone.
std::string UpperSjis(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsLead(out[i]))
      ++i;
    else
      out[i] = UpperAscii(out[i]);
  }
  return out;
}

// Compares m bytes of line at a character boundary with the upper-cased
// pattern, folding the line's single-byte letters.
bool MatchFolded(const char *line, const std::string &upper) {
  std::size_t m = upper.size();
  for (std::size_t k = 0; k < m; ++k) {
    char c = line[k];
    if (IsLead(c) && k + 1 < m) {
      if (c != upper[k] || line[k + 1] != upper[k + 1])
        return false;
      ++k;
    } else if (UpperAscii(c) != upper[k]) {
      return false;
    }
  }
  return true;
}

// Bytes read from a file in one go: small enough that a block is still in
// the cache when it is converted and cut into lines.
constexpr std::size_t kReadBytes = std::size_t(1) << 20;
// Room between the text kept and UTF-8 being converted in place, for 〓 of
// malformed bytes (two bytes for one).
constexpr std::size_t kUtf8Slack = std::size_t(64) << 10;

// How many bytes at the end of UTF-8 text may start a character that goes on
// in bytes not yet read: held back and converted with those.
std::size_t Utf8Unfinished(const char *p, std::size_t n) {
  for (std::size_t k = 1; k <= std::min<std::size_t>(3, n); ++k) {
    const auto c = static_cast<unsigned char>(p[n - k]);
    if ((c & 0xC0) != 0x80)
      return c >= 0xC0 ? k : 0;
  }
  return 0;
}

// Makes the pages of a block ahead of where it is being filled, on a thread
// of its own: the kernel clears each new page where it is first touched, and
// on the reading thread that cost about as much as converting the text. It
// keeps a few MiB ahead, so that pages the text never reaches stay unmade.
class TPagesAhead {
public:
  TPagesAhead(char *base, std::size_t size) : base_(base), size_(size) {
    if (size < kMinBytes)
      return;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
      // No thread to be had: the reading makes its pages.
    }
  }
  ~TPagesAhead() { Stop(); }
  TPagesAhead(const TPagesAhead &) = delete;
  TPagesAhead &operator=(const TPagesAhead &) = delete;
  // The block is filled up to offset at.
  void Reached(std::size_t at) {
    if (!thread_.joinable())
      return;
    {
      const std::lock_guard lock(mutex_);
      reached_ = at;
    }
    wake_.notify_one();
  }
  // Before the block moves or goes.
  void Stop() {
    if (!thread_.joinable())
      return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

private:
  static constexpr std::size_t kMinBytes = std::size_t(8) << 20;
  static constexpr std::size_t kAhead = std::size_t(3) << 20;
  static constexpr std::size_t kStep = std::size_t(1) << 20;

  void Run() {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(base_);
    std::uintptr_t done = (start + page - 1) / page * page; // made up to here
    const std::uintptr_t end = start + size_;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || (done < end && done < start + reached_ + kAhead); });
      if (stop_)
        return;
      const std::uintptr_t to = std::min({end, start + reached_ + kAhead, done + kStep});
      lock.unlock();
      // Only a hint: where the system cannot, the reading makes its pages.
      if (madvise(reinterpret_cast<void *>(done), to - done, MADV_POPULATE_WRITE) != 0)
        return;
      done = (to + page - 1) / page * page;
      lock.lock();
    }
  }

  char *base_;
  std::size_t size_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t reached_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

[[noreturn]] void ThrowRead(int err, const QString &what) {
  throw std::system_error(err, std::generic_category(), what.toStdString());
}

} // namespace

void TBvLoadControl::Step(int from, int to, std::uint64_t done, std::uint64_t total) {
  if (stop_.load())
    throw TBvLoadStopped();
  const std::uint64_t part =
      total > 0 ? std::min(done, total) * std::uint64_t(to - from) / total : std::uint64_t(0);
  permille_.store(from + static_cast<int>(part));
}

bool BvIsTrailByte(std::string_view line, std::size_t pos) {
  if (pos >= line.size())
    return false;
  std::size_t i = 0;
  while (i < pos)
    i += IsLead(line[i]) ? 2 : 1;
  return i != pos;
}

QString BvToQString(std::string_view sjis, const TSjisUserCodes &codes) {
  return QString::fromStdString(SjisToUtf8(sjis, codes));
}

std::string BvFromQString(const QString &text, TSjisUserCodes &codes) {
  return Utf8ToSjis(text.toStdString(), codes);
}

TBvBytes &TBvBytes::operator=(TBvBytes &&o) noexcept {
  if (this != &o) {
    std::free(b_.data);
    b_ = o.b_;
    o.b_ = {};
  }
  return *this;
}

TBvBytes::~TBvBytes() {
  std::free(b_.data);
}

void TBvBytes::Replace(std::size_t pos, std::size_t len, std::string_view s) {
  const std::size_t size = b_.size - len + s.size();
  if (size > b_.capacity)
    Reserve(std::max(size, b_.capacity + b_.capacity / 2));
  if (s.size() != len)
    std::memmove(b_.data + pos + s.size(), b_.data + pos + len, b_.size - pos - len);
  if (!s.empty())
    std::memcpy(b_.data + pos, s.data(), s.size());
  b_.size = size;
}

void TBvOffsets::push_back(std::int64_t v) {
  lo_.push_back(static_cast<std::uint32_t>(v));
  while (static_cast<std::size_t>(v >> 32) > carry_.size())
    carry_.push_back(lo_.size() - 1);
}

void TBvOffsets::resize(std::size_t n) {
  const std::int64_t last = lo_.empty() ? 0 : back();
  if (n <= lo_.size()) {
    lo_.resize(n);
    while (!carry_.empty() && carry_.back() >= n)
      carry_.pop_back();
  } else {
    while (lo_.size() < n)
      push_back(last);
  }
}

std::vector<std::int64_t> TBvOffsets::Decode() const {
  std::vector<std::int64_t> all(lo_.size());
  for (std::size_t i = 0; i < lo_.size(); ++i)
    all[i] = (*this)[i];
  return all;
}

void TBvOffsets::Encode(const std::vector<std::int64_t> &all) {
  lo_.clear();
  carry_.clear();
  for (std::int64_t v : all)
    push_back(v);
}

void TBvOffsets::Shift(std::size_t from, std::int64_t delta) {
  if (from >= lo_.size() || delta == 0)
    return;
  if (carry_.empty() && back() + delta <= 0xFFFFFFFFll) {
    for (std::size_t k = from; k < lo_.size(); ++k)
      lo_[k] = static_cast<std::uint32_t>(lo_[k] + delta);
    return;
  }
  std::vector<std::int64_t> all = Decode();
  for (std::size_t k = from; k < all.size(); ++k)
    all[k] += delta;
  Encode(all);
}

void TBvOffsets::Insert(std::size_t i, std::int64_t v) {
  if (carry_.empty() && v <= 0xFFFFFFFFll) {
    lo_.insert(lo_.begin() + static_cast<std::ptrdiff_t>(i), static_cast<std::uint32_t>(v));
    return;
  }
  std::vector<std::int64_t> all = Decode();
  all.insert(all.begin() + static_cast<std::ptrdiff_t>(i), v);
  Encode(all);
}

void TBvOffsets::Erase(std::size_t i) {
  if (carry_.empty()) {
    lo_.erase(lo_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  std::vector<std::int64_t> all = Decode();
  all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
  Encode(all);
}

TBvStrings::TBvStrings() : codes_(std::make_shared<TSjisUserTable>()) {
  starts_.push_back(0);
}

// A move takes nothing new: the list left behind has no line index and no
// table until it is next used.
TBvStrings::TBvStrings(TBvStrings &&o) noexcept
    : buf_(std::move(o.buf_)), starts_(std::move(o.starts_)), capacity_(o.capacity_),
      codes_(std::move(o.codes_)) {
  o.starts_.Reset();
  o.capacity_ = 0;
}

TBvStrings &TBvStrings::operator=(TBvStrings &&o) noexcept {
  if (this != &o) {
    buf_ = std::move(o.buf_);
    starts_ = std::move(o.starts_);
    capacity_ = o.capacity_;
    codes_ = std::move(o.codes_);
    o.starts_.Reset();
    o.capacity_ = 0;
  }
  return *this;
}

TBvStrings::~TBvStrings() = default;

void TBvStrings::NewCodes() {
  if (codes_ && codes_->Given() > 0)
    codes_ = std::make_shared<TSjisUserTable>();
}

TSjisUserTable &TBvStrings::Table() const {
  if (!codes_)
    codes_ = std::make_shared<TSjisUserTable>();
  return *codes_;
}

const std::shared_ptr<TSjisUserTable> &TBvStrings::Codes() const {
  Table();
  return codes_;
}

void TBvStrings::EnsureFirstStart() {
  if (starts_.size() == 0)
    starts_.push_back(0);
}

std::string TBvStrings::FromQString(const QString &text) {
  return BvFromQString(text, Table());
}

QString TBvStrings::ToQString(std::string_view sjis) const {
  return BvToQString(sjis, Table());
}

std::optional<std::string> TBvStrings::NeedleBytes(const QString &text) const {
  TSjisKnownCodes known(Table());
  std::string bytes = BvFromQString(text, known);
  if (known.Missed())
    return std::nullopt;
  return bytes;
}

std::string TBvStrings::GetText() const {
  std::string text;
  text.reserve(buf_.size() + 2 * static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    text += Get(i);
    text += "\r\n";
  }
  return text;
}

void TBvStrings::SetText(std::string_view text) {
  Clear();
  if (!text.empty()) {
    TBvBytes bytes;
    bytes.Replace(0, 0, text);
    LoadBytes(std::move(bytes));
  }
}

void TBvStrings::LoadBytes(TBvBytes &&data) {
  ClearLines();
  SetCapacity(LightPresetCapacity(static_cast<long long>(data.size())));
  TCut cut;
  CutLines(data.data(), 0, data.size(), cut);
  EndText(std::move(data), cut);
}

// The line ends are squeezed out while the index is built, so the bytes read
// become the store without a copy.
void TBvStrings::CutLines(char *base, std::size_t from, std::size_t to, TCut &cut) {
  std::size_t i = from;
  if (cut.afterCr && i < to) {
    if (base[i] == '\n')
      ++i;
    cut.afterCr = false;
  }
  std::size_t lf = 0; // the next LF at or after i (to: none); kept while CRs end lines
  bool lfKnown = false;
  while (i < to) {
    if (!lfKnown || lf < i) {
      const void *q = std::memchr(base + i, '\n', to - i);
      lf = q ? static_cast<std::size_t>(static_cast<const char *>(q) - base) : to;
      lfKnown = true;
    }
    std::size_t end = lf;
    if (const void *cr = std::memchr(base + i, '\r', lf - i))
      end = static_cast<std::size_t>(static_cast<const char *>(cr) - base);
    if (i != cut.write)
      std::memmove(base + cut.write, base + i, end - i);
    cut.write += end - i;
    if (cut.write - cut.lineStart > kMaxLoadedLine)
      CutLongLine(base, cut);
    if (end == to)
      return;
    EndLine(cut.write);
    cut.lineStart = cut.write;
    i = end + 1;
    if (base[end] == '\r') {
      if (i == to)
        cut.afterCr = true;
      else if (base[i] == '\n')
        ++i;
    }
  }
}

void TBvStrings::CutLongLine(const char *base, TCut &cut) {
  while (cut.write - cut.lineStart > kMaxLoadedLine) {
    cut.lineStart += CharacterCut(base + cut.lineStart, kMaxLoadedLine);
    EndLine(cut.lineStart);
  }
}

void TBvStrings::EndLine(std::size_t end) {
  if (Count() == capacity_)
    Grow();
  starts_.push_back(static_cast<std::int64_t>(end));
}

void TBvStrings::EndText(TBvBytes &&buf, const TCut &cut) {
  if (cut.write > cut.lineStart)
    EndLine(cut.write);
  buf.SetSize(cut.write);
  buf_ = std::move(buf);
  // The index keeps its room: shrinking it would copy it while both copies
  // are held, and room never written takes no memory.
  capacity_ = Count();
}

// ASCII reads the same in both encodings, so it is taken as it comes; from
// the first other byte on, the bytes wait until the encoding can be told.
// UTF-8 is then converted in place: each block is read kUtf8Slack bytes past
// the text kept, which CP932 never outgrows but for 〓 of malformed bytes;
// where those would overrun, the rest of the block is converted apart.
void TBvStrings::ReadText(const TRead &read, std::size_t expected, TBvLoadControl *control) {
  ClearLines();
  SetCapacity(LightPresetCapacity(static_cast<long long>(expected)));
  TSjisUserTable &codes = Table();
  TBvBytes buf;
  // +1: the end is seen at once, without growing.
  buf.Reserve((expected > 0 ? expected : kReadBytes) + kUtf8Slack + 1);
  TPagesAhead pages(buf.data(), buf.capacity());
  enum class Kind { Unknown, Sjis, Utf8 } kind = Kind::Unknown;
  TCut cut;
  std::size_t in = 0, held = 0; // bytes read but not yet taken: buf[in, in + held)
  std::size_t total = 0;
  for (bool end = false; !end;) {
    if (in + held == buf.capacity()) {
      pages.Stop();
      buf.Reserve(buf.capacity() + buf.capacity() / 2 + kReadBytes);
    }
    pages.Reached(in + held);
    const std::size_t n =
        read(buf.data() + in + held, std::min(kReadBytes, buf.capacity() - in - held));
    end = n == 0;
    held += n;
    total += n;
    if (control)
      control->Step(0, kBvSplitEnd, total, expected);
    char *base = buf.data();
    if (kind == Kind::Unknown) {
      const std::size_t ascii = FirstNonAsciiByte(std::string_view(base + in, held));
      const bool atStart = total == held;
      CutLines(base, in, in + ascii, cut);
      in += ascii;
      held -= ascii;
      if (held == 0) {
        in = cut.write;
        continue;
      }
      if (!end && held <= kEncodingProbeSize)
        continue;
      kind = LooksLikeUtf8Window(std::string_view(base + in, held), end) ? Kind::Utf8 : Kind::Sjis;
      if (kind == Kind::Utf8 && atStart && ascii == 0 &&
          std::string_view(base + in, held).starts_with("\xEF\xBB\xBF")) {
        in += 3;
        held -= 3;
      }
    }
    if (kind == Kind::Sjis) {
      CutLines(base, in, in + held, cut);
      in = cut.write;
      held = 0;
      continue;
    }
    const std::size_t ready = end ? held : held - Utf8Unfinished(base + in, held);
    char rest[4];
    const std::size_t restSize = held - ready;
    std::memcpy(rest, base + in + ready, restSize);
    std::size_t done = 0;
    std::size_t made =
        Utf8ToSjisInPlace(std::string_view(base + in, ready), base + cut.write, codes, &done);
    if (done < ready) {
      const std::string apart = Utf8ToSjis(std::string_view(base + in + done, ready - done), codes);
      pages.Stop();
      buf.Reserve(cut.write + made + apart.size() + kUtf8Slack + kReadBytes);
      base = buf.data();
      std::memcpy(base + cut.write + made, apart.data(), apart.size());
      made += apart.size();
    }
    CutLines(base, cut.write, cut.write + made, cut);
    in = cut.write + kUtf8Slack;
    held = restSize;
    if (in + held >= buf.capacity()) {
      pages.Stop();
      buf.Reserve(in + held + kReadBytes);
      base = buf.data();
    }
    std::memcpy(base + in, rest, restSize);
  }
  pages.Stop();
  EndText(std::move(buf), cut);
}

void TBvStrings::Reserve(int lines) {
  std::size_t want = static_cast<std::size_t>(lines) + 1;
  if (want > starts_.capacity())
    starts_.reserve(std::max(want, starts_.capacity() + starts_.capacity() / 2));
}

void TBvStrings::SetCount(int n) {
  if (n < 0 || n > kLightMaxCapacity)
    Error();
  if (n > capacity_)
    SetCapacity(n);
  if (n < Count()) {
    buf_.Truncate(static_cast<std::size_t>(starts_[n]));
  }
  starts_.resize(static_cast<std::size_t>(n) + 1);
}

void TBvStrings::SetCapacity(int n) {
  if (n > kLightMaxCapacity || n < Count())
    Error();
  Reserve(n);
  if (n < capacity_)
    starts_.shrink_to_fit();
  capacity_ = n;
}

void TBvStrings::SetCommaText(std::string_view text) {
  Clear();
  LightSplitComma(text.data(), text.size(),
                  [this](const char *p, std::size_t n) { Add(std::string_view(p, n)); });
}

std::string TBvStrings::GetCommaText() const {
  std::string text;
  text.reserve(4096);
  for (int i = 0; i < Count(); ++i) {
    std::string_view s = Get(i);
    LightAppendCommaItem(text, s.data(), s.size(), i == 0);
  }
  return text;
}

void TBvStrings::Error() const {
  LightIndexError();
}

void TBvStrings::LoadFromFile(const QString &fileName) {
  Clear();
  const QByteArray path = QFile::encodeName(fileName);
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    ThrowRead(errno, fileName);
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  const std::size_t expected = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0
                                   ? static_cast<std::size_t>(st.st_size)
                                   : 0;
  try {
    ReadText(
        [&](char *to, std::size_t room) -> std::size_t {
          for (;;) {
            const ssize_t n = ::read(fd, to, room);
            if (n >= 0)
              return static_cast<std::size_t>(n);
            if (errno != EINTR)
              ThrowRead(errno, fileName);
          }
        },
        expected, nullptr);
  } catch (...) {
    Clear();
    throw;
  }
}

void TBvStrings::SaveToFile(const QString &fileName) const {
  std::string text = GetText();
  LightWriteFile(fileName, text.data(), text.size());
}

void TBvStrings::SaveToStream(QIODevice &stream) const {
  std::string text = GetText();
  LightWriteAll(stream, text.data(), text.size());
}

void TBvStrings::LoadFromStream(QIODevice &stream) {
  LoadStream(stream, nullptr);
}

void TBvStrings::LoadFromStream(QIODevice &stream, TBvLoadControl &control) {
  LoadStream(stream, &control);
}

void TBvStrings::LoadStream(QIODevice &stream, TBvLoadControl *control) {
  Clear();
  const qint64 left = stream.isSequential() ? 0 : stream.size() - stream.pos();
  try {
    ReadText(
        [&](char *to, std::size_t room) -> std::size_t {
          const qint64 n = stream.read(to, static_cast<qint64>(room));
          if (n < 0)
            ThrowRead(EIO, stream.errorString());
          return static_cast<std::size_t>(n);
        },
        left > 0 ? static_cast<std::size_t>(left) : 0, control);
  } catch (...) {
    Clear();
    throw;
  }
}

int TBvStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (Get(i) == s)
      return i;
  return -1;
}

void TBvStrings::Grow() {
  SetCapacity(capacity_ + kLightCapacityStep);
}

void TBvStrings::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    Error();
}

void TBvStrings::ShiftStarts(int from, std::int64_t delta) {
  starts_.Shift(static_cast<std::size_t>(from), delta);
}

int TBvStrings::Add(std::string_view s) {
  int index = Count();
  Insert(index, s);
  return index;
}

void TBvStrings::AddStrings(const QStringList &list) {
  SetCapacity(Count() + static_cast<int>(list.size()));
  for (const QString &s : list)
    Add(FromQString(s));
}

void TBvStrings::Assign(const QStringList &list) {
  Clear();
  AddStrings(list);
}

void TBvStrings::AssignTo(QStringList &list) const {
  list.clear();
  list.reserve(Count());
  for (int i = 0; i < Count(); ++i)
    list.append(ToQString(Get(i)));
}

void TBvStrings::Clear() {
  ClearLines();
  NewCodes();
}

void TBvStrings::ClearLines() {
  if (capacity_ > 0 || Count() > 0) {
    buf_ = TBvBytes();
    starts_.Reset();
    capacity_ = 0;
  }
  EnsureFirstStart();
}

std::string_view TBvStrings::Get(int index) const {
  CheckIndex(index);
  return std::string_view(buf_.data() + starts_[index],
                          static_cast<std::size_t>(starts_[index + 1] - starts_[index]));
}

void TBvStrings::Put(int index, std::string_view s) {
  CheckIndex(index);
  std::string copy(s); // s may point into the buffer
  std::int64_t old = starts_[index + 1] - starts_[index];
  buf_.Replace(static_cast<std::size_t>(starts_[index]), static_cast<std::size_t>(old), copy);
  ShiftStarts(index + 1, static_cast<std::int64_t>(copy.size()) - old);
}

void TBvStrings::Insert(int index, std::string_view s) {
  if (index < 0 || index > Count())
    Error();
  EnsureFirstStart();
  if (Count() == capacity_)
    Grow();
  std::string copy(s);
  std::int64_t at = starts_[index];
  buf_.Replace(static_cast<std::size_t>(at), 0, copy);
  starts_.Insert(static_cast<std::size_t>(index) + 1, at);
  ShiftStarts(index + 1, static_cast<std::int64_t>(copy.size()));
}

void TBvStrings::Delete(int index) {
  CheckIndex(index);
  std::int64_t len = starts_[index + 1] - starts_[index];
  buf_.Replace(static_cast<std::size_t>(starts_[index]), static_cast<std::size_t>(len), {});
  starts_.Erase(static_cast<std::size_t>(index) + 1);
  ShiftStarts(index + 1, -len);
}

void TBvStrings::Exchange(int i, int j) {
  CheckIndex(i);
  CheckIndex(j);
  if (i == j)
    return;
  if (i > j)
    std::swap(i, j);
  std::string a(Get(i)), b(Get(j));
  Put(j, a);
  Put(i, b);
}

int TBvStrings::Find(std::string_view text, int &line, int &column) const {
  if (text.empty())
    return 0;
  const std::size_t m = text.size();
  const char lo = LowerAscii(text[0]), up = UpperAscii(text[0]);
  bool first = true;
  for (int l = std::max(line, 0); l < Count(); ++l, first = false) {
    std::string_view s = Get(l);
    std::size_t c = first ? static_cast<std::size_t>(std::max(column, 1)) : 1;
    for (; s.size() >= m && c <= s.size() - m + 1; ++c) {
      const char *p = s.data() + c - 1;
      if (*p != lo && *p != up)
        continue;
      std::size_t k = 1;
      while (k < m && UpperAscii(p[k]) == UpperAscii(text[k]))
        ++k;
      if (k == m) {
        line = l;
        column = static_cast<int>(c);
        return 1;
      }
    }
  }
  line = Count();
  column = 1;
  return 0;
}

int TBvStrings::FindText(std::string_view text, int &line, int option, int &column) const {
  if (text.empty())
    return 0;
  const bool fold = option == 0 || option == 1;
  const std::string pattern = fold ? UpperSjis(text) : std::string(text);
  const std::size_t m = pattern.size();
  const char head = pattern[0];
  const int startLine = std::max(line, 0);
  for (int l = startLine; l < Count(); ++l) {
    std::string_view s = Get(l);
    if (s.size() < m)
      continue;
    const char *p = s.data();
    const std::size_t n = s.size();
    // The start column applies to the starting line only; the scan walks
    // characters from the line's start so that a column on a second byte
    // resumes at the next whole character.
    std::size_t from = l == startLine ? static_cast<std::size_t>(std::max(column, 1)) - 1 : 0;
    std::size_t i = 0;
    while (i < from)
      i += IsLead(p[i]) ? 2 : 1;
    for (; i + m <= n; i += IsLead(p[i]) ? 2 : 1) {
      char c = fold ? UpperAscii(p[i]) : p[i];
      if (c != head)
        continue;
      bool hit = fold ? MatchFolded(p + i, pattern) : std::memcmp(p + i, pattern.data(), m) == 0;
      if (hit) {
        line = l;
        column = static_cast<int>(i) + 1;
        return 1;
      }
    }
  }
  return 0;
}

} // namespace zy
