/*
 * Computes and applies second-order filter coefficients for one channel. SetParams turns
 * frequency, Q, gain and detune into a normalized frequency. It recomputes the coefficients only
 * when a value, the type or the rate differs from the last call. Filter and the Process variants
 * then run Step over the samples. Settings at 0 Hz, at Nyquist or with zero Q reduce to a plain
 * gain set through SetConstant.
 */
#include "tonmorph/node/BiquadSection.h"

#include <algorithm>
#include <cmath>

#include "tonmorph/dsp/Constants.h"

namespace kelvane::node {

namespace {
constexpr auto kPi = static_cast<float>(dsp::kPi);  // the single-precision value 3.1415925...
static_assert(kPi == 3.1415926f);

}  // namespace

void BiquadSection::Configure(int32_t filterType, float rate) {
    // Only a change marks the coefficients stale. The next SetParams then recomputes them even if
    // its four values match the previous ones.
    if (filterType != type || rate != sampleRate) coefficientsStale = true;
    type = filterType;
    sampleRate = rate;
}

void BiquadSection::SetParams(float frequency, float newQ, float newGainDb, float detune) {
    // Frequency as a fraction of Nyquist: 350 Hz at 44100 Hz gives 350 / 22050, about 0.0159.
    float nf = frequency / (sampleRate * 0.5f);
    // Cents to a ratio: 1200 cents doubles the fraction, to about 0.0317 in that example.
    if (detune > 0.0f) nf = nf * static_cast<float>(std::pow(2.0, static_cast<double>(detune) / 1200.0));
    if (std::isnan(nf)) nf = 0.0f;
    if (std::isnan(newQ)) newQ = 0.0f;
    if (!std::isfinite(newGainDb)) newGainDb = 0.0f;  // an infinite gain has only NaN coefficients
    // Repeated values skip the trigonometry, which keeps a per-frame call cheap while the
    // parameters hold still.
    if (!coefficientsStale && nf == normalizedFrequency && newQ == q && newGainDb == gainDb) return;
    coefficientsStale = false;
    gainDb = newGainDb;
    q = newQ;
    normalizedFrequency = nf;
    ComputeCoefficients();
}

void BiquadSection::SetConstant(float v) {
    // With every other coefficient zero, the section is a plain gain of v.
    b0 = v;
    b1 = b2 = a1 = a2 = 0.0f;
}

void BiquadSection::ComputeCoefficients() {
    // Types outside the kHighpass..kNotch range are computed as kLowpass.
    const int32_t t = type >= kHighpass && type <= kNotch ? type : kLowpass;
    float nf =
        t == kBandpass ? std::max(0.0f, normalizedFrequency) : std::clamp(normalizedFrequency, 0.0f, 1.0f);
    normalizedFrequency = nf;
    // The shelves do not use Q; the other types treat a negative Q as 0.
    if (t != kLowshelf && t != kHighshelf) q = std::max(0.0f, q);

    const float w = kPi * nf;
    const float s = static_cast<float>(std::sin(static_cast<double>(w)));
    const float k = static_cast<float>(std::cos(static_cast<double>(w)));
    // The square root of the linear gain: 6 dB gives A ≈ 1.413 and A·A ≈ 1.995.
    const float A = static_cast<float>(std::pow(10.0, static_cast<double>(gainDb) / 40.0));
    // Strictly between 0 Hz and Nyquist; outside this range the bandpass, peaking, allpass and
    // notch cases fall back to a constant gain.
    const bool inside = nf > 0.0f && nf < 1.0f;

    switch (t) {
        case kLowpass:
        case kHighpass: {
            // Resonance given in dB rather than as a bandwidth.
            const bool low = t == kLowpass;
            // At Nyquist a lowpass passes everything and a highpass nothing; at 0 Hz, below, it is
            // the reverse.
            if (nf == 1.0f) {
                SetConstant(low ? 1.0f : 0.0f);
            } else if (nf > 0.0f) {
                const float gl = static_cast<float>(std::pow(10.0, 0.05 * static_cast<double>(q)));
                // At a resonance of 0 dB, gl = 1 and the inner root is 0, so d = √2.
                const float d = std::sqrt((4.0f - std::sqrt(16.0f - 16.0f / (gl * gl))) * 0.5f);
                const float sn = 0.5f * d * s;
                const float beta = 0.5f * (1.0f - sn) / (1.0f + sn);
                const float gamma = (0.5f + beta) * k;
                const float alpha = 0.25f * (low ? 0.5f + beta - gamma : 0.5f + beta + gamma);
                b0 = 2.0f * alpha;
                b1 = low ? 4.0f * alpha : -4.0f * alpha;
                b2 = 2.0f * alpha;
                a1 = -2.0f * gamma;
                a2 = 2.0f * beta;
            } else {
                SetConstant(low ? 0.0f : 1.0f);
            }
            break;
        }
        case kBandpass:
            if (inside && q > 0.0f) {
                const float alpha = s / (2.0f * q);
                // The coefficients are divided by a0 = 1 + alpha through v. At half Nyquist with Q
                // = 1, alpha = 0.5, v = 2/3 and b0 = 1/3.
                const float v = 1.0f / (1.0f + alpha);
                b0 = alpha * v;
                b1 = 0.0f;
                b2 = -alpha * v;
                a1 = -2.0f * k * v;
                a2 = (1.0f - alpha) * v;
            } else {
                SetConstant(inside ? 1.0f : 0.0f);
            }
            break;
        case kLowshelf:
        case kHighshelf: {
            const bool low = t == kLowshelf;
            if (nf == 1.0f) {
                // A·A is the linear shelf gain. At Nyquist a low shelf covers every frequency and
                // a high shelf none; at 0 Hz, below, it is the reverse.
                SetConstant(low ? A * A : 1.0f);
            } else if (nf > 0.0f) {
                const float k2 = std::sqrt(A) * std::sqrt(2.0f) * s;  // 2·√A·α with shelf slope 1
                if (low) {
                    const float a0 = (A + 1.0f) + (A - 1.0f) * k + k2;
                    b0 = A * ((A + 1.0f) - (A - 1.0f) * k + k2) / a0;
                    b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * k) / a0;
                    b2 = A * ((A + 1.0f) - (A - 1.0f) * k - k2) / a0;
                    a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * k) / a0;
                    a2 = ((A + 1.0f) + (A - 1.0f) * k - k2) / a0;
                } else {
                    const float a0 = (A + 1.0f) - (A - 1.0f) * k + k2;
                    b0 = A * ((A + 1.0f) + (A - 1.0f) * k + k2) / a0;
                    b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * k) / a0;
                    b2 = A * ((A + 1.0f) + (A - 1.0f) * k - k2) / a0;
                    a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * k) / a0;
                    a2 = ((A + 1.0f) - (A - 1.0f) * k - k2) / a0;
                }
            } else {
                SetConstant(low ? 1.0f : A * A);
            }
            break;
        }
        case kPeaking:
            if (A == 1.0f) {
                // 0 dB is the identity at every frequency and Q. Taken literally, the rounding of the
                // coefficients, lifted by the poles of the low bands, would leave an error near -70 dB
                // in a flat equaliser; this way a flat one passes its input bit for bit.
                SetConstant(1.0f);
            } else if (inside && q > 0.0f) {
                const float alpha = s / (2.0f * q);
                const float v = 1.0f / (1.0f + alpha / A);
                b0 = (1.0f + alpha * A) * v;
                b1 = -2.0f * k * v;
                b2 = (1.0f - alpha * A) * v;
                a1 = b1;
                a2 = (1.0f - alpha / A) * v;
            } else {
                // A Q of 0 inside the range boosts every frequency by A·A; at 0 Hz or Nyquist the
                // input passes.
                SetConstant(inside ? A * A : 1.0f);
            }
            break;
        case kAllpass:
            if (inside && q > 0.0f) {
                const float alpha = s / (2.0f * q);
                const float v = 1.0f / (1.0f + alpha);
                // The numerator is the denominator reversed (b0 = a2, b1 = a1, b2 = 1), which
                // keeps the magnitude at 1 at every frequency.
                b0 = (1.0f - alpha) * v;
                b1 = -2.0f * k * v;
                b2 = (1.0f + alpha) * v;
                a1 = b1;
                a2 = (1.0f - alpha) * v;
            } else {
                SetConstant(q == 0.0f ? -1.0f
                                      : 1.0f);  // the limit for Q -> 0 inverts, whatever the frequency
            }
            break;
        case kNotch:
            if (inside && q > 0.0f) {
                const float alpha = s / (2.0f * q);
                const float v = 1.0f / (1.0f + alpha);
                b0 = v;
                b1 = -2.0f * k * v;
                b2 = v;
                a1 = b1;
                a2 = (1.0f - alpha) * v;
            } else {
                SetConstant(q == 0.0f ? 0.0f : 1.0f);  // Q -> 0 widens the notch over every frequency
            }
            break;
        default:
            break;
    }
}

void BiquadSection::ProcessConstant(const float* in, float frequency, float gain, float qValue, float detune,
                                    int64_t frames, float* out) {
    SetParams(frequency, qValue, gain, detune);
    // The parameters are taken even for an empty block; with no frames there is nothing to filter
    // or to shift into the history.
    if (frames <= 0) return;
    if (!IsIdentity()) {
        Filter(in, frames, out);
        return;
    }
    // A flat band (0 dB peaking, the equaliser's usual state) passes its input: skip the arithmetic,
    // which would give the same values, and keep the history as filtering would have left it.
    if (out != in) std::copy_n(in, frames, out);
    // With a single frame, the older history shifts down from x1 and y1.
    x2 = frames > 1 ? in[frames - 2] : x1;
    y2 = frames > 1 ? out[frames - 2] : y1;
    x1 = in[frames - 1];
    y1 = out[frames - 1];
}

void BiquadSection::ProcessConstantPair(BiquadSection& left, BiquadSection& right, const float* inLeft,
                                        const float* inRight, float frequency, float gain, float qValue,
                                        float detune, int64_t frames, float* outLeft, float* outRight) {
    left.SetParams(frequency, qValue, gain, detune);
    right.SetParams(frequency, qValue, gain, detune);
    // If either section is the identity, both go through ProcessConstant, whose own SetParams then
    // returns early on the unchanged values.
    if (left.IsIdentity() || right.IsIdentity()) {
        left.ProcessConstant(inLeft, frequency, gain, qValue, detune, frames, outLeft);
        right.ProcessConstant(inRight, frequency, gain, qValue, detune, frames, outRight);
        return;
    }
    // Both sections step frame by frame in one loop, each keeping its own history.
    for (int64_t i = 0; i < frames; ++i) {
        outLeft[i] = left.Step(inLeft[i]);
        outRight[i] = right.Step(inRight[i]);
    }
}

void BiquadSection::Filter(const float* in, int64_t frames, float* out) {
    for (int64_t i = 0; i < frames; ++i) out[i] = Step(in[i]);
}

void BiquadSection::Process(const float* in, const float* frequency, const float* gain, const float* qValues,
                            const float* detune, int64_t frames, float* out) {
    for (int64_t i = 0; i < frames; ++i) {
        // The coefficients follow the parameters frame by frame, but SetParams recomputes them
        // only on a frame whose values differ from the previous frame's.
        SetParams(frequency[i], qValues[i], gain[i], detune[i]);
        out[i] = Step(in[i]);
    }
}

}  // namespace kelvane::node
