#pragma once

#include <cstdint>

namespace kelvane::node {

// One channel of a second-order IIR filter whose frequency, Q, gain and detune may
// change every frame. Coefficients are normalised (a0 = 1) and recomputed only when
// frequency, Q or gain differ from the values they were computed for.
//
// A NaN frequency or Q and a non-finite gain are read as 0, so that one bad control
// value cannot leave NaN coefficients that poison the history for good.
struct BiquadSection {
    enum Type : int32_t {
        kLowpass = 0,  // also every value outside 1..7
        kHighpass = 1,
        kBandpass = 2,
        kLowshelf = 3,
        kHighshelf = 4,
        kPeaking = 5,
        kAllpass = 6,
        kNotch = 7,
    };

    int32_t type = kLowpass;
    float sampleRate = 0.0f;
    float normalizedFrequency = 0.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float q = 0.0f;
    float gainDb = 0.0f;
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    // Set while the coefficients do not belong to the stored type, rate and parameters
    // (a new section, or one whose type or rate changed): the next SetParams computes.
    bool coefficientsStale = true;

    explicit BiquadSection(float rate) : sampleRate(rate) {}

    // Changes type and rate; the history is kept.
    void Configure(int32_t filterType, float rate);
    void SetParams(float frequency, float newQ, float newGainDb, float detune);
    void Process(const float* in, const float* frequency, const float* gain, const float* qValues,
                 const float* detune, int64_t frames, float* out);
    // The same for a block whose parameters hold still: SetParams once, then no per-frame check. The
    // output is identical to Process with constant parameters.
    void ProcessConstant(const float* in, float frequency, float gain, float qValue, float detune,
                         int64_t frames, float* out);
    // Two channels' sections at once, with identical results: each section's recursion waits on its
    // own previous output, and two independent ones keep the processor busy while the other waits.
    static void ProcessConstantPair(BiquadSection& left, BiquadSection& right, const float* inLeft,
                                    const float* inRight, float frequency, float gain, float qValue,
                                    float detune, int64_t frames, float* outLeft, float* outRight);

  private:
    void ComputeCoefficients();
    bool IsIdentity() const { return b0 == 1.0f && b1 == 0.0f && b2 == 0.0f && a1 == 0.0f && a2 == 0.0f; }
    void Filter(const float* in, int64_t frames, float* out);
    float Step(float x) {
        const float y = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        y2 = y1;
        x1 = x;
        y1 = y;
        return y;
    }
    void SetConstant(float v);
};

}  // namespace kelvane::node
