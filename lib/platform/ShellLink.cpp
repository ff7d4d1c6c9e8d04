/*
 * Reads the bytes of a Windows shortcut and pulls out its target paths and descriptive strings.
 * ParseShellLink checks the fixed header, then moves a position through the optional blocks in
 * file order, with the header's flags telling which are present. All reads go through one Reader
 * whose failure state sticks, so a run of reads can be checked once at its end.
 * ShellLinkTargetPath then joins the pieces into one path.
 */
#include "ShellLink.h"

#include "SjisCodec.h"

#include <cstdint>
#include <cstring>

namespace zy {

namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum : std::uint32_t {
  HasLinkTargetIDList = 0x01,
  HasLinkInfo = 0x02,
  HasName = 0x04,
  HasRelativePath = 0x08,
  HasWorkingDir = 0x10,
  HasArguments = 0x20,
  HasIconLocation = 0x40,
  IsUnicode = 0x80,
};

enum : std::uint32_t {
  VolumeIDAndLocalBasePath = 0x01,
  CommonNetworkRelativeLinkAndPathSuffix = 0x02,
};

// Bounds-checked little-endian reads over a byte range; any read past the
// end marks the reader failed and answers 0 or empty.
class Reader {
public:
  // Keeps a reference, so the byte array must outlive the reader.
  Reader(const QByteArray &bytes) : data_(bytes) {}

  bool ok() const { return ok_; }

  std::uint32_t u16(qsizetype at) { return bytesAt(at, 2) ? le(at, 2) : 0; }
  std::uint32_t u32(qsizetype at) { return bytesAt(at, 4) ? le(at, 4) : 0; }

  // Compares n with what is left instead of adding at and n, so a huge count cannot overflow the
  // sum. After one failure this answers false for later ranges too, even those that lie within the
  // data.
  bool bytesAt(qsizetype at, qsizetype n) {
    if (at < 0 || n < 0 || at > data_.size() || n > data_.size() - at)
      ok_ = false;
    return ok_;
  }

  // A zero-terminated CP932 string starting at `at`, which must end before `end`.
  QString ansiz(qsizetype at, qsizetype end) {
    if (!bytesAt(at, 0) || end > data_.size())
      return fail();
    const char *p = data_.constData();
    // A byte-wise search is enough, since the second byte of a CP932 character is never zero.
    for (qsizetype i = at; i < end; ++i)
      if (p[i] == '\0')
        return QString::fromStdString(SjisToUtf8Plain(std::string_view(p + at, i - at)));
    return fail();
  }

  // A zero-terminated UTF-16LE string starting at `at`, ending before `end`.
  QString unicodez(qsizetype at, qsizetype end) {
    if (!bytesAt(at, 0) || end > data_.size())
      return fail();
    // Steps by whole units from the start, so in the bytes 41 00 00 01 the two zeros in the
    // middle, which belong to different units, do not end the string.
    for (qsizetype i = at; i + 1 < end; i += 2)
      if (le(i, 2) == 0)
        return utf16(at, (i - at) / 2);
    return fail();
  }

  QString utf16(qsizetype at, qsizetype chars) {
    if (!bytesAt(at, chars * 2))
      return {};
    QString s(chars, Qt::Uninitialized);
    for (qsizetype i = 0; i < chars; ++i)
      s[i] = QChar(static_cast<char16_t>(le(at + 2 * i, 2)));
    return s;
  }

  QString ansi(qsizetype at, qsizetype chars) {
    if (!bytesAt(at, chars))
      return {};
    return QString::fromStdString(SjisToUtf8Plain(std::string_view(data_.constData() + at, chars)));
  }

private:
  QString fail() {
    ok_ = false;
    return {};
  }
  std::uint32_t le(qsizetype at, int n) const {
    std::uint32_t v = 0;
    // Starts at the highest byte: 4C 00 00 00 gives 0x4C. The cast keeps a byte of 0x80 or more
    // from being sign-extended over the bits above it.
    for (int i = n - 1; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(data_[at + i]);
    return v;
  }

  const QByteArray &data_;
  bool ok_ = true;
};

// Offsets in this block count from its own start, and those of the network part from the start of
// that part. On success next is set to the declared end, which skips anything not read here. The
// caller passes the same variable for start and next, which works because start is a copy.
bool ReadLinkInfo(Reader &r, qsizetype start, ShellLinkData &link, qsizetype &next) {
  const std::uint32_t size = r.u32(start);
  const std::uint32_t headerSize = r.u32(start + 4);
  const std::uint32_t flags = r.u32(start + 8);
  if (!r.ok() || size < 0x1C || headerSize < 0x1C || headerSize > size || !r.bytesAt(start, size))
    return false;
  const qsizetype end = start + size;
  const std::uint32_t localBaseOffset = r.u32(start + 16);
  const std::uint32_t networkOffset = r.u32(start + 20);
  const std::uint32_t suffixOffset = r.u32(start + 24);
  // The basic header is 0x1C (28) bytes; one of at least 0x24 (36) also has Unicode offsets at 28
  // and 32, which are preferred when not zero.
  const bool unicodeOffsets = headerSize >= 0x24;

  if (flags & VolumeIDAndLocalBasePath) {
    const std::uint32_t uni = unicodeOffsets ? r.u32(start + 28) : 0;
    link.localBasePath = uni ? r.unicodez(start + uni, end) : r.ansiz(start + localBaseOffset, end);
  }
  if (flags & CommonNetworkRelativeLinkAndPathSuffix) {
    const qsizetype cnrl = start + networkOffset;
    const std::uint32_t cnrlSize = r.u32(cnrl);
    const std::uint32_t netNameOffset = r.u32(cnrl + 8);
    if (!r.ok() || cnrlSize < 0x14 || cnrl + cnrlSize > end)
      return false;
    // The fixed fields take 0x14 (20) bytes. A name starting later than that leaves room for one
    // more field at 20, the offset of the Unicode name.
    const std::uint32_t uni = netNameOffset > 0x14 ? r.u32(cnrl + 20) : 0;
    link.netName = uni ? r.unicodez(cnrl + uni, cnrl + cnrlSize)
                       : r.ansiz(cnrl + netNameOffset, cnrl + cnrlSize);
  }
  if (flags & (VolumeIDAndLocalBasePath | CommonNetworkRelativeLinkAndPathSuffix)) {
    const std::uint32_t uni = unicodeOffsets ? r.u32(start + 32) : 0;
    link.commonPathSuffix = uni ? r.unicodez(start + uni, end) : r.ansiz(start + suffixOffset, end);
  }
  next = end;
  return r.ok();
}

} // namespace

std::optional<ShellLinkData> ParseShellLink(const QByteArray &bytes) {
  Reader r(bytes);
  // The order matters: the length test must pass before memcmp touches the bytes. Input too short
  // for the first read gives 0 there and is turned away as well.
  if (r.u32(0) != kHeaderSize || !r.bytesAt(0, kHeaderSize) ||
      std::memcmp(bytes.constData() + 4, kLinkClsid, sizeof kLinkClsid) != 0)
    return std::nullopt;
  const std::uint32_t flags = r.u32(20);
  qsizetype pos = kHeaderSize;
  ShellLinkData link;

  if (flags & HasLinkTargetIDList)
    pos += 2 + r.u16(pos);
  if (flags & HasLinkInfo) {
    if (!ReadLinkInfo(r, pos, link, pos))
      return std::nullopt;
  }
  const bool unicode = flags & IsUnicode;
  // These strings have no offsets and follow one another, so the list must stay in file order. The
  // prefix counts characters: 5 means 10 bytes in Unicode but 5 bytes otherwise.
  for (auto [flag, field] :
       {std::pair{HasName, &link.name}, std::pair{HasRelativePath, &link.relativePath},
        std::pair{HasWorkingDir, &link.workingDir}, std::pair{HasArguments, &link.arguments},
        std::pair{HasIconLocation, &link.iconLocation}}) {
    if (!(flags & flag))
      continue;
    const qsizetype chars = r.u16(pos);
    pos += 2;
    *field = unicode ? r.utf16(pos, chars) : r.ansi(pos, chars);
    pos += unicode ? 2 * chars : chars;
  }
  if (!r.ok())
    return std::nullopt;
  return link;
}

// A network name wins over a local path. "\\server\share" and "docs\a.txt" are joined with a
// backslash unless the name ends in one, whereas a local base path takes its suffix directly.
// Empty when the link has neither.
QString ShellLinkTargetPath(const ShellLinkData &link) {
  if (!link.netName.isEmpty()) {
    if (link.commonPathSuffix.isEmpty())
      return link.netName;
    const QString sep = link.netName.endsWith(QLatin1Char('\\')) ? QString() : QStringLiteral("\\");
    return link.netName + sep + link.commonPathSuffix;
  }
  if (!link.localBasePath.isEmpty())
    return link.localBasePath + link.commonPathSuffix;
  return {};
}

} // namespace zy
