// A small image plug-in the tests build in several variants (SPI_VARIANT_*).
// Its format "ZYPI" carries the blocks a plug-in returns, verbatim:
//   "ZYPI", uint32 info length, uint32 bits length, the bitmap-information
//   block (header and colour table), the pixel rows.
// So a test can hand the host any header, sound or damaged.
// With ZY_SPI_TRACE naming a file, every call appends a line to it:
//   <id> <function> <detail>

#include "SPIApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One entry of the plug-in's file list. A pattern may name several masks joined by semicolons, and
// both strings are static literals, so GetPluginInfo can copy from them at any time.
struct Filter {
  const char *pattern;
  const char *description;
};

#if defined(SPI_VARIANT_ina)
// First word of each trace line, which lets a test tell apart the calls of several plug-ins that
// write to the same file.
const char kId[] = "A";
const char kVersion[] = "00IN";
const Filter kFilters[] = {{"*.zyp", "Zy test picture"}, {"*.pic;*.pi;*.mag", "Test formats"}};
#elif defined(SPI_VARIANT_inb)
const char kId[] = "B";
const char kVersion[] = "00IN";
const Filter kFilters[] = {{"*.zyp", "Zy test picture B"}};
#elif defined(SPI_VARIANT_inpv)
#define SPI_PREVIEW 1
const char kId[] = "P";
const char kVersion[] = "00IN";
const Filter kFilters[] = {{"*.zyv", "Preview picture"}};
#elif defined(SPI_VARIANT_noexp)
// Leaves GetPicture out of the build, so the library loads and answers the other calls but lacks
// that one symbol.
#define SPI_NO_GETPICTURE 1
const char kId[] = "N";
const char kVersion[] = "00IN";
const Filter kFilters[] = {{"*.zyn", "No picture"}};
#elif defined(SPI_VARIANT_am)
#define SPI_ARCHIVE 1
const char kId[] = "M";
const char kVersion[] = "00AM";
const Filter kFilters[] = {{"*.zya", "Test archive"}};
#elif defined(SPI_VARIANT_xn)
const char kId[] = "X";
const char kVersion[] = "00XN";
const Filter kFilters[] = {{"*.zyx", "Test XN"}};
#elif defined(SPI_VARIANT_other)
const char kId[] = "T";
const char kVersion[] = "01ZZ";
// An empty description ends the list: the second filter is never read.
const Filter kFilters[] = {{"*.zyq", ""}, {"*.zyr", "Never read"}};
#else
#error "SPI_VARIANT_* not set"
#endif

// Number of pattern and description pairs. GetPluginInfo checks its index against this count
// before it reads the table.
const int kFilterCount = int(sizeof kFilters / sizeof kFilters[0]);

// Reads the variable on each call and opens the file anew, so tracing can start, stop or move
// while the plug-in stays loaded. Append mode creates the file again after a test has deleted it,
// and closing it makes the line readable at once.
void trace(const char *function, const std::string &detail) {
  const char *path = std::getenv("ZY_SPI_TRACE");
  if (!path || !*path)
    return;
  if (FILE *f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s %s\n", kId, function, detail.c_str());
    std::fclose(f);
  }
}

std::string printable(const void *head, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    const char c = static_cast<const char *>(head)[i];
    // A space (0x20) becomes a dot too, so the detail stays a single word. Bytes from 0x80 up fail
    // one of the two comparisons whether char is signed or not.
    s += (c >= 0x21 && c < 0x7F) ? c : '.';
  }
  return s;
}

// Little-endian, whatever the machine: the bytes 36 01 00 00 give 0x136, or 310. Each byte is
// widened before the shift so that a high fourth byte never lands in a sign bit.
uint32_t readU32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The input as bytes: from memory (flag 1) or the file from the offset.
bool readInput(const char *buf, int32_t len, uint32_t flag, std::string &out) {
  // Only the low three bits choose the source. They also decide what the other arguments mean:
  // with 1, buf is the data and len its size; otherwise buf is a path and len the offset where
  // reading starts.
  if ((flag & 7) == 1) {
    out.assign(buf, size_t(len));
    return true;
  }
  FILE *f = std::fopen(buf, "rb");
  if (!f)
    return false;
  std::fseek(f, len, SEEK_SET);
  char chunk[4096];
  size_t n;
  out.clear();
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    out.append(chunk, n);
  std::fclose(f);
  return true;
}

// Views into the string given to parse, not copies. They hold only while that string lives
// unchanged, so callers keep both in the same scope.
struct Parsed {
  const unsigned char *info = nullptr;
  const unsigned char *bits = nullptr;
  uint32_t infoLen = 0;
  uint32_t bitsLen = 0;
};

bool parse(const std::string &data, Parsed &p) {
  // The size test comes first because the two lengths are read from bytes 4 to 11.
  if (data.size() < 12 || data.compare(0, 4, "ZYPI") != 0)
    return false;
  const auto *u = reinterpret_cast<const unsigned char *>(data.data());
  p.infoLen = readU32(u + 4);
  p.bitsLen = readU32(u + 8);
  // The sum is taken in 64 bits: lengths of 0xFFFFFFFF and 2 would wrap to 1 in 32 bits and pass.
  // Bytes left over after both blocks are accepted.
  if (data.size() - 12 < uint64_t(p.infoLen) + p.bitsLen)
    return false;
  p.info = u + 12;
  p.bits = p.info + p.infoLen;
  return true;
}

std::string where(int32_t len, uint32_t flag) {
  return std::to_string(flag & 7) + " " + std::to_string(len);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t GetPluginInfo(int32_t infoNo, char *buf,
                                                             int32_t bufLen) {
  // Number 0 is the version and 1 the name; after that, even numbers give patterns and odd ones
  // descriptions. So 2 and 3 belong to the first filter and 4 and 5 to the second. A number past
  // the table leaves text null and gives 0, just as an empty text does.
  const char *text = nullptr;
  if (infoNo == 0)
    text = kVersion;
  else if (infoNo == 1)
    text = "Zy test plug-in";
  else if (infoNo >= 2 && (infoNo - 2) / 2 < kFilterCount)
    text = (infoNo % 2 == 0) ? kFilters[(infoNo - 2) / 2].pattern
                             : kFilters[(infoNo - 2) / 2].description;
  if (!text || !*text || bufLen <= 0)
    return 0;
  // A text that fills the buffer gets no terminator: the four version characters in a buffer of 4
  // return 4 with no zero after them. Callers must go by the returned length.
  const size_t n = std::min(std::strlen(text), size_t(bufLen));
  std::memcpy(buf, text, n);
  if (n < size_t(bufLen))
    buf[n] = 0;
  return int32_t(n);
}

// Reads four bytes of head without knowing its size, so the caller must supply at least that many.
__attribute__((visibility("default"))) int32_t IsSupported(const char *, const void *head) {
  trace("IsSupported", printable(head, 4));
  return std::memcmp(head, "ZYPI", 4) == 0 ? 1 : 0;
}

// Answers 2 when the input cannot be read, is not a whole ZYPI file or has an information block
// shorter than the header. In those cases info is left untouched.
__attribute__((visibility("default"))) int32_t GetPictureInfo(const char *buf, int32_t len,
                                                              uint32_t flag, SPIPictureInfo *info) {
  trace("GetPictureInfo", where(len, flag));
  std::string data;
  Parsed p;
  if (!readInput(buf, len, flag, data) || !parse(data, p) ||
      p.infoLen < sizeof(SPIBitmapInfoHeader))
    return 2;
  SPIBitmapInfoHeader h;
  // Copied out instead of cast, since the block starts at byte 12 of a string and need not be
  // aligned for the structure.
  std::memcpy(&h, p.info, sizeof h);
  std::memset(info, 0, sizeof *info);
  info->width = h.biWidth;
  // Any header may come: the most negative height stays itself.
  info->height = h.biHeight < 0 ? int32_t(0u - uint32_t(h.biHeight)) : h.biHeight;
  info->colorDepth = int16_t(h.biBitCount);
  // Eight bytes hold the seven letters and the terminator. The block passes to the caller; nothing
  // here frees it.
  info->hInfo = std::malloc(8);
  std::memcpy(info->hInfo, "comment", 8);
  return 0;
}

#ifndef SPI_NO_GETPICTURE
__attribute__((visibility("default"))) int32_t GetPicture(const char *buf, int32_t len,
                                                          uint32_t flag, void **hBInfo, void **hBm,
                                                          SPIProgressCallback progress,
                                                          intptr_t lData) {
  // Unlike GetPictureInfo, this does not check the size of the information block, so even a
  // damaged or empty header reaches the host as it stands.
  trace("GetPicture", where(len, flag));
  *hBInfo = *hBm = nullptr;
  std::string data;
  Parsed p;
  if (!readInput(buf, len, flag, data) || !parse(data, p))
    return 2;
  // The callback runs before anything is allocated. A non-zero answer therefore ends the call with
  // 1 while both handles are still null, and nothing needs freeing.
  for (int32_t done : {0, 50, 100})
    if (progress && progress(done, 100, lData) != 0)
      return 1;
  // At least one byte each, so a block always exists.
  *hBInfo = std::malloc(p.infoLen ? p.infoLen : 1);
  *hBm = std::malloc(p.bitsLen ? p.bitsLen : 1);
  std::memcpy(*hBInfo, p.info, p.infoLen);
  std::memcpy(*hBm, p.bits, p.bitsLen);
  return 0;
}
#endif

#ifdef SPI_PREVIEW
// A 1 x 1 black preview of any picture wider than one pixel; narrower ones
// have no preview.
__attribute__((visibility("default"))) int32_t GetPreview(const char *buf, int32_t len,
                                                          uint32_t flag, void **hBInfo, void **hBm,
                                                          SPIProgressCallback, intptr_t) {
  trace("GetPreview", where(len, flag));
  *hBInfo = *hBm = nullptr;
  std::string data;
  Parsed p;
  if (!readInput(buf, len, flag, data) || !parse(data, p) ||
      p.infoLen < sizeof(SPIBitmapInfoHeader))
    return 2;
  SPIBitmapInfoHeader h;
  std::memcpy(&h, p.info, sizeof h);
  // Zero and negative widths count as narrower too.
  if (h.biWidth <= 1)
    return 2;
  // Fields not set below stay zero. One 24-bit pixel takes 3 bytes and its row is padded to 4,
  // which is the size of the zeroed, hence black, pixel block.
  SPIBitmapInfoHeader preview{};
  preview.biSize = sizeof preview;
  preview.biWidth = preview.biHeight = 1;
  preview.biPlanes = 1;
  preview.biBitCount = 24;
  *hBInfo = std::malloc(sizeof preview);
  std::memcpy(*hBInfo, &preview, sizeof preview);
  *hBm = std::calloc(1, 4);
  return 0;
}
#endif

#ifdef SPI_ARCHIVE
// The archive functions are present only as symbols: they take no arguments, write no trace line
// and answer 2.
__attribute__((visibility("default"))) int32_t GetArchiveInfo() {
  return 2;
}
__attribute__((visibility("default"))) int32_t GetFileInfo() {
  return 2;
}
__attribute__((visibility("default"))) int32_t GetFile() {
  return 2;
}
#endif

} // extern "C"
