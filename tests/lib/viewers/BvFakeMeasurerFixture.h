#pragma once

#include "BvLayout.h"

#include <map>

namespace bvtest {

// Single-byte characters 10 px, double-byte ones 20 px, lines 16 px high;
// chosen characters can be given other widths.
class FakeMeasurer : public zy::TBvMeasurer {
public:
  int CharAdvance(unsigned code) override {
    auto it = widths.find(code);
    if (it != widths.end())
      return it->second;
    return code > 0xFF ? 20 : 10;
  }
  int LineHeight() override { return 16; }
  std::map<unsigned, int> widths;
};

} // namespace bvtest
