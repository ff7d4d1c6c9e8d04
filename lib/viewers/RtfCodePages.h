#pragma once

// The code pages of rich text: which one a font's character set stands for,
// and bytes ("\'hh" and plain text) turned into text through it. Shift-JIS
// (code page 932) goes through the platform's CP932 converter; UTF-8 is taken
// as it is; every other code page is read as Windows-1252.

#include <QString>

#include <string_view>

namespace zy {

inline constexpr int kRtfCodePageAnsi = 1252;
inline constexpr int kRtfCodePageSjis = 932;
inline constexpr int kRtfCodePageUtf8 = 65001;

// The code page of a font character set (\fcharsetN): the default set (1)
// follows the document (\ansicpgN), Shift-JIS (128) is 932, any other is 1252.
int RtfCharsetCodePage(int charset, int documentCodePage);

// The bytes as text in that code page. A byte that starts no character of it
// becomes U+FFFD; nothing is lost after it.
QString RtfDecode(std::string_view bytes, int codePage);

} // namespace zy
