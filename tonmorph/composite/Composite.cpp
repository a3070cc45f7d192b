#include "tonmorph/composite/Composite.h"

#include <cmath>

#include "tonmorph/dsp/Constants.h"

namespace kelvane::composite {

namespace {
constexpr double kMix = 1.0;  // fully wet

// The mix law: the argument in double narrowed to float, the cosine in double.
float MixGain(double amount) {
    return static_cast<float>(std::cos(static_cast<float>(amount * 0.5 * dsp::kPi)));
}
}  // namespace

Composite::Composite(node::AudioContext* ctx)
    : SubGraph(ctx),
      input(std::make_unique<node::GainNode>(ctx, 1.0f)),
      dry(std::make_unique<node::GainNode>(ctx, 1.0f)),
      wet(std::make_unique<node::GainNode>(ctx, 1.0f)),
      output(std::make_unique<node::GainNode>(ctx, 1.0f)) {
    Chain(dry, output);
    Chain(wet, output);
    SetValue(dry->gain, MixGain(kMix));        // about -4.4e-8: practically silent
    SetValue(wet->gain, MixGain(1.0 - kMix));  // 1
}

Composite::~Composite() {
    // The subclass's parts went with its members; the four gains are the base's own.
    ReleaseGains();
}

void Composite::Dispose() {
    ReleaseParts();
    ReleaseGains();
}

void Composite::ArmSources() {
    ArmParts();
}

void Composite::StartSources() {
    StartParts();
}

void Composite::Unused() {}

float Composite::ContextRate() const {
    const int32_t rate = context != nullptr ? context->SampleRate() : 0;
    return rate > 0 ? static_cast<float>(rate) : 44100.0f;
}

void Composite::ReleaseGains() {
    DisposeAndFree(input);
    DisposeAndFree(dry);
    DisposeAndFree(wet);
    DisposeAndFree(output);
}

}  // namespace kelvane::composite
