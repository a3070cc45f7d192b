#include "tonmorph/composite/Composite.h"

#include <cmath>

namespace kelvane::composite {

namespace {
constexpr double kPi = 3.1415926;
constexpr double kMix = 1.0;  // fully wet

// The mix law: the argument in double narrowed to float, the cosine in double.
float MixGain(double amount) {
    return static_cast<float>(std::cos(static_cast<float>(amount * 0.5 * kPi)));
}
}  // namespace

Composite::Composite(node::AudioContext* ctx)
    : context(ctx),
      input(std::make_unique<node::GainNode>(ctx, 1.0f)),
      dry(std::make_unique<node::GainNode>(ctx, 1.0f)),
      wet(std::make_unique<node::GainNode>(ctx, 1.0f)),
      output(std::make_unique<node::GainNode>(ctx, 1.0f)) {
    Link(dry.get(), output.get());
    Link(wet.get(), output.get());
    SetValue(dry->gain, MixGain(kMix));        // about -4.4e-8: practically silent
    SetValue(wet->gain, MixGain(1.0 - kMix));  // 1
}

Composite::~Composite() {
    Composite::Dispose();
}

void Composite::Dispose() {
    DisposeNode(input);
    DisposeNode(dry);
    DisposeNode(wet);
    DisposeNode(output);
}

void Composite::ArmSources() {}

void Composite::StartSources() {}

void Composite::Unused() {}

void Composite::Link(node::AudioNode* from, node::AudioNode* to) {
    if (context != nullptr && from != nullptr && to != nullptr) context->Connect(from, to, 6, 6);
}

float Composite::ContextRate() const {
    const int32_t rate = context != nullptr ? context->SampleRate() : 0;
    return rate > 0 ? static_cast<float>(rate) : 44100.0f;
}

}  // namespace kelvane::composite
