#pragma once

#include <cstdint>

#include "tonmorph/node/InputNode.h"
#include "tonmorph/node/ResultCodes.h"
#include "tonmorph/node/Timeline.h"

namespace kelvane::node {

// Plays a list of frame ranges of its material, after an optional start delay
// and optionally looping. Subclasses supply the material through ReadFrames.
// The start delay and the extra end block happen once in the node's life.
class SourceNode : public InputNode, public Timeline {
  public:
    bool started = false;
    int64_t startDelayMs = 0;
    int64_t delayElapsed = 0;
    int64_t startDelayFrames = 0;
    int64_t cursor = 0;
    int64_t produced = 0;

    explicit SourceNode(AudioContext* ctx);

    int32_t Initialize(int32_t rate, int64_t frames) override;
    void SetChannels(int16_t count) override;
    int64_t Process(int32_t flags) override;
    void Reset() override;
    void Dispose() override;

    // Slots 12..15.
    virtual int64_t ReadFrames(int64_t busOffset, int64_t frames);
    virtual int64_t Seek(int64_t frame);
    virtual int32_t SourceSampleRate();
    virtual int64_t DurationMs();
    // False when DurationMs may be an estimate (a file's container figure): ranges are then not
    // clipped to it, and the material's real end ends the one that reaches past it.
    virtual bool DurationIsExact();

    // Pairs of [start, end] in ms, clamped to the duration (when it is exact) and kept in order.
    int32_t SetRanges(const int32_t* msValues, int32_t count);
    // Plays the whole material after delayMs of silence.
    int32_t StartAt(int64_t delayMs);
    int32_t SeekMs(int64_t ms);

  protected:
    int64_t MsToFrames(int64_t ms);
};

}  // namespace kelvane::node
