// MakeCp932Table OUT.cpp
//   Writes the C++ source of iconv's CP932 code for each BMP character, so
//   that no process pays for the conversion of the whole plane at its start.
//   The codes are one byte below 0x100, 0xFFFF where CP932 has none.

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLacks = 0xFFFF;

// One conversion of the whole plane, each character followed by NUL so that
// the codes can be told apart.
std::vector<uint16_t> Plane() {
  std::vector<uint16_t> code(0x10000, kLacks);
  std::vector<char32_t> in;
  in.reserve(2 * 0x10000);
  for (char32_t u = 1; u < 0x10000; ++u)
    if (u < 0xD800 || u > 0xDFFF) {
      in.push_back(u);
      in.push_back(0);
    }
  code[0] = 0;
  iconv_t cd = iconv_open("CP932//IGNORE",
                          std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE");
  if (cd == reinterpret_cast<iconv_t>(-1))
    return {};
  std::string out(in.size() * 2 + 16, '\0');
  char *inPtr = reinterpret_cast<char *>(in.data());
  size_t inLeft = in.size() * sizeof(char32_t);
  char *outPtr = out.data();
  size_t outLeft = out.size();
  // With //IGNORE iconv goes on past what it cannot write, returning EILSEQ
  // now and then on the way.
  while (inLeft > 0) {
    const size_t before = inLeft;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) ||
        errno != EILSEQ || inLeft == before)
      break;
  }
  iconv_close(cd);
  const auto *o = reinterpret_cast<const unsigned char *>(out.data());
  const size_t n = static_cast<size_t>(outPtr - out.data());
  size_t k = 0;
  for (size_t i = 0; i < in.size() && k < n; i += 2) {
    uint32_t v = 0;
    size_t len = 0;
    for (; k < n && o[k] != 0; ++k, ++len)
      v = v << 8 | o[k];
    ++k; // the NUL
    if (len == 1 || (len == 2 && v <= 0xFFFF && v != kLacks))
      code[in[i]] = static_cast<uint16_t>(v);
  }
  return code;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeCp932Table OUT.cpp\n");
    return 2;
  }
  const std::vector<uint16_t> code = Plane();
  if (code.empty()) {
    std::fprintf(stderr, "iconv cannot convert UTF-32 to CP932\n");
    return 1;
  }
  const std::string tmp = std::string(argv[1]) + ".tmp";
  FILE *f = std::fopen(tmp.c_str(), "w");
  if (!f)
    return 1;
  std::fprintf(f, "// Written by MakeCp932Table from iconv: CP932 codes of the BMP.\n"
                  "#include <cstdint>\n"
                  "namespace zy {\n"
                  "extern const uint16_t kCp932Bmp[0x10000];\n"
                  "const uint16_t kCp932Bmp[0x10000] = {\n");
  for (size_t u = 0; u < code.size(); ++u)
    std::fprintf(f, "%u,%s", code[u], u % 16 == 15 ? "\n" : "");
  std::fprintf(f, "};\n} // namespace zy\n");
  const bool ok = std::fclose(f) == 0;
  return ok && std::rename(tmp.c_str(), argv[1]) == 0 ? 0 : 1;
}
