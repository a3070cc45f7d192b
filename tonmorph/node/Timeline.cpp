/*
 * Finds the play range that holds a frame and moves the current range index. The search expects
 * the ranges in ascending order without overlap, as SetRanges and StartAt leave them.
 */
#include "tonmorph/node/Timeline.h"

#include <cstddef>

namespace kelvane::node {

int64_t Timeline::FindRangeContaining(int64_t t) const {
    const auto count = static_cast<int64_t>(ranges.size());
    if (count == 0) return -1;
    if (rangeIndex >= 0 && rangeIndex < count) {
        const Range& current = ranges[static_cast<size_t>(rangeIndex)];
        if (current.start <= t && t < current.end) return rangeIndex;
    }
    int64_t lo = 0;
    int64_t hi = count - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const Range& r = ranges[static_cast<size_t>(mid)];
        if (r.start <= t && t < r.end) return mid;
        // With ordered ranges, a t below this range's end can only lie to its left. For [0,10),
        // [10,20) and t=15, mid 0 sends the search right.
        if (t < r.end) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

void Timeline::SetRangeIndex(int64_t i) {
    if (i >= 0 && i < static_cast<int64_t>(ranges.size())) rangeIndex = i;
}

}  // namespace kelvane::node
