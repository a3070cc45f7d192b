#pragma once

#include <cstdint>

#include "tonmorph/dsp/FloatArray.h"
#include "tonmorph/dsp/OverlapAdd.h"

namespace kelvane::dsp {

// Phase vocoder with independent pitch and tempo: each frame is time-stretched by
// synthesisHop / analysisHop = tempo · pitch, and each emitted hop is then resampled to
// analysisHop · tempo samples, which turns the stretch by pitch into a pitch change.
//
// Limits (the owner may write any pitch and tempo):
// - the synthesis hop is clamped to [1, frameSize]: a product too small for one sample (or NaN) gives
//   1, one larger than the frame gives frameSize (the pitch then rises less than asked);
// - a frame emits round(analysisHop · tempo) samples, 0 for a negative or NaN tempo, and at most
//   kMaxTempo · analysisHop.
class PhaseVocoder : public OverlapAdd {
  public:
    static constexpr float kMaxTempo = 64.0f;  // far beyond any duration factor; bounds one frame's output
    static constexpr int64_t kMaxFrameSize = int64_t{1} << 30;  // the transform takes 32-bit sizes

    PhaseVocoder() = default;

    void EmitHop(const float* samples, int64_t count) override;
    void Analyze() override;
    void Modify() override;
    void Synthesize() override;
    void Clear() override;
    void Release() override;

    // analysisHop = truncate(frameSize · overlap), both hops start there, then UpdateHops applies the
    // current pitch and tempo. Refuses with kDspInvalidArgument (object idle) unless frameSize is a power
    // of two in [2, kMaxFrameSize] and the hop in [1, frameSize]; kDspOutOfMemory when allocation fails.
    int32_t Initialize(float overlapFraction, int64_t newFrameSize);
    // Derives synthesisHop and stretch from pitch, tempo and analysisHop; call after writing either.
    void UpdateHops();

    float Overlap() const { return overlap; }
    float Stretch() const { return stretch; }

  private:
    bool SpectrumMatchesFrame() const { return spectrumSize > 0 && spectrumSize == frameSize; }
    int64_t OutputHopLength() const;
    void ReleaseSpectrum();

    FloatArray omega;  // expected phase advance of each bin over one analysis hop
    FloatArray re;     // spectrum of the current frame
    FloatArray im;
    FloatArray lastPhase;  // analysis phase of each bin in the previous frame
    FloatArray phaseSum;   // synthesis phase of each bin, accumulated frame by frame
    float overlap = 0.0f;
    float stretch = 1.0f;

  public:
    float pitch = 1.0f;  // 2.0 = one octave up
    float tempo = 1.0f;  // 1.2 = output 1.2 times as long

  private:
    // Length of the spectral arrays. Guards the hooks should the base Initialize be called directly
    // with another frame size.
    int64_t spectrumSize = 0;
};

}  // namespace kelvane::dsp
