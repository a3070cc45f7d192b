/*
 * Compresses the mixed input by its per-frame peak across channels and plays the audio through a
 * ring delayed by the pre-delay. Each block refreshes the cached knee curve and derives makeup,
 * wet and dry gains. For every division of kDivisionFrames frames it picks an attack or release
 * envelope rate. For each frame it updates a peak detector, moves the compressor gain toward the
 * detector's target and writes the delayed samples times the gain. Detector, gain and ring indices
 * persist across blocks until ResetState.
 */
#include "tonmorph/node/DynamicsCompressorNode.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tonmorph/dsp/Constants.h"

namespace kelvane::node {

namespace {
constexpr float kSmallestNormal = 1.1754944e-38f;

float LinToDb(float x) {
    // Zero maps to -1000 dB rather than negative infinity, so ratios and differences built from it
    // stay finite.
    if (x == 0.0f) return -1000.0f;
    return static_cast<float>(20.0 * std::log10(static_cast<double>(x)));
}

float DbToLin(float db) {
    return static_cast<float>(std::pow(10.0, static_cast<double>(0.05f * db)));
}

bool Finite(float v) {
    return std::isfinite(v);
}

int64_t RingBusFrames(int64_t framesPerBlock) {
    return std::max(framesPerBlock, DynamicsCompressorNode::kRingFrames);
}
}  // namespace

DynamicsCompressorNode::DynamicsCompressorNode(AudioContext* ctx)
    : AudioNode(ctx, kProcessor, true, true),
      preDelayBus(std::make_unique<AudioBus>(channels, RingBusFrames(framesPerBlock), kBusSampleRate)) {
    // The bus is built in the initialiser list before this call, which fills it.
    ResetState();
}

int32_t DynamicsCompressorNode::Initialize(int32_t rate, int64_t frames) {
    const int32_t rc = AudioNode::Initialize(rate, frames);
    preDelayBus->Resize(channels, RingBusFrames(frames));
    ResetState();
    return rc;
}

void DynamicsCompressorNode::ResetState() {
    detectorAverage = 0.0f;
    compressorGain = 1.0f;
    preDelayBus->Fill(0.0f);
    // Write leads read by 256 frames, a lag kept until Process sees a pre-delay other than
    // lastPreDelayFrames.
    writeIndex = 256;
    readIndex = 0;
    maxAttackDiffDb = -1.0f;
}

// Above the threshold the value is the same for every x: the exponent is -k times the
// threshold itself, which makes the curve flat between threshold and knee end.
float DynamicsCompressorNode::KneeCurve(float x, float kneeK) const {
    if (linearThreshold > x) return x;
    return linearThreshold +
           static_cast<float>(1.0 - std::exp(static_cast<double>(-kneeK * linearThreshold))) / kneeK;
}

// Beyond the knee the level follows the ratio; the offset subtracts the linear knee
// threshold from a level in dB, as the curve was tuned.
float DynamicsCompressorNode::Saturate(float x, float kneeK) const {
    if (kneeThreshold > x) return KneeCurve(x, kneeK);
    return DbToLin(yKneeThresholdDb + slope * (LinToDb(x) - kneeThreshold));
}

float DynamicsCompressorNode::SlopeAt(float x, float kneeK) const {
    if (linearThreshold > x) return 1.0f;
    const float x2 = x * 1.001f;
    // Gives the knee curve's slope in dB per dB, measured over a step of 0.1 percent above x.
    return (LinToDb(KneeCurve(x2, kneeK)) - LinToDb(KneeCurve(x, kneeK))) / (LinToDb(x2) - LinToDb(x));
}

float DynamicsCompressorNode::UpdateCurve(float thresholdDb, float kneeDb, float ratioValue) {
    // A change in any of the three recomputes everything; otherwise the stored steepness is
    // returned.
    if (thresholdDb == thresholdCached && kneeDb == kneeCached && ratioValue == ratioCached) return k;
    thresholdCached = thresholdDb;
    linearThreshold = DbToLin(thresholdDb);
    ratioCached = ratioValue;
    slope = 1.0f / ratioValue;
    kneeCached = kneeDb;

    // Geometric search for the steepness whose slope at the knee's end matches the ratio.
    const float x = DbToLin(thresholdDb + kneeDb);
    float minK = 0.1f;
    float maxK = 10000.0f;
    float kneeK = 5.0f;
    // When the measured slope is below the target, maxK takes the current guess, else minK does.
    // The next guess is their geometric mean, so a first step down goes from 5 to sqrt(0.1 × 5),
    // about 0.71.
    for (int i = 0; i < 15; ++i) {
        if (SlopeAt(x, kneeK) < slope) {
            maxK = kneeK;
        } else {
            minK = kneeK;
        }
        kneeK = std::sqrt(minK * maxK);
    }
    kneeThresholdDb = thresholdDb + kneeDb;
    kneeThreshold = DbToLin(kneeThresholdDb);
    yKneeThresholdDb = LinToDb(KneeCurve(kneeThreshold, kneeK));
    k = kneeK;
    return k;
}

int64_t DynamicsCompressorNode::Process(int32_t) {
    const float rate = static_cast<float>(sampleRate);
    const float dry = 1.0f - effectBlend;
    const float kneeK = UpdateCurve(threshold, knee, ratio);
    const float makeup = static_cast<float>(
        std::pow(static_cast<double>(1.0f / Saturate(1.0f, kneeK)), static_cast<double>(0.6f)));
    const float master = makeup * DbToLin(postGain);
    const float wet = master * effectBlend;

    // Attack is at least 1 ms; at 48000 Hz that is 48 frames.
    const float attackFrames = std::max(0.001f, attack) * rate;
    const float releaseFrames = rate * release;
    const float satReleaseFrames = rate * 0.0025f;

    // Release time in frames as a fourth-order polynomial through the four zones.
    const float y1 = releaseFrames * releaseZone1;
    const float y2 = releaseFrames * releaseZone2;
    const float y3 = releaseFrames * releaseZone3;
    const float y4 = releaseFrames * releaseZone4;
    const float kA = y1 + 1.8432219e-16f * y2 - 1.9373394e-16f * y3 + 8.824516e-18f * y4;
    const float kB = -1.578832f * y1 + 2.3305838f * y2 - 0.9141194f * y3 + 0.16236775f * y4;
    const float kC = 0.5334143f * y1 - 1.2727368f * y2 + 0.9258856f * y3 - 0.1865631f * y4;
    const float kD = 0.087834634f * y1 - 0.1694163f * y2 + 0.08588058f * y3 - 0.004298914f * y4;
    const float kE = -0.042416882f * y1 + 0.11156938f * y2 - 0.097646765f * y3 + 0.028494263f * y4;

    float p = rate * preDelay;
    if (!(p > 0.0f)) p = 0.0f;  // a negative or NaN pre-delay must not index before the ring
    p = std::min(1023.0f, p);
    // A changed pre-delay clears the ring and puts write p frames ahead of read, so the output
    // lags by p frames; 0.006 s at 48000 Hz gives 288.
    if (p != lastPreDelayFrames) {
        lastPreDelayFrames = p;
        preDelayBus->Fill(0.0f);
        readIndex = 0;
        writeIndex = static_cast<int64_t>(p);
    }

    const int channelCount = std::min({summingBus->channels, outputBus->channels, preDelayBus->channels});
    std::array<const float*, AudioBus::kMaxChannels> in{};
    std::array<float*, AudioBus::kMaxChannels> out{};
    std::array<float*, AudioBus::kMaxChannels> ring{};
    for (int c = 0; c < channelCount; ++c) {
        in[c] = summingBus->Samples(c);
        out[c] = outputBus->Samples(c);
        ring[c] = preDelayBus->Samples(c);
    }

    const int64_t divisions = framesPerBlock / kDivisionFrames;
    int64_t f = 0;
    // The envelope rate is chosen once per division and held for every frame in it.
    for (int64_t division = 0; division < divisions; ++division) {
        if (!Finite(detectorAverage)) detectorAverage = 1.0f;
        // The detector average, at most 1, maps through 2·asin(v)/π to the gain target: 1 stays 1,
        // and 0.5 gives 1/3.
        const float target =
            static_cast<float>(2.0 * std::asin(static_cast<double>(detectorAverage)) / dsp::kPi);
        const bool releasing = target > compressorGain;
        float diffDb = LinToDb(compressorGain / target);

        float envRate;
        if (releasing) {
            maxAttackDiffDb = -1.0f;
            if (!Finite(diffDb)) diffDb = -1.0f;
            // diffDb is negative while releasing. Clamped to [-12, 0], it maps to x in [0, 4]. At
            // -12, x is 0 and frames is kA, which is y1 plus terms with factors below 1e-15.
            const float x = (std::clamp(diffDb, -12.0f, 0.0f) + 12.0f) * 0.25f;
            const float x2 = x * x;
            const float frames = kA + kB * x + kC * x2 + kD * x2 * x + kE * x2 * x2;
            // Spreads 5 dB over that many frames, giving a per-frame factor that multiplies the
            // gain upward when frames is positive.
            envRate = DbToLin(5.0f / frames);
        } else {
            if (!Finite(diffDb)) diffDb = 1.0f;
            // The largest attack difference since the last release sets the speed; a larger
            // difference gives a smaller base and so a faster rate.
            if (maxAttackDiffDb == -1.0f || maxAttackDiffDb < diffDb) maxAttackDiffDb = diffDb;
            envRate = 1.0f - static_cast<float>(
                                 std::pow(static_cast<double>(0.25f / std::max(0.5f, maxAttackDiffDb)),
                                          static_cast<double>(1.0f / attackFrames)));
        }

        for (int64_t j = 0; j < kDivisionFrames; ++j, ++f) {
            float peak = 0.0f;
            for (int c = 0; c < channelCount; ++c) {
                const float s = in[c][f];
                ring[c][writeIndex] = s;
                peak = std::max(std::fabs(s), peak);
            }
            const float attenuation =
                static_cast<double>(peak) <= 0.0001 ? 1.0f : Saturate(peak, kneeK) / peak;
            const float attDb = LinToDb(attenuation);
            // When less attenuation is needed than the average holds, the average rises at a rate
            // set by 2.5 ms of frames; otherwise it jumps straight to the new attenuation.
            const float rateNow = attenuation > detectorAverage
                                      ? DbToLin(std::max(2.0f, -attDb) / satReleaseFrames) - 1.0f
                                      : 1.0f;
            detectorAverage = std::min(1.0f, detectorAverage + (attenuation - detectorAverage) * rateNow);
            if (!Finite(detectorAverage)) detectorAverage = 1.0f;

            // Attack approaches the target exponentially; release multiplies the gain up, capped
            // at 1.
            if (envRate < 1.0f) {
                compressorGain += (target - compressorGain) * envRate;
            } else {
                compressorGain = std::min(1.0f, compressorGain * envRate);
            }

            // Warps the gain by sin(g·π/2): 1 stays 1 and 0.5 becomes about 0.707.
            const float warped = static_cast<float>(std::sin(
                static_cast<double>(static_cast<float>(static_cast<double>(compressorGain) * 1.5707963))));
            const float gain = warped * wet + dry;
            // This frame's input was written at writeIndex before this read, so with no pre-delay
            // the output is the current input.
            for (int c = 0; c < channelCount; ++c) out[c][f] = ring[c][readIndex] * gain;

            readIndex = (readIndex + 1) % kRingFrames;
            writeIndex = (writeIndex + 1) % kRingFrames;
        }

        // Values too small for normal floats are flushed to zero between divisions.
        if (std::fabs(detectorAverage) < kSmallestNormal) detectorAverage = 0.0f;
        if (std::fabs(compressorGain) < kSmallestNormal) compressorGain = 0.0f;
    }
    return framesPerBlock;
}

}  // namespace kelvane::node
