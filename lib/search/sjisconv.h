#pragma once

// Turns a short Japanese text of undeclared encoding (ISO-2022-JP, EUC-JP or
// Shift-JIS, told apart by its first line) into Shift-JIS.

#include <string>
#include <string_view>

namespace zy::search {

class TAutoSjisConv {
public:
  enum Code { Jis = 0, Euc = 1, Sjis = 2 };

  // dest := the Shift-JIS form of source, cut at its first zero byte. Never fails.
  void Convert(std::string_view source, std::string &dest);
  static Code DetectCode(std::string_view text);

private:
  // Each converts what starts at p in place and answers how far to advance.
  size_t JisToSjis(std::string &text, size_t p);
  size_t EucToSjis(std::string &text, size_t p);

  bool doubleByte_ = false;
  bool kana_ = false;
};

} // namespace zy::search
