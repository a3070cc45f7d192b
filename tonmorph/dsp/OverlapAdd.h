#pragma once

#include <cstdint>

#include "tonmorph/dsp/FloatArray.h"
#include "tonmorph/node/Buffer.h"

namespace kelvane::dsp {

inline constexpr int32_t kDspOk = 0;
inline constexpr int32_t kDspInvalidArgument = -1;  // a size or hop the frame engine cannot work with
inline constexpr int32_t kDspOutOfMemory = -2;      // frame storage could not be allocated

// Frame engine: cuts Hamming-windowed frames of frameSize samples, analysisHop apart, out of the pushed
// input, lets a subclass transform each frame in place (Analyze, Modify, Synthesize), overlap-adds the
// result windowed a second time into an accumulator and emits synthesisHop finished samples per frame.
// The overlap is not normalised: with hops of N/4 a steady signal comes out about 1.59 times louder.
// The input queue starts with analysisHop zeros, so output lags input by that much.
//
// An object that is not initialised, whose Initialize was refused, or that was released is idle: Push
// discards its input and Pop only drains output that was queued before. Nothing here throws.
class OverlapAdd {
  public:
    OverlapAdd() = default;
    OverlapAdd(const OverlapAdd&) = delete;
    OverlapAdd& operator=(const OverlapAdd&) = delete;

    // The order of the virtual operations is part of the engine's interface; keep it.
    virtual void EmitHop(const float* samples, int64_t count);
    virtual void Analyze() = 0;
    virtual void Modify() = 0;
    virtual void Synthesize() = 0;
    virtual void RunFrames();
    virtual void Push(const float* samples, int64_t count);
    // Reads count samples, or when fewer are queued: all of them if allowPartial, else none.
    virtual int64_t Pop(float* out, int64_t count, bool allowPartial);
    // As Pop into out.data; grows out's storage to count first (reads at most its capacity if it cannot).
    virtual int64_t PopInto(Buffer<float>& out, int64_t count, bool allowPartial);
    // Restarts the stream as after Initialize, keeping the memory.
    virtual void Clear();
    // Frees all memory; the object stays idle until initialised again.
    virtual void Release();
    virtual ~OverlapAdd() = default;

    // Requires 2 <= frameSize and 1 <= hop <= frameSize for both hops; otherwise, or when memory runs
    // out, returns a negative code and leaves the object idle. Repeatable: re-creates the frame arrays,
    // sets the input queue to analysisHop samples (its first ones when it held more, zeros added when it
    // held fewer) and keeps the queued output.
    int32_t Initialize(int64_t newFrameSize, int64_t newAnalysisHop, int64_t newSynthesisHop);

    bool IsReady() const { return frameSize > 0 && accumulator != nullptr; }
    int64_t AnalysisHop() const { return analysisHop; }
    int64_t SynthesisHop() const { return synthesisHop; }
    int64_t FrameSize() const { return frameSize; }
    const Buffer<float>& InputQueue() const { return inputQueue; }
    const Buffer<float>& OutputQueue() const { return outputQueue; }

  protected:
    // Appends finished samples, growing the queue geometrically: with a tempo above 1 the output queue
    // grows for as long as the stream lasts, and exact growth would copy it on every frame.
    void AppendOutput(const float* samples, int64_t count);
    // Frees the frame arrays and zeroes the sizes; queued output stays poppable.
    void ResetToIdle();

    int64_t analysisHop = 0;
    int64_t synthesisHop = 0;
    Buffer<float> inputQueue;
    Buffer<float> outputQueue;
    Buffer<float> scratch;  // work space for subclasses
    int64_t frameSize = 0;
    FloatArray accumulator;  // its first synthesisHop samples are complete after each frame
    FloatArray frame;        // the current windowed frame, transformed in place by the hooks
    FloatArray window;
};

}  // namespace kelvane::dsp
