// The CP932 <-> UTF-8 codec and the UTF-8 tests over any bytes.
#include "lib/platform/SjisCodec.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  // Any bytes read as CP932 give well-formed UTF-8.
  const std::string utf8 = zy::SjisToUtf8(bytes);
  if (!zy::IsValidUtf8(utf8))
    __builtin_trap();
  // Any bytes read as UTF-8 give CP932 that reads back without a byte that
  // starts no character.
  const std::string sjis = zy::Utf8ToSjis(bytes);
  if (zy::SjisToUtf8(sjis).find("\xEF\xBF\xBD") != std::string::npos)
    __builtin_trap();
  // A cut tail is allowed only where the check asks for it.
  bool multi = false;
  if (zy::IsValidUtf8(bytes, false, &multi) && !zy::IsValidUtf8(bytes, true))
    __builtin_trap();
  zy::LooksLikeUtf8Text(bytes);
  return 0;
}
