/*
 * Runs a windowed frame pipeline over a stream. Push appends samples to the input queue, and
 * RunFrames cuts frames of frameSize samples every analysisHop samples. Each frame is windowed,
 * passed through Analyze, Modify and Synthesize, windowed again and added into the accumulator.
 * Each frame then emits synthesisHop samples to the output queue, which Pop and PopInto read.
 * Initialize must succeed before Push does anything.
 */
#include "tonmorph/dsp/OverlapAdd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "tonmorph/dsp/Constants.h"

namespace kelvane::dsp {

namespace {

// A failed allocation leaves the queue as it was: the samples are dropped rather than written past it.
void AppendGrowing(Buffer<float>& queue, const float* samples, int64_t count) {
    const int64_t needed = queue.size + count;
    // Tries doubling first so repeated small appends stay amortised, then the exact size if that
    // fails. Example: size 100, capacity 128, count 50 gives needed 150 and a reserve of max(150,
    // 256) = 256.
    if (needed > queue.capacity && !queue.Reserve(std::max(needed, queue.capacity * 2))) {
        queue.Reserve(needed);
    }
    queue.Append(samples, count);
}

// Sets the length and zeroes whatever becomes visible: a shrinking Resize leaves old samples in storage.
void ResizeZeroExtended(Buffer<float>& queue, int64_t n) {
    const int64_t old = queue.size;
    if (!queue.Resize(n)) return;
    if (n > old) std::fill(queue.data + old, queue.data + n, 0.0f);
}

}  // namespace

int32_t OverlapAdd::Initialize(int64_t newFrameSize, int64_t newAnalysisHop, int64_t newSynthesisHop) {
    // The window divides by N - 1; a hop of 0 would never advance and one above N would skip input
    // or read past the accumulator.
    const bool usable = newFrameSize >= 2 && newAnalysisHop >= 1 && newAnalysisHop <= newFrameSize &&
                        newSynthesisHop >= 1 && newSynthesisHop <= newFrameSize;
    if (!usable) {
        // A rejected configuration also drops the previous one, so Push then ignores input.
        ResetToIdle();
        return kDspInvalidArgument;
    }
    FloatArray newAccumulator = AllocateFloats(newFrameSize);
    FloatArray newFrame = AllocateFloats(newFrameSize);
    FloatArray newWindow = AllocateFloats(newFrameSize);
    // The old configuration stays in place until every allocation has succeeded; on failure both
    // old and new arrays are freed.
    if (!newAccumulator || !newFrame || !newWindow || !inputQueue.Reserve(2 * newFrameSize) ||
        !outputQueue.Reserve(2 * newFrameSize)) {
        ResetToIdle();
        return kDspOutOfMemory;
    }

    frameSize = newFrameSize;
    analysisHop = newAnalysisHop;
    synthesisHop = newSynthesisHop;
    accumulator = std::move(newAccumulator);
    frame = std::move(newFrame);
    window = std::move(newWindow);

    // Symmetric Hamming window, used on analysis and again on synthesis.
    const double span = static_cast<double>(frameSize - 1);
    for (int64_t i = 0; i < frameSize; ++i) {
        window[i] = static_cast<float>(0.54 - 0.46 * std::cos(static_cast<double>(i) * kTwoPi / span));
    }
    // Starts the stream with analysisHop zeros. With a frame of 1024 and a hop of 256, the first
    // frame sees 256 zeros and then the first 768 samples.
    ResizeZeroExtended(inputQueue, analysisHop);
    return kDspOk;
}

void OverlapAdd::EmitHop(const float* samples, int64_t count) {
    AppendOutput(samples, count);
}

void OverlapAdd::RunFrames() {
    if (!IsReady()) return;
    const int64_t queued = inputQueue.size;
    if (queued < frameSize) return;

    float* const sum = accumulator.get();
    float* const current = frame.get();
    const float* const shape = window.get();
    int64_t pos = 0;
    do {
        const float* const input = inputQueue.data + pos;
        for (int64_t i = 0; i < frameSize; ++i) current[i] = shape[i] * input[i];
        Analyze();
        Modify();
        Synthesize();
        for (int64_t i = 0; i < frameSize; ++i) sum[i] += shape[i] * current[i];
        // The first synthesisHop sums are final: every later frame lands at least one hop further
        // on after the shift below.
        EmitHop(sum, synthesisHop);

        const int64_t kept = frameSize - synthesisHop;
        std::memmove(sum, sum + synthesisHop, static_cast<size_t>(kept) * sizeof(float));
        // Zeroes the tail so the next frame adds onto a clean end.
        std::fill(sum + kept, sum + frameSize, 0.0f);
        pos += analysisHop;
    } while (pos + frameSize <= queued);
    // Samples before pos are no longer part of any future frame.
    inputQueue.Erase(pos, 0);
}

void OverlapAdd::Push(const float* samples, int64_t count) {
    if (!IsReady()) return;  // nothing would ever consume the samples
    if (samples != nullptr && count > 0) AppendGrowing(inputQueue, samples, count);
    RunFrames();
}

int64_t OverlapAdd::Pop(float* out, int64_t count, bool allowPartial) {
    if (count <= 0) return 0;
    if (outputQueue.size < count) {
        // Without allowPartial a read is all or nothing.
        if (!allowPartial) return 0;
        count = outputQueue.size;
    }
    return outputQueue.ReadFront(out, count);
}

int64_t OverlapAdd::PopInto(Buffer<float>& out, int64_t count, bool allowPartial) {
    // If growing fails, the read is capped at the buffer's current capacity.
    if (count > out.capacity && !out.Reserve(count)) count = out.capacity;
    return Pop(out.data, count, allowPartial);
}

void OverlapAdd::Clear() {
    if (accumulator) std::fill_n(accumulator.get(), frameSize, 0.0f);
    if (frame) std::fill_n(frame.get(), frameSize, 0.0f);
    inputQueue.size = 0;
    // Keeps the configuration and window, and restores the same zero prefix Initialize queued.
    ResizeZeroExtended(inputQueue, analysisHop);
    outputQueue.size = 0;
}

void OverlapAdd::Release() {
    ResetToIdle();
    inputQueue.Clear();
    outputQueue.Clear();
    scratch.Clear();
}

void OverlapAdd::AppendOutput(const float* samples, int64_t count) {
    if (samples == nullptr || count <= 0) return;
    AppendGrowing(outputQueue, samples, count);
}

void OverlapAdd::ResetToIdle() {
    accumulator.reset();
    frame.reset();
    window.reset();
    frameSize = 0;
    analysisHop = 0;
    synthesisHop = 0;
    // Queue storage is kept for reuse; Release also frees it.
    inputQueue.size = 0;
}

}  // namespace kelvane::dsp
