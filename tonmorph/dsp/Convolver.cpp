#include "tonmorph/dsp/Convolver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tonmorph/dsp/Fft.h"
#include "tonmorph/dsp/OverlapAdd.h"
#include "tonmorph/dsp/WideVectors.h"

namespace kelvane::dsp {

namespace {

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

bool AllZero(const float* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        if (p[i] != 0.0f) return false;
    }
    return true;
}

// (accRe, accIm) += (xr, xi) · (hr, hi), bin by bin. Kept out of line so that the arrays' independence
// survives and the loop runs on vectors.
[[gnu::noinline]] TONMORPH_WIDE_VECTORS void MultiplyAccumulate(
    float* __restrict accRe, float* __restrict accIm, const float* __restrict xr, const float* __restrict xi,
    const float* __restrict hr, const float* __restrict hi, int64_t n) {
    for (int64_t k = 0; k < n; ++k) {
        accRe[k] += xr[k] * hr[k] - xi[k] * hi[k];
        accIm[k] += xr[k] * hi[k] + xi[k] * hr[k];
    }
}

}  // namespace

Convolver::~Convolver() {
    Release();
}

int32_t Convolver::Init(int64_t newBlockSize, const float* impulse, int64_t newImpulseLength,
                        float newScale) {
    Release();
    if (newBlockSize < 1 || newBlockSize > kMaxTransformSize || newImpulseLength < 0 ||
        newImpulseLength > kMaxTransformSize || (newImpulseLength > 0 && impulse == nullptr)) {
        return kDspInvalidArgument;
    }
    // Never smaller than the block: a block must fit the single transform whole.
    const int64_t n = NextPowerOfTwo(std::max(newBlockSize, newBlockSize + newImpulseLength - 1));
    if (n > kMaxTransformSize) return kDspInvalidArgument;
    const bool partitioned = n / newBlockSize > 1;
    // A block times a partition of B samples is 2B - 1 samples long: a transform of at least 2B holds it
    // without wrapping around.
    const int64_t t = partitioned ? NextPowerOfTwo(2 * newBlockSize) : n;
    if (t > kMaxTransformSize) return kDspInvalidArgument;

    blockSize = newBlockSize;
    impulseLength = newImpulseLength;
    fftSize = n;
    scale = newScale;
    transformSize = t;
    bins = t / 2 + 1;
    partitionCount = partitioned ? static_cast<int32_t>((impulseLength + blockSize - 1) / blockSize) : 1;
    if (partitionCount < 1) partitionCount = 1;  // an empty impulse: one silent partition

    const int32_t rc = Allocate();
    if (rc != kDspOk) {
        Release();
        return rc;
    }
    if (partitioned) {
        outputQueue.Resize(blockSize);  // zeros: the first block every caller receives
        TransformPartitions(impulse, blockSize, scale);
        mode = Mode::kPartitioned;
    } else {
        TransformPartitions(impulse, impulseLength, 1.0f);  // this mode leaves the scale to its caller
        mode = Mode::kSingle;
    }
    stopped = false;
    return kDspOk;
}

int32_t Convolver::Allocate() {
    const int64_t spectra = static_cast<int64_t>(partitionCount) * bins;
    partitionRe = AllocateFloats(spectra);
    partitionIm = AllocateFloats(spectra);
    lineRe = AllocateFloats(spectra);
    lineIm = AllocateFloats(spectra);
    lineSilent.reset(new (std::nothrow) bool[static_cast<size_t>(partitionCount)]);
    workRe = AllocateFloats(transformSize);
    workIm = AllocateFloats(bins);
    overlap = AllocateFloats(transformSize);
    const int64_t queueRoom = 2 * blockSize;
    if (!partitionRe || !partitionIm || !lineRe || !lineIm || !lineSilent || !workRe || !workIm || !overlap ||
        !inputQueue.Reserve(queueRoom) || !outputQueue.Reserve(queueRoom) ||
        !PrepareFft(static_cast<int32_t>(transformSize))) {
        return kDspOutOfMemory;
    }
    std::fill_n(lineSilent.get(), partitionCount, true);
    newest = 0;
    return kDspOk;
}

// Partition p holds `length` impulse samples from p * length on, zero-padded to the transform size
// and scaled.
void Convolver::TransformPartitions(const float* impulse, int64_t length, float partitionScale) {
    float* re = workRe.get();
    for (int32_t p = 0; p < partitionCount; ++p) {
        const int64_t from = static_cast<int64_t>(p) * length;
        const int64_t count = std::clamp<int64_t>(impulseLength - from, 0, length);
        Zero(re, transformSize);
        for (int64_t i = 0; i < count; ++i) re[i] = impulse[from + i] * partitionScale;
        FftReal(re, workIm.get(), static_cast<int32_t>(transformSize), kFftForward);
        Copy(partitionRe.get() + p * bins, re, bins);
        Copy(partitionIm.get() + p * bins, workIm.get(), bins);
    }
}

void Convolver::Stop() {
    stopped = true;
}

void Convolver::Release() {
    stopped = true;
    partitionRe.reset();
    partitionIm.reset();
    lineRe.reset();
    lineIm.reset();
    lineSilent.reset();
    workRe.reset();
    workIm.reset();
    overlap.reset();
    inputQueue.Clear();
    outputQueue.Clear();
    mode = Mode::kIdle;
    partitionCount = 0;
    newest = 0;
    impulseLength = blockSize = fftSize = transformSize = bins = 0;
}

int64_t Convolver::Process(const float* in, int64_t count, float* out) {
    if (mode == Mode::kIdle || stopped) return 0;
    if (mode == Mode::kSingle) {
        const int64_t n = in != nullptr ? std::clamp<int64_t>(count, 0, blockSize) : 0;
        float* re = workRe.get();
        Copy(re, in, n);
        Zero(re + n, transformSize - n);
        ConvolveBlock(out);
        return blockSize;
    }
    if (count > 0) {
        if (in != nullptr) {
            inputQueue.Append(in, count);
        } else if (inputQueue.Reserve(inputQueue.size + count)) {
            Zero(inputQueue.data + inputQueue.size, count);
            inputQueue.size += count;
        }
    }
    while (inputQueue.size >= blockSize && outputQueue.Reserve(outputQueue.size + blockSize)) {
        float* re = workRe.get();
        inputQueue.ReadFront(re, blockSize);
        Zero(re + blockSize, transformSize - blockSize);
        ConvolveBlock(outputQueue.data + outputQueue.size);
        outputQueue.size += blockSize;
    }
    if (outputQueue.size < blockSize) return 0;
    return outputQueue.ReadFront(out, blockSize);
}

// Convolves the block waiting in workRe (zero-padded to the transform size) and writes the next B
// finished samples to `out` (when not null).
void Convolver::ConvolveBlock(float* out) {
    float* re = workRe.get();
    float* im = workIm.get();
    const auto size = static_cast<int32_t>(transformSize);

    // The new block's spectrum takes the place of the oldest one in the delay line.
    newest = newest == 0 ? partitionCount - 1 : newest - 1;
    const bool silent = AllZero(re, blockSize);
    lineSilent[newest] = silent;
    float* slotRe = lineRe.get() + static_cast<int64_t>(newest) * bins;
    float* slotIm = lineIm.get() + static_cast<int64_t>(newest) * bins;
    if (silent) {
        Zero(slotRe, bins);
        Zero(slotIm, bins);
    } else {
        FftReal(re, im, size, kFftForward);
        Copy(slotRe, re, bins);
        Copy(slotIm, im, bins);
    }

    // Partition p meets the block pushed p blocks ago: slot newest + p, wrapping.
    Zero(re, bins);
    Zero(im, bins);
    bool any = false;
    for (int32_t p = 0; p < partitionCount; ++p) {
        int32_t slot = newest + p;
        if (slot >= partitionCount) slot -= partitionCount;
        if (lineSilent[slot]) continue;
        any = true;
        const int64_t x = static_cast<int64_t>(slot) * bins;
        const int64_t h = static_cast<int64_t>(p) * bins;
        MultiplyAccumulate(re, im, lineRe.get() + x, lineIm.get() + x, partitionRe.get() + h,
                           partitionIm.get() + h, bins);
    }

    float* o = overlap.get();
    if (any) {
        FftReal(re, im, size, kFftInverse);
        for (int64_t i = 0; i < transformSize; ++i) o[i] += re[i];
    }
    if (out != nullptr) Copy(out, o, blockSize);
    std::memmove(o, o + blockSize, static_cast<size_t>(transformSize - blockSize) * sizeof(float));
    Zero(o + transformSize - blockSize, blockSize);
}

}  // namespace kelvane::dsp
