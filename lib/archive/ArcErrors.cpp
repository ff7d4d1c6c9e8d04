/*
 * Fills a message pattern by replacing each numbered placeholder with its argument; searching
 * resumes behind the inserted text, so an argument containing its own placeholder cannot loop.
 */
#include "ArcErrors.h"

namespace zyarc {

std::string FormatArcMessage(const std::string &pattern,
                             std::initializer_list<std::string> args) {
  std::string out = pattern;
  int i = 0;
  for (const std::string &a : args) {
    std::string key = "%";
    key += std::to_string(i++);
    key += ":s";
    for (size_t p = out.find(key); p != std::string::npos; p = out.find(key, p + a.size())) {
      out.replace(p, key.size(), a);
    }
  }
  return out;
}

} // namespace zyarc
