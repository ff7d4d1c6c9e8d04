#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fbdb {

// SQL text with its :named parameters replaced by "?". names holds one entry
// per "?" in order (upper case; "" for a "?" written as such), so that one
// name may stand at several places.
struct FbParsedSql {
  std::string sql;
  std::vector<std::string> names;
};

// Quoted literals, quoted identifiers and comments are copied unchanged.
FbParsedSql ParseNamedParams(std::string_view sql);

} // namespace fbdb
