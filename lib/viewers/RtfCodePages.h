#pragma once

// The code pages of rich text: which one a font's character set stands for,
// and bytes ("\'hh" and plain text) turned into text through it. Windows-1252
// is read by a table of its own, UTF-8 by Qt, and every other code page by the
// system's converter (glibc iconv); a code page the converter lacks is read as
// Windows-1252.

#include <QString>

#include <memory>
#include <string_view>
#include <unordered_map>

namespace zy {

inline constexpr int kRtfCodePageAnsi = 1252;
inline constexpr int kRtfCodePageSjis = 932;
inline constexpr int kRtfCodePageUtf8 = 65001;
inline constexpr int kRtfCodePageMac = 10000; // \mac
inline constexpr int kRtfCodePagePc = 437;    // \pc
inline constexpr int kRtfCodePagePca = 850;   // \pca

// The code page of a font character set (\fcharsetN): the default set (1)
// follows the document (\ansicpgN); symbol fonts and sets without a code page
// of their own are read as 1252.
int RtfCharsetCodePage(int charset, int documentCodePage);

// Turns bytes into text, keeping a converter for each code page met.
class RtfDecoder {
public:
  RtfDecoder();
  ~RtfDecoder();
  RtfDecoder(const RtfDecoder &) = delete;
  RtfDecoder &operator=(const RtfDecoder &) = delete;

  // The bytes as text in that code page. A byte that starts no character of
  // it becomes U+FFFD; nothing is lost after it. With more (the run goes on
  // past these bytes), a character cut off by their end is left unread:
  // *used then tells how many bytes were read.
  QString Decode(std::string_view bytes, int codePage, bool more = false, size_t *used = nullptr);

  // Whether the byte starts a character of more than one byte in the code
  // page (a Shift-JIS, GBK, Korean or Big5 lead byte).
  bool IsLeadByte(unsigned char byte, int codePage);

private:
  struct Converter;
  // The converter of the code page; null when it is read as 1252.
  Converter *converter(int codePage);

  std::unordered_map<int, std::unique_ptr<Converter>> m_converters;
};

} // namespace zy
