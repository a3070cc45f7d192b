#pragma once

#include <memory>

#include "tonmorph/node/AudioBus.h"
#include "tonmorph/node/AudioNode.h"

namespace kelvane::node {

// Look-ahead compressor: a soft-knee static curve, a fast peak detector, a
// sine-warped gain envelope with program-dependent release, processed in divisions
// of 32 frames. All channels share one gain taken from the loudest channel, and the
// output lags the input by the pre-delay (264 frames with the defaults at 44100 Hz).
// The settings are plain fields that may be written between blocks.
//
// The pre-delay ring is always 1024 frames long; its bus holds at least that many
// even when blocks are shorter. A negative or NaN pre-delay counts as 0. Frames of a
// block beyond its last whole division keep the copy of the input.
class DynamicsCompressorNode : public AudioNode {
  public:
    static constexpr int64_t kRingFrames = 1024;
    static constexpr int64_t kDivisionFrames = 32;

    float k = -1.0f;
    float ratioCached = -1.0f;
    float linearThreshold = -1.0f;
    float kneeCached = -1.0f;
    float thresholdCached = -1.0f;
    float slope = -1.0f;
    float kneeThresholdDb = -1.0f;
    float kneeThreshold = -1.0f;
    float yKneeThresholdDb = -1.0f;
    float lastPreDelayFrames = 256.0f;
    int64_t readIndex = 0;
    int64_t writeIndex = 256;
    float detectorAverage = 0.0f;
    float compressorGain = 1.0f;
    float maxAttackDiffDb = -1.0f;
    std::unique_ptr<AudioBus> preDelayBus;
    float attack = 0.003f;
    float knee = 30.0f;
    float ratio = 12.0f;
    float release = 0.25f;
    float threshold = -24.0f;
    float preDelay = 0.006f;
    float releaseZone1 = 0.09f;
    float releaseZone2 = 0.16f;
    float releaseZone3 = 0.42f;
    float releaseZone4 = 0.98f;
    float postGain = 0.0f;
    float effectBlend = 1.0f;

    explicit DynamicsCompressorNode(AudioContext* ctx);

    int32_t Initialize(int32_t rate, int64_t frames) override;
    int64_t Process(int32_t flags) override;

  private:
    void ResetState();
    float UpdateCurve(float thresholdDb, float kneeDb, float ratioValue);
    float KneeCurve(float x, float kneeK) const;
    float Saturate(float x, float kneeK) const;
    float SlopeAt(float x, float kneeK) const;
};

}  // namespace kelvane::node
