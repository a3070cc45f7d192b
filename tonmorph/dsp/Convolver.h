#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "tonmorph/dsp/FloatArray.h"
#include "tonmorph/node/Buffer.h"

namespace kelvane::dsp {

// Uniformly partitioned FFT convolution of one channel with an impulse response.
//
// Notation: B = block size, L = impulse length, N = the smallest power of two >= max(B, B + L - 1).
//
// Partitioned mode (N >= 2B, the reverbs' case): the impulse is cut into P = ceil(L / B) partitions of
// B samples, each transformed once at Init. Per block, one real transform of the block goes into a
// frequency-domain delay line of the last P block spectra; the products of every partition with its
// block are summed into one spectrum, and one inverse transform gives the block's share of the linear
// convolution, overlap-added into the output. The result of a block is delivered by the next Process
// call: the first call returns B zeros and call k returns the convolution of the block pushed by call
// k - 1, scaled by `scale`.
//
// Single-transform mode (N < 2B: L <= 1 with a power-of-two B, or an impulse short enough to share the
// block's transform): each call convolves its block through one transform of N points, without latency
// and without `scale`.
//
// All work happens in the caller's Process: no thread waits, so Process never blocks. Stop may come from
// another thread; Init and Release must not overlap Process. Nothing is allocated per block once
// configured (a caller that pushes B samples per call).
class Convolver {
  public:
    static constexpr int64_t kMaxTransformSize = int64_t{1} << 30;  // the transform takes 32-bit sizes

    Convolver() = default;
    ~Convolver();
    Convolver(const Convolver&) = delete;
    Convolver& operator=(const Convolver&) = delete;

    // Tears down any previous configuration, then configures. Returns kDspOk, kDspInvalidArgument (block
    // size < 1, negative length, a missing impulse of non-zero length, or a transform above
    // kMaxTransformSize) or kDspOutOfMemory; after a failure the convolver is idle and Process delivers
    // nothing.
    int32_t Init(int64_t blockSize, const float* impulse, int64_t impulseLength, float scale);
    // Pushes `count` samples (null: zeros) and delivers one block of B samples to `out`; returns the
    // count delivered: 0 when idle, stopped, or (partitioned mode) when less than a block has been
    // pushed in all, `out` then untouched. In single-transform mode only the first B of `count` samples
    // are used.
    int64_t Process(const float* in, int64_t count, float* out);
    // From then on Process delivers nothing, until the next Init.
    void Stop();
    // Stop, then frees every array and empties both queues.
    void Release();

    bool Partitioned() const { return mode == Mode::kPartitioned; }
    bool Configured() const { return mode != Mode::kIdle; }
    int64_t BlockSize() const { return blockSize; }
    int64_t ImpulseLength() const { return impulseLength; }
    int64_t FftSize() const { return fftSize; }
    int32_t PartitionCount() const { return partitionCount; }
    float Scale() const { return scale; }

  private:
    enum class Mode { kIdle, kSingle, kPartitioned };

    int32_t Allocate();
    void TransformPartitions(const float* impulse, int64_t length, float partitionScale);
    void ConvolveBlock(float* out);

    Mode mode = Mode::kIdle;
    std::atomic<bool> stopped{false};

    int64_t impulseLength = 0;
    int64_t blockSize = 0;
    int64_t fftSize = 0;
    int64_t transformSize = 0;  // T: N in single-transform mode, the power of two >= 2B otherwise
    int64_t bins = 0;           // T / 2 + 1: the spectrum of a real signal
    int32_t partitionCount = 0;
    int32_t newest = 0;  // slot of the delay line holding the latest block's spectrum
    float scale = 1.0f;

    // Partition p's spectrum at p * bins; the delay line's slot s at s * bins, slot `newest` the latest.
    FloatArray partitionRe;
    FloatArray partitionIm;
    FloatArray lineRe;
    FloatArray lineIm;
    std::unique_ptr<bool[]> lineSilent;  // slots whose block was all zeros: their products are skipped
    FloatArray workRe;                   // T: the block, then the summed spectrum, then its inverse
    FloatArray workIm;                   // T / 2 + 1
    FloatArray overlap;                  // T: the overlap-add tail carried between blocks
    Buffer<float> inputQueue;
    Buffer<float> outputQueue;
};

}  // namespace kelvane::dsp
