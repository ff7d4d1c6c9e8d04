/*
 * Rewrites SQL text with :name parameters into text with positional marks in one left-to-right
 * scan, recording an upper-cased name per replaced parameter. Each round of the loop copies a
 * whole literal, quoted identifier or comment, replaces one parameter, or copies one character.
 */
#include "FbSqlParams.h"

namespace fbdb {
namespace {

bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace

FbParsedSql ParseNamedParams(std::string_view in) {
  FbParsedSql out;
  out.sql.reserve(in.size());
  size_t i = 0;
  const size_t n = in.size();
  while (i < n) {
    char c = in[i];
    if (c == '\'' || c == '"') {
      // A doubled quote inside stays part of the literal.
      size_t j = i + 1;
      while (j < n) {
        if (in[j] == c) {
          if (j + 1 < n && in[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      size_t end = j < n ? j + 1 : n;
      out.sql.append(in.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < n && in[i + 1] == '-') {
      size_t end = in.find('\n', i);
      end = end == std::string_view::npos ? n : end;
      out.sql.append(in.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < n && in[i + 1] == '*') {
      size_t end = in.find("*/", i + 2);
      end = end == std::string_view::npos ? n : end + 2;
      out.sql.append(in.substr(i, end - i));
      i = end;
    } else if (c == ':' && i + 1 < n && isNameStart(in[i + 1])) {
      // The text id = :id becomes id = ? with the name ID; a colon before a digit, as in [1:2], is
      // copied as it stands.
      size_t j = i + 1;
      std::string name;
      while (j < n && isNameChar(in[j]))
        name += upper(in[j++]);
      out.sql += '?';
      out.names.push_back(std::move(name));
      i = j;
    } else {
      // An unnamed mark takes an empty entry so that later names keep their positions.
      if (c == '?')
        out.names.emplace_back();
      out.sql += c;
      ++i;
    }
  }
  return out;
}

} // namespace fbdb
