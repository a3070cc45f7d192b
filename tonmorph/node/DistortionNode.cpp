/*
 * Builds a soft-clipping curve with one entry per hertz of the sample rate on each Initialize, and
 * leaves the shaping itself to the base wave shaper.
 */
#include "tonmorph/node/DistortionNode.h"

#include <cmath>

#include "tonmorph/dsp/Constants.h"

namespace kelvane::node {

namespace {
constexpr float kRadiansPerDegree = 0.017453292f;
using dsp::kPi;
}  // namespace

DistortionNode::DistortionNode(AudioContext* ctx) : WaveShaperNode(ctx) {}

int32_t DistortionNode::Initialize(int32_t rate, int64_t frames) {
    WaveShaperNode::Initialize(rate, frames);
    return BuildCurve(rate) ? 0 : -1;
}

bool DistortionNode::BuildCurve(int32_t entries) {
    // Zeroed first, so a failed allocation leaves no curve in use.
    curveLength = 0;
    if (entries <= 0) return true;  // no rate yet: nothing to shape with
    if (!curve.Reserve(entries)) return false;
    curve.Resize(entries);
    const float a = amount > 0.0f ? amount * 100.0f : 0.0f;
    const float n = static_cast<float>(entries);
    for (int32_t i = 0; i < entries; ++i) {
        // x runs from -1 up to just under 1; with 4 entries it takes -1, -0.5, 0 and 0.5, and the
        // curve is odd in x.
        const float x = static_cast<float>(2 * static_cast<int64_t>(i)) / n - 1.0f;
        const float numerator = (a + 3.0f) * x * 20.0f * kRadiansPerDegree;
        const double denominator = static_cast<double>(std::fabs(x)) * static_cast<double>(a) + kPi;
        curve.data[i] = static_cast<float>(static_cast<double>(numerator) / denominator);
    }
    curveLength = entries;
    return true;
}

}  // namespace kelvane::node
