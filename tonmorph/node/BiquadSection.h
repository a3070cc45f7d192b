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

  private:
    void ComputeCoefficients();
    void SetConstant(float v);
};

}  // namespace kelvane::node
