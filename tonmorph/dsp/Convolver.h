#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "tonmorph/dsp/FloatArray.h"
#include "tonmorph/node/Buffer.h"

namespace kelvane::dsp {

// Uniformly partitioned FFT convolution of one channel with an impulse response.
//
// Notation: B = block size, L = impulse length, N = the smallest power of two >= max(B, B + L - 1),
// P = N / B partitions (rounded up when B is not a power of two).
//
// Threaded mode (more than one worker and P > 1): the partitions of each block are spread over a
// pool of workers, added in partition order, and a feeder thread completes the block. The result of
// a block is delivered by the next Process call: the first call returns B zeros and call k returns
// the convolution of the block pushed by call k - 1, scaled by `scale`. Process blocks its caller
// until that block is complete.
//
// Single-thread mode (L <= 1 with a power-of-two B, or at most one worker): each call convolves its
// block directly through one transform of N points, without latency and without `scale`.
//
// Threads: one caller uses Process; Stop may come from another thread and wakes a waiting caller.
// Init and Release must not overlap Process. Nothing is allocated per block once configured.
class Convolver {
  public:
    static constexpr int16_t kDefaultWorkers = 4;
    static constexpr int16_t kMaxWorkers = 16;
    static constexpr int64_t kMaxTransformSize = int64_t{1} << 30;  // the transform takes 32-bit sizes
    static constexpr int32_t kNoThreads = -3;                       // the worker pool could not be started

    Convolver() = default;
    ~Convolver();
    Convolver(const Convolver&) = delete;
    Convolver& operator=(const Convolver&) = delete;

    // Tears down any previous configuration, then configures and starts the threads. Returns kDspOk,
    // kDspInvalidArgument (block size < 1, negative length, a missing impulse of non-zero length, or a
    // transform above kMaxTransformSize), kDspOutOfMemory or kNoThreads; after a failure the convolver
    // is idle and Process delivers nothing.
    int32_t Init(int64_t blockSize, const float* impulse, int64_t impulseLength, float scale);
    // Pushes `count` samples and delivers one block of B samples to `out`; returns the count delivered
    // (0 when idle; fewer than B after Stop, the rest of `out` untouched). In single-thread mode only
    // the first B of `count` samples are used.
    int64_t Process(const float* in, int64_t count, float* out);
    // Ends and joins every thread; a caller waiting in Process returns with what is queued.
    void Stop();
    // Stop, then frees every array and empties both queues.
    void Release();

    // Takes effect at the next Init (lowered to kMaxWorkers there).
    void SetWorkerCount(int16_t count) { workerCount = count; }
    int16_t WorkerCount() const { return workerCount; }

    bool Threaded() const { return mode == Mode::kThreaded; }
    bool Configured() const { return mode != Mode::kIdle; }
    int64_t BlockSize() const { return blockSize; }
    int64_t ImpulseLength() const { return impulseLength; }
    int64_t FftSize() const { return fftSize; }
    int32_t PartitionCount() const { return partitionCount.load(); }
    float Scale() const { return scale.load(); }

  private:
    enum class Mode { kIdle, kDirect, kThreaded };

    int32_t InitThreaded(const float* impulse);
    int32_t InitDirect(const float* impulse);
    bool StartThreads();
    void FreeArrays();

    void StartBlock();
    void WorkerLoop(int worker);
    int32_t FetchTask(float* xr, float* xi);
    void Accumulate(const float* r, int32_t t);
    void FeederLoop();
    void FinishBlock();
    int64_t WaitOutput(float* out);
    int64_t ConvolveDirect(const float* in, int64_t n, float* out);

    Mode mode = Mode::kIdle;

    // Threaded mode: the spectrum of partition t is at partitionRe/Im + t * partitionSize.
    FloatArray partitionRe;
    FloatArray partitionIm;
    // Single-thread mode.
    FloatArray impulseRe;
    FloatArray impulseIm;
    FloatArray blockRe;
    FloatArray blockIm;
    FloatArray overlap;  // overlap-add tail carried between blocks (span samples)
    FloatArray full;     // the current block convolved with the whole impulse (threaded, span samples)
    FloatArray partial;  // running sum of the partition results (threaded, partitionSize samples)
    FloatArray workerScratch;  // per worker: product and inverse transform (2 x partitionSize)

    std::atomic<bool> running{false};
    std::atomic<int32_t> partitionCount{0};
    std::atomic<int32_t> nextTask{-1};  // -1: no block in flight
    std::atomic<int32_t> done{0};
    int64_t impulseLength = 0;
    int64_t blockSize = 0;
    int64_t fftSize = 0;
    int64_t partitionSize = 0;  // transform size of one partition: the power of two >= 2B
    int64_t span = 0;           // samples of `full` and `overlap`: P * B in threaded mode, N otherwise
    Buffer<float> inputQueue;
    Buffer<float> outputQueue;
    std::atomic<float> scale{1.0f};
    std::vector<std::thread> workers;
    std::thread feeder;
    std::mutex lock;
    std::condition_variable accumulated;
    std::condition_variable outputReady;
    int16_t workerCount = kDefaultWorkers;
};

}  // namespace kelvane::dsp
