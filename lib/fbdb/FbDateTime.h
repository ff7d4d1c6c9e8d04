#pragma once

namespace fbdb {

// A TIMESTAMP value as the engine keeps it: civil date and time without zone,
// fraction in units of 1/10000 second.
struct FbDateTime {
  int year = 1858;
  int month = 11;
  int day = 17;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int fraction = 0;

  bool operator==(const FbDateTime &) const = default;
};

} // namespace fbdb
