#pragma once

// Source lines of the large-text viewer: Shift-JIS bytes without line ends.
// The list rules are those of TLightStrings; the storage is one byte buffer
// with a line index (line i is buf[start[i], start[i+1])), so a 100 MB file
// costs little more than its size. Columns are 1-based byte positions, lines
// 0-based.

#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

namespace zy {

class TBvStrings {
public:
  TBvStrings();
  virtual ~TBvStrings();

  // Virtual operations in their designed order.
  virtual std::string GetText() const;
  virtual void SetText(std::string_view text);
  virtual void SetCount(int n);
  virtual void SetCapacity(int n);
  virtual void SetCommaText(std::string_view text);
  virtual std::string GetCommaText() const;
  [[noreturn]] virtual void Error() const;
  // Files and streams follow the platform's text rule: bytes whose first
  // 64 KiB look like UTF-8 are converted to Shift-JIS, anything else is taken
  // as Shift-JIS.
  virtual void LoadFromFile(const QString &fileName);
  virtual void SaveToFile(const QString &fileName) const;
  virtual void SaveToStream(QIODevice &stream) const;
  virtual void LoadFromStream(QIODevice &stream);
  virtual int IndexOf(std::string_view s) const;

  int Add(std::string_view s);
  // Program strings enter as Shift-JIS and leave as Unicode.
  void AddStrings(const QStringList &list);
  void Assign(const QStringList &list);
  void AssignTo(QStringList &list) const;
  void Clear();
  // Valid until the next change of the list.
  std::string_view Get(int index) const;
  void Put(int index, std::string_view s);
  void Insert(int index, std::string_view s);
  void Delete(int index);
  void Exchange(int i, int j);

  // Byte search folding ASCII letters; may hit inside a double-byte
  // character. 1 found (line, column at the hit), 0 not (line := Count,
  // column := 1).
  int Find(std::string_view text, int &line, int &column) const;
  // Character-aware search: option 0 or 1 ignore ASCII letter case, 2 or 3
  // respect it. Hits start on character boundaries of their line. 1 found
  // (line, column at the hit), 0 not (both unchanged).
  int FindText(std::string_view text, int &line, int option, int &column) const;

  int Count() const { return static_cast<int>(starts_.size()) - 1; }
  int Capacity() const { return capacity_; }
  int LineLength(int index) const { return static_cast<int>(Get(index).size()); }
  // Bytes held for the text (line ends excluded).
  std::size_t TextBytes() const { return buf_.size(); }

private:
  void LoadBytes(std::string &&data);
  void Reserve(int lines);
  void Grow();
  void CheckIndex(int index) const;
  void ShiftStarts(int from, std::int64_t delta);

  std::string buf_;
  std::vector<std::int64_t> starts_; // Count() + 1 entries
  int capacity_ = 0;
};

// True when the byte at 0-based position pos of line is the second byte of a
// double-byte character, scanning from the line's start.
bool BvIsTrailByte(std::string_view line, std::size_t pos);

// Shift-JIS bytes to the program's text and back, character by character.
QString BvToQString(std::string_view sjis);
std::string BvFromQString(const QString &text);

} // namespace zy
