/*
 * Runs body over bands of 16 rows, handing band indices out through one atomic counter to helper
 * threads and the calling thread alike. Only the caller calls Continue; a false from it sets a
 * shared flag that stops every worker from taking another band. All helpers are joined before
 * returning, so body runs concurrently on disjoint row ranges.
 */
#include "platform/pictavo/lib/Rows.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace pictavo {

bool ForRows(uint32_t height, Progress& progress, const std::function<void(uint32_t, uint32_t)>& body,
             double from, double span) {
    if (height == 0) return progress.Continue(from + span);
    constexpr uint32_t kBand = 16;
    // Ceiling division: height 40 gives 3 bands, [0,16), [16,32) and [32,40).
    const uint32_t bands = (height + kBand - 1) / kBand;
    std::atomic<uint32_t> next{0};
    std::atomic<uint32_t> done{0};
    std::atomic<bool> cancelled{false};
    auto work = [&] {
        for (uint32_t band = next++; band < bands && !cancelled; band = next++) {
            body(band * kBand, std::min(height, (band + 1) * kBand));
            ++done;
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The caller counts as one worker, so a single band starts no thread.
    const unsigned helpers = std::min<unsigned>(cores, bands) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (...) {
            break;  // fewer helpers; this thread still does every band left
        }
    }
    // This thread works too and is the one that reports.
    for (uint32_t band = next++; band < bands && !cancelled; band = next++) {
        body(band * kBand, std::min(height, (band + 1) * kBand));
        ++done;
        if (!progress.Continue(from + span * done / bands)) cancelled = true;
    }
    for (auto& thread : threads) thread.join();
    return !cancelled && progress.Continue(from + span);
}

}  // namespace pictavo
