#include "tonmorph/dsp/PhaseVocoder.h"

#include <algorithm>
#include <cmath>

#include "tonmorph/dsp/Constants.h"
#include "tonmorph/dsp/Fft.h"
#include "tonmorph/dsp/Resample.h"

namespace kelvane::dsp {

namespace {

bool IsTransformSize(int64_t n) {
    return n >= 2 && n <= PhaseVocoder::kMaxFrameSize && (n & (n - 1)) == 0;
}

// Removes whole turns (of the engine's 2π literal) from a phase. Deliberately not the principal value:
// the result lies roughly in (-π, 3π), so a phase just above -π keeps one extra turn, which the stretch
// then scales. That shapes the sound of the lowest bins and is kept.
double WrapPhase(double x) {
    const double shifted = x + kPi;
    const double turns = shifted / -kTwoPi;
    // A NaN sample (or a phase beyond any real stream) restarts the phase instead of converting an
    // unrepresentable value.
    if (!(turns > -2147483648.0 && turns < 2147483648.0)) return 0.0;
    return shifted - static_cast<int32_t>(turns) * -kTwoPi + kPi;
}

}  // namespace

int32_t PhaseVocoder::Initialize(float overlapFraction, int64_t newFrameSize) {
    ReleaseSpectrum();
    const float hop =
        IsTransformSize(newFrameSize) ? static_cast<float>(newFrameSize) * overlapFraction : 0.0f;
    if (!(hop >= 1.0f && hop <= static_cast<float>(newFrameSize))) {
        ResetToIdle();
        return kDspInvalidArgument;
    }
    const auto analysis = static_cast<int64_t>(hop);
    const int32_t result = OverlapAdd::Initialize(newFrameSize, analysis, analysis);
    if (result != kDspOk) return result;
    UpdateHops();
    overlap = overlapFraction;

    const bool tables = PrepareFft(static_cast<int32_t>(frameSize));
    omega = AllocateFloats(frameSize);
    re = AllocateFloats(frameSize);
    im = AllocateFloats(frameSize);
    lastPhase = AllocateFloats(frameSize);
    phaseSum = AllocateFloats(frameSize);
    if (!tables || !omega || !re || !im || !lastPhase || !phaseSum) {
        ReleaseSpectrum();
        ResetToIdle();
        return kDspOutOfMemory;
    }
    const auto size = static_cast<double>(frameSize);
    for (int64_t i = 0; i < frameSize; ++i) {
        omega[i] =
            static_cast<float>(static_cast<double>(analysisHop) * kTwoPi * static_cast<double>(i) / size);
    }
    spectrumSize = frameSize;
    return kDspOk;
}

void PhaseVocoder::UpdateHops() {
    if (analysisHop <= 0) return;  // idle: there is no hop to derive from
    const auto x = static_cast<float>(analysisHop);
    const auto wanted = static_cast<float>(std::floor(static_cast<double>(tempo * pitch * x)));
    if (!(wanted >= 1.0f)) {
        synthesisHop = 1;
    } else if (wanted >= static_cast<float>(frameSize)) {
        synthesisHop = frameSize;
    } else {
        synthesisHop = static_cast<int64_t>(wanted);
    }
    stretch = static_cast<float>(synthesisHop) / x;
}

void PhaseVocoder::Analyze() {
    if (!SpectrumMatchesFrame()) return;
    FftShift(frame.get(), frameSize);
    std::copy_n(frame.get(), frameSize, re.get());
    // The frame is real: transform it as such, and mirror the upper half of the spectrum, which Modify
    // processes as well.
    FftReal(re.get(), im.get(), static_cast<int32_t>(frameSize), kFftForward);
    const int64_t half = frameSize / 2;
    for (int64_t k = 1; k < half; ++k) {
        re[frameSize - k] = re[k];
        im[frameSize - k] = -im[k];
    }
}

void PhaseVocoder::Modify() {
    if (!SpectrumMatchesFrame()) return;
    // All N bins, the mirrored upper half included; synthesis keeps only the real part of the result.
    for (int64_t i = 0; i < frameSize; ++i) {
        const float real = re[i];
        const float imag = im[i];
        const float power = real * real + imag * imag;
        const auto magnitude = static_cast<float>(std::sqrt(static_cast<double>(power)));
        const auto phase =
            static_cast<float>(std::atan2(static_cast<double>(imag), static_cast<double>(real)));

        // Advance over the analysis hop (expected plus measured deviation), scaled to the synthesis hop.
        const float deviation = phase - lastPhase[i] - omega[i];
        const float advanced = (static_cast<float>(WrapPhase(deviation)) + omega[i]) * stretch + phaseSum[i];
        phaseSum[i] = static_cast<float>(WrapPhase(advanced));
        lastPhase[i] = phase;
        re[i] = std::cos(phaseSum[i]) * magnitude;
        im[i] = std::sin(phaseSum[i]) * magnitude;
    }
}

void PhaseVocoder::Synthesize() {
    if (!SpectrumMatchesFrame()) return;
    // Only the real part of the inverse transform is kept, and that is the inverse of the spectrum's
    // conjugate-symmetric part, (X[k] + conj X[N - k]) / 2: a real inverse transform of half the work.
    const int64_t half = frameSize / 2;
    for (int64_t k = 1; k < half; ++k) {
        const float sumRe = re[k] + re[frameSize - k];
        const float diffIm = im[k] - im[frameSize - k];
        re[k] = 0.5f * sumRe;
        im[k] = 0.5f * diffIm;
    }
    FftReal(re.get(), im.get(), static_cast<int32_t>(frameSize), kFftInverse);
    std::copy_n(re.get(), frameSize, frame.get());
    FftShift(frame.get(), frameSize);
}

int64_t PhaseVocoder::OutputHopLength() const {
    const float wanted = std::round(static_cast<float>(analysisHop) * tempo);  // halves away from zero
    if (!(wanted >= 0.0f)) return 0;
    const float limit = static_cast<float>(analysisHop) * kMaxTempo;
    return static_cast<int64_t>(std::min(wanted, limit));
}

void PhaseVocoder::EmitHop(const float* samples, int64_t count) {
    const int64_t length = OutputHopLength();
    if (samples == nullptr || count <= 0 || length <= 0 || !scratch.Reserve(length)) return;
    scratch.Resize(length);
    Resample(samples, scratch.data, count, length);
    AppendOutput(scratch.data, length);
}

void PhaseVocoder::Clear() {
    if (spectrumSize > 0) {
        std::fill_n(lastPhase.get(), spectrumSize, 0.0f);
        std::fill_n(phaseSum.get(), spectrumSize, 0.0f);
        std::fill_n(re.get(), spectrumSize, 0.0f);
        std::fill_n(im.get(), spectrumSize, 0.0f);
    }
    OverlapAdd::Clear();
}

void PhaseVocoder::Release() {
    OverlapAdd::Release();
    ReleaseSpectrum();
}

void PhaseVocoder::ReleaseSpectrum() {
    omega.reset();
    re.reset();
    im.reset();
    lastPhase.reset();
    phaseSum.reset();
    spectrumSize = 0;
}

}  // namespace kelvane::dsp
