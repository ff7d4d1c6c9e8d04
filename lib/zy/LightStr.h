#pragma once

// A plain, unsorted string list without change notifications: cheaper than
// QStringList for histories and settings. The splitting and comma rules are
// templates over the character type so that the text viewer's byte line store
// applies exactly the same rules to Shift-JIS bytes.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QIODevice;
class QListWidget;

namespace zy {

// Count and capacity never exceed this.
inline constexpr int kLightMaxCapacity = 0x7FFFFFF;
// A full list grows by this many slots.
inline constexpr int kLightCapacityStep = 32;
// Bulk loads preset one slot per this many bytes of text.
inline constexpr int kLightBytesPerItem = 28;

// Every range fault of a light list (index, count, capacity) raises
// std::out_of_range with this UTF-8 message.
extern const char *const kLightIndexErrorMessage;
[[noreturn]] void LightIndexError();

inline int LightPresetCapacity(long long textLength) {
  long long n = textLength / kLightBytesPerItem;
  return n > kLightMaxCapacity ? kLightMaxCapacity : static_cast<int>(n);
}

// Cuts text into lines: a line ends at CR, LF or the end; after it one CR and
// then one LF are skipped. A final line break yields no empty last line; an
// empty line between two breaks is an empty item. add(begin, length).
template <typename Ch, typename Add>
void LightSplitLines(const Ch *text, std::size_t size, Add &&add) {
  std::size_t i = 0;
  while (i < size) {
    std::size_t start = i;
    while (i < size && text[i] != Ch('\r') && text[i] != Ch('\n'))
      ++i;
    add(text + start, i - start);
    if (i < size && text[i] == Ch('\r'))
      ++i;
    if (i < size && text[i] == Ch('\n'))
      ++i;
  }
}

// The same over bytes, scanning with memchr: this cuts 100 MB files.
template <typename Add> void LightSplitLines(const char *text, std::size_t size, Add &&add) {
  std::size_t i = 0;
  std::size_t lf = 0; // the next LF at or after i (size: none); kept while CRs cut lines
  bool lfKnown = false;
  while (i < size) {
    if (!lfKnown || lf < i) {
      const void *q = std::memchr(text + i, '\n', size - i);
      lf = q ? static_cast<std::size_t>(static_cast<const char *>(q) - text) : size;
      lfKnown = true;
    }
    std::size_t end = lf;
    if (const void *cr = std::memchr(text + i, '\r', lf - i))
      end = static_cast<std::size_t>(static_cast<const char *>(cr) - text);
    add(text + i, end - i);
    i = end;
    if (i < size && text[i] == '\r')
      ++i;
    if (i < size && text[i] == '\n')
      ++i;
  }
}

// Comma text: a quoted item runs to the next quote and the character after
// the closing quote is skipped; an unquoted one runs to the next comma, quote
// or CR, which is skipped. No trimming, no doubled quotes. add(begin, length).
template <typename Ch, typename Add>
void LightSplitComma(const Ch *text, std::size_t size, Add &&add) {
  std::size_t i = 0;
  while (i < size) {
    std::size_t start;
    if (text[i] == Ch('"')) {
      start = ++i;
      while (i < size && text[i] != Ch('"'))
        ++i;
      add(text + start, i - start);
      if (i < size) // the closing quote, then the separator after it
        ++i;
    } else {
      start = i;
      while (i < size && text[i] != Ch(',') && text[i] != Ch('"') && text[i] != Ch('\r'))
        ++i;
      add(text + start, i - start);
    }
    if (i < size)
      ++i;
  }
}

// Appends one item of a comma text: quoted when it holds a blank or a comma;
// quotes inside are written as they are.
template <typename Str, typename Ch>
void LightAppendCommaItem(Str &out, const Ch *item, std::size_t size, bool first) {
  bool quote = false;
  for (std::size_t k = 0; k < size && !quote; ++k)
    quote = item[k] == Ch(' ') || item[k] == Ch(',');
  if (!first)
    out.push_back(Ch(','));
  if (quote)
    out.push_back(Ch('"'));
  out.append(item, size);
  if (quote)
    out.push_back(Ch('"'));
}

// A block of bytes from std::malloc, not zero-filled, so that a large file
// is read straight into the memory that keeps it. The receiver frees data
// with std::free.
struct LightBlock {
  char *data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

// Makes room for at least n bytes (std::bad_alloc when there is none), keeping
// those held; a block of many megabytes is asked to lie in large pages.
void LightReserveBlock(LightBlock &block, std::size_t n);

// Whole file into memory; std::system_error with errno on failure.
LightBlock LightReadFileBlock(const QString &fileName);
std::string LightReadFile(const QString &fileName);
// The bytes from the device's position to its end. A reader on another
// thread passes progress, called with the bytes read so far and those
// expected (0 when unknown) after every block; it may throw to stop.
LightBlock LightReadRestBlock(QIODevice &stream,
                              const std::function<void(std::size_t, std::size_t)> &progress = {});
// Creates or replaces the file with data (through a temporary name);
// std::system_error on failure.
void LightWriteFile(const QString &fileName, const char *data, std::size_t size);
// The bytes from the device's position to its end.
std::string LightReadRest(QIODevice &stream);
// Writes all bytes; std::system_error on failure.
void LightWriteAll(QIODevice &stream, const char *data, std::size_t size);

class TLightStrings {
public:
  TLightStrings() = default;
  TLightStrings(const TLightStrings &) = default;
  TLightStrings &operator=(const TLightStrings &) = default;
  virtual ~TLightStrings();

  // Virtual operations in their designed order.
  virtual QString GetText() const;
  virtual void SetText(const QString &text);
  virtual void SetCount(int n);
  virtual void SetCapacity(int n);
  virtual void SetCommaText(const QString &text);
  virtual QString GetCommaText() const;
  [[noreturn]] virtual void Error() const;
  virtual void LoadFromFile(const QString &fileName);
  virtual void SaveToFile(const QString &fileName) const;
  virtual void SaveToStream(QIODevice &stream) const;
  virtual void LoadFromStream(QIODevice &stream);
  virtual int IndexOf(const QString &s) const;

  int Add(const QString &s);
  void AddStrings(const QStringList &list);
  void Assign(const QStringList &list);
  void AssignTo(QStringList &list) const;
  void AssignTo(QComboBox *combo) const;
  void AssignTo(QListWidget *listBox) const;
  void Clear();
  const QString &Get(int index) const;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  const QString &operator[](int index) const { return Get(index); }

private:
  void Grow();

  std::vector<QString> items_; // size() == capacity_
  int count_ = 0;
  int capacity_ = 0;
};

} // namespace zy
