#include "tonmorph/dsp/Convolver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tonmorph/dsp/Fft.h"
#include "tonmorph/dsp/OverlapAdd.h"

namespace kelvane::dsp {

namespace {

constexpr auto kBusyPause = std::chrono::milliseconds(1);
constexpr auto kIdlePause = std::chrono::milliseconds(10);

int64_t NextPowerOfTwo(int64_t n) {
    int64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

void Zero(float* p, int64_t n) {
    if (n > 0) std::memset(p, 0, static_cast<size_t>(n) * sizeof(float));
}

void Copy(float* dst, const float* src, int64_t n) {
    if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(float));
}

// Drops the first `by` samples of an n-sample array; zeros enter at the end.
void ShiftLeft(float* p, int64_t n, int64_t by) {
    if (by >= n) {
        Zero(p, n);
        return;
    }
    std::memmove(p, p + by, static_cast<size_t>(n - by) * sizeof(float));
    Zero(p + n - by, by);
}

// (xr, xi) *= (hr, hi), bin by bin.
void MultiplySpectra(float* xr, float* xi, const float* hr, const float* hi, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const float r = hr[i] * xr[i] - hi[i] * xi[i];
        const float m = hr[i] * xi[i] + hi[i] * xr[i];
        xr[i] = r;
        xi[i] = m;
    }
}

}  // namespace

Convolver::~Convolver() { Release(); }

int32_t Convolver::Init(int64_t newBlockSize, const float* impulse, int64_t newImpulseLength, float newScale) {
    Release();
    if (newBlockSize < 1 || newBlockSize > kMaxTransformSize || newImpulseLength < 0 ||
        newImpulseLength > kMaxTransformSize || (newImpulseLength > 0 && impulse == nullptr)) {
        return kDspInvalidArgument;
    }
    // Never smaller than the block: a block must fit the direct transform whole.
    const int64_t n = NextPowerOfTwo(std::max(newBlockSize, newBlockSize + newImpulseLength - 1));
    if (n > kMaxTransformSize) return kDspInvalidArgument;

    nextTask = -1;
    done = 0;
    blockSize = newBlockSize;
    impulseLength = newImpulseLength;
    fftSize = n;
    scale = newScale;

    const int64_t queueRoom = std::max(n, 2 * blockSize);
    if (!inputQueue.Reserve(queueRoom) || !outputQueue.Reserve(queueRoom)) {
        Release();
        return kDspOutOfMemory;
    }
    outputQueue.Resize(blockSize);  // zeros: the first block every caller receives

    workerCount = std::min(workerCount, kMaxWorkers);
    const int32_t rc = workerCount > 1 && n / blockSize > 1 ? InitThreaded(impulse) : InitDirect(impulse);
    if (rc != kDspOk) Release();
    return rc;
}

int32_t Convolver::InitThreaded(const float* impulse) {
    const int64_t b = blockSize;
    // The product of a block and a partition is 2B - 1 samples long; a power-of-two transform of at
    // least 2B holds it without wrapping (exactly 2B when B is a power of two).
    const int64_t m = NextPowerOfTwo(2 * b);
    if (m > kMaxTransformSize) return kDspInvalidArgument;
    // With a block size that is not a power of two, N / B rounded down would leave the end of the
    // convolution outside the last partition: round up so that P * B >= N >= B + L - 1.
    int64_t p = fftSize / b;
    if (p * b < fftSize) p += 1;

    partitionSize = m;
    span = p * b;
    blockRe = AllocateFloats(m);
    blockIm = AllocateFloats(m);
    partial = AllocateFloats(m);
    partitionRe = AllocateFloats(p * m);
    partitionIm = AllocateFloats(p * m);
    full = AllocateFloats(span);
    overlap = AllocateFloats(span);
    workerScratch = AllocateFloats(static_cast<int64_t>(workerCount) * 2 * m);
    if (!blockRe || !blockIm || !partial || !partitionRe || !partitionIm || !full || !overlap || !workerScratch) {
        return kDspOutOfMemory;
    }
    for (int64_t t = 0; t < p; ++t) {
        const int64_t from = t * b;
        if (from >= impulseLength) break;  // partitions past the impulse stay zero
        float* re = partitionRe.get() + t * m;
        float* im = partitionIm.get() + t * m;
        Copy(re, impulse + from, std::min(b, impulseLength - from));
        Fft(re, im, static_cast<int32_t>(m), kFftForward);
    }
    partitionCount = static_cast<int32_t>(p);
    mode = Mode::kThreaded;
    return StartThreads() ? kDspOk : kNoThreads;
}

int32_t Convolver::InitDirect(const float* impulse) {
    const int64_t n = fftSize;
    span = n;
    blockRe = AllocateFloats(n);
    blockIm = AllocateFloats(n);
    impulseRe = AllocateFloats(n);
    impulseIm = AllocateFloats(n);
    overlap = AllocateFloats(n);
    if (!blockRe || !blockIm || !impulseRe || !impulseIm || !overlap) return kDspOutOfMemory;
    Copy(impulseRe.get(), impulse, impulseLength);
    Fft(impulseRe.get(), impulseIm.get(), static_cast<int32_t>(n), kFftForward);
    partitionCount = static_cast<int32_t>(n / blockSize);
    mode = Mode::kDirect;
    return kDspOk;
}

bool Convolver::StartThreads() {
    running = true;
    try {
        workers.reserve(static_cast<size_t>(workerCount));
        for (int w = 0; w < workerCount; ++w) workers.emplace_back(&Convolver::WorkerLoop, this, w);
        feeder = std::thread(&Convolver::FeederLoop, this);
    } catch (...) {
        // Out of threads or memory: the threads that did start are ended again.
        Stop();
        return false;
    }
    return true;
}

void Convolver::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        running = false;
    }
    accumulated.notify_all();
    outputReady.notify_all();
    if (feeder.joinable()) feeder.join();
    for (std::thread& w : workers) {
        if (w.joinable()) w.join();
    }
    workers.clear();
}

void Convolver::FreeArrays() {
    partitionRe.reset();
    partitionIm.reset();
    impulseRe.reset();
    impulseIm.reset();
    blockRe.reset();
    blockIm.reset();
    overlap.reset();
    full.reset();
    partial.reset();
    workerScratch.reset();
}

void Convolver::Release() {
    Stop();
    FreeArrays();
    inputQueue.Clear();
    outputQueue.Clear();
    mode = Mode::kIdle;
    nextTask = -1;
    done = 0;
    partitionCount = 0;
    impulseLength = blockSize = fftSize = partitionSize = span = 0;
}

int64_t Convolver::Process(const float* in, int64_t count, float* out) {
    if (mode == Mode::kIdle) return 0;
    if (mode == Mode::kDirect) return ConvolveDirect(in, count, out);
    {
        std::lock_guard<std::mutex> guard(lock);
        // Once stopped nothing would ever take the samples: the queue must not grow without bound.
        if (running && count > 0) {
            if (in != nullptr) {
                inputQueue.Append(in, count);
            } else if (inputQueue.Reserve(inputQueue.size + count)) {
                Zero(inputQueue.data + inputQueue.size, count);
                inputQueue.size += count;
            }
        }
        if (nextTask < 0) StartBlock();
    }
    return WaitOutput(out);
}

void Convolver::StartBlock() {
    nextTask = 0;
    done = 0;
    if (inputQueue.size < blockSize) {
        nextTask = -1;
        return;
    }
    inputQueue.ReadFront(blockRe.get(), blockSize);
    Zero(blockRe.get() + blockSize, partitionSize - blockSize);
    Zero(blockIm.get(), partitionSize);
    Fft(blockRe.get(), blockIm.get(), static_cast<int32_t>(partitionSize), kFftForward);
    Zero(partial.get(), partitionSize);
}

// A block's partitions are handed out as soon as the block is queued, not only once the next block
// has arrived: the output is the same, and the work overlaps whatever the caller does in between.
int32_t Convolver::FetchTask(float* xr, float* xi) {
    std::lock_guard<std::mutex> guard(lock);
    const int32_t t = nextTask;
    if (t < 0 || t >= partitionCount) return -1;
    nextTask += 1;
    Copy(xr, blockRe.get(), partitionSize);
    Copy(xi, blockIm.get(), partitionSize);
    return t;
}

void Convolver::WorkerLoop(int worker) {
    // Each worker's product and inverse transform happen in its own slice of the scratch.
    float* xr = workerScratch.get() + static_cast<int64_t>(worker) * 2 * partitionSize;
    float* xi = xr + partitionSize;
    while (running) {
        const int32_t t = FetchTask(xr, xi);
        if (t < 0) {
            std::this_thread::sleep_for(kIdlePause);
            continue;
        }
        const int64_t at = static_cast<int64_t>(t) * partitionSize;
        MultiplySpectra(xr, xi, partitionRe.get() + at, partitionIm.get() + at, partitionSize);
        Fft(xr, xi, static_cast<int32_t>(partitionSize), kFftInverse);
        Accumulate(xr, t);
        std::this_thread::sleep_for(kBusyPause);
    }
}

void Convolver::Accumulate(const float* r, int32_t t) {
    std::unique_lock<std::mutex> guard(lock);
    // Partitions are added strictly in index order: partition t waits for all below it.
    accumulated.wait(guard, [&] { return !running || done >= t; });
    if (!running) return;
    float* p = partial.get();
    for (int64_t i = 0; i < partitionSize; ++i) p[i] += r[i];
    Copy(full.get() + static_cast<int64_t>(t) * blockSize, p, blockSize);
    ShiftLeft(p, partitionSize, blockSize);
    done += 1;
    guard.unlock();
    accumulated.notify_all();
}

void Convolver::FeederLoop() {
    for (;;) {
        std::unique_lock<std::mutex> guard(lock);
        if (!running) return;
        if (done == partitionCount) {
            FinishBlock();
            StartBlock();
            guard.unlock();
            outputReady.notify_all();
            std::this_thread::sleep_for(kBusyPause);
        } else {
            guard.unlock();
            std::this_thread::sleep_for(kIdlePause);
        }
    }
}

void Convolver::FinishBlock() {
    const float s = scale;
    float* o = overlap.get();
    const float* f = full.get();
    for (int64_t i = 0; i < span; ++i) o[i] += f[i] * s;
    outputQueue.Append(o, blockSize);
    ShiftLeft(o, span, blockSize);
}

int64_t Convolver::WaitOutput(float* out) {
    std::unique_lock<std::mutex> guard(lock);
    outputReady.wait(guard, [&] { return !running || outputQueue.size >= blockSize; });
    return outputQueue.ReadFront(out, blockSize);
}

int64_t Convolver::ConvolveDirect(const float* in, int64_t n, float* out) {
    const int64_t size = fftSize;
    float* re = blockRe.get();
    float* im = blockIm.get();
    n = std::clamp<int64_t>(n, 0, blockSize);
    if (in != nullptr) {
        Copy(re, in, n);
    } else {
        n = 0;
    }
    Zero(re + n, size - n);
    Zero(im, size);
    Fft(re, im, static_cast<int32_t>(size), kFftForward);
    MultiplySpectra(re, im, impulseRe.get(), impulseIm.get(), size);
    Fft(re, im, static_cast<int32_t>(size), kFftInverse);
    float* o = overlap.get();
    for (int64_t i = 0; i < size; ++i) o[i] += re[i];
    if (out != nullptr) Copy(out, o, blockSize);
    ShiftLeft(o, size, blockSize);
    return blockSize;
}

}  // namespace kelvane::dsp
