#include "tonmorph/node/SourceNode.h"

#include <algorithm>
#include <new>

#include "tonmorph/node/FrameTime.h"

namespace kelvane::node {

SourceNode::SourceNode(AudioContext* ctx) : InputNode(ctx) {}

int32_t SourceNode::Initialize(int32_t rate, int64_t frames) {
    InputNode::Initialize(rate, frames);
    startDelayFrames =
        static_cast<int64_t>(static_cast<float>(startDelayMs) * 0.001f * static_cast<float>(rate));
    return 0;
}

void SourceNode::SetChannels(int16_t) {}

void SourceNode::Reset() {
    produced = 0;
}

void SourceNode::Dispose() {
    ranges.clear();
    rangeIndex = 0;
    InputNode::Dispose();
}

int64_t SourceNode::ReadFrames(int64_t, int64_t) {
    return 0;
}

int64_t SourceNode::Seek(int64_t frame) {
    return frame;
}

int32_t SourceNode::SourceSampleRate() {
    return sampleRate;
}

int64_t SourceNode::DurationMs() {
    return 0;
}

int64_t SourceNode::MsToFrames(int64_t ms) {
    return node::MsToFrames(ms, SourceSampleRate());
}

bool SourceNode::DurationIsExact() {
    return true;
}

int32_t SourceNode::SetRanges(const int32_t* msValues, int32_t count) {
    const int64_t duration = DurationMs();
    const bool exact = DurationIsExact();
    if (duration < 0 || (duration == 0 && exact)) return kNoDuration;
    // Where the duration is only an estimate, a range is not cut at it: the material's real end
    // ends a range that reaches past it.
    const int64_t limit = exact ? duration : INT32_MAX;
    armed = true;
    startDelayMs = 0;
    rangeIndex = 0;
    ranges.clear();
    if (msValues == nullptr) count = 0;
    int64_t prevEnd = 0;
    try {
        // An odd trailing value has no end and is ignored.
        for (int32_t i = 0; i + 1 < count; i += 2) {
            int64_t s = std::clamp<int64_t>(msValues[i], 0, limit);
            int64_t e = std::clamp<int64_t>(msValues[i + 1], 0, limit);
            s = std::max(s, prevEnd);
            if (e < s) e = s + 1;
            prevEnd = e;
            AddRange(MsToFrames(s), MsToFrames(e));
        }
    } catch (const std::bad_alloc&) {
        return kRangesCannotGrow;
    }
    return 0;
}

int32_t SourceNode::StartAt(int64_t delayMs) {
    const int64_t duration = DurationMs();
    if (duration <= 0) return kNoDuration;
    startDelayMs = delayMs;
    armed = true;
    rangeIndex = 0;
    ranges.clear();
    try {
        AddRange(0, MsToFrames(duration));
    } catch (const std::bad_alloc&) {
        return kRangesCannotGrow;
    }
    return 0;
}

int32_t SourceNode::SeekMs(int64_t ms) {
    const float x = static_cast<float>(SourceSampleRate()) * (static_cast<float>(ms) * 0.001f);
    if (x == static_cast<float>(cursor)) return 0;
    const auto frame = static_cast<int64_t>(x);
    const int64_t i = FindRangeContaining(frame);
    if (i < 0) return kOutsideRanges;
    const Range& target = ranges[static_cast<size_t>(i)];
    if (!(target.start <= cursor && cursor < target.end)) SetRangeIndex(i);
    const int64_t o = Seek(frame);
    if (o >= 0) cursor = o;
    return static_cast<int32_t>(std::clamp<int64_t>(o, INT32_MIN, INT32_MAX));
}

int64_t SourceNode::Process(int32_t) {
    if (ranges.empty()) return 0;
    int64_t remaining = framesPerBlock;
    int64_t offset = 0;
    int64_t producedHere = 0;

    if (!started) {
        if (startDelayFrames > 0) {
            if (delayElapsed + framesPerBlock < startDelayFrames) {
                delayElapsed += framesPerBlock;
                return 0;
            }
            offset = startDelayFrames - delayElapsed;
            remaining = framesPerBlock - offset;
        }
        started = true;
        if (cursor <= 0) {
            cursor = ranges.front().start;
            Seek(cursor);
        }
    }

    const auto lastIndex = static_cast<int64_t>(ranges.size()) - 1;
    if (rangeIndex < 0 || rangeIndex > lastIndex) rangeIndex = 0;
    // Ranges that collapsed to nothing are stepped over; if every range is empty a
    // looping source would circle for ever, so a full round without material ends the block.
    int64_t emptySteps = 0;
    while (producedHere < remaining) {
        const Range& current = ranges[static_cast<size_t>(rangeIndex)];
        if (rangeIndex == lastIndex && cursor >= current.end) {
            if (!loop) {
                ended = true;
                break;
            }
            rangeIndex = 0;
            cursor = cursor - current.end + ranges.front().start;
            cursor = Seek(cursor);
        } else if (FindRangeContaining(cursor) != rangeIndex) {
            // The cursor has left the current range: carry the overshoot into the next one.
            cursor -= current.end;
            if (rangeIndex == lastIndex) break;
            rangeIndex += 1;
            cursor += ranges[static_cast<size_t>(rangeIndex)].start;
            cursor = Seek(cursor);
        }
        const Range& playing = ranges[static_cast<size_t>(rangeIndex)];
        const int64_t n = std::max<int64_t>(0, std::min(remaining - producedHere, playing.end - cursor));
        if (n == 0) {
            if (++emptySteps > 2 * (lastIndex + 2)) break;
            continue;
        }
        emptySteps = 0;
        const int64_t got = ReadFrames(offset, n);
        if (got < 0) {
            // The material has run out before the range's end: its real end is the end of the
            // source (a later range lies further on, past it). Nothing is made up to fill the range.
            ended = true;
            break;
        }
        offset += got;
        producedHere += got;
        cursor += got;
    }
    if (producedHere > 0) produced += framesPerBlock;
    return producedHere;
}

}  // namespace kelvane::node
