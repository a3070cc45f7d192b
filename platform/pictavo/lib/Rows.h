#pragma once

// Work split into bands of rows on every core, with progress and cancellation.

#include <cstdint>
#include <functional>

namespace pictavo {

// What a running operation reports to. Continue is called on the operation's own thread with
// the fraction done; false means the job was cancelled and the operation should stop.
class Progress {
  public:
    virtual ~Progress() = default;
    virtual bool Continue(double fraction) = 0;
};

// Never cancels, never reports: for synchronous calls.
class Silent final : public Progress {
  public:
    bool Continue(double) override { return true; }
};

// Calls body(first, end) for bands of rows covering [0, height) on up to every core; progress
// runs from `from` to `from + span`. False when cancelled (some bands may be left undone).
bool ForRows(uint32_t height, Progress& progress, const std::function<void(uint32_t, uint32_t)>& body,
             double from = 0.0, double span = 1.0);

}  // namespace pictavo
