#pragma once

#include <cstdint>
#include <vector>

namespace kelvane::node {

// The play ranges of a source, in frames of its material, in play order.
class Timeline {
  public:
    struct Range {
        int64_t start;  // inclusive
        int64_t end;    // exclusive
    };

    std::vector<Range> ranges;
    int64_t rangeIndex = 0;

    void AddRange(int64_t start, int64_t end) { ranges.push_back(Range{start, end}); }
    // The range with start <= t < end (the current one first), or -1.
    int64_t FindRangeContaining(int64_t t) const;
    void SetRangeIndex(int64_t i);
};

}  // namespace kelvane::node
