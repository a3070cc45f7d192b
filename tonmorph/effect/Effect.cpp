#include "tonmorph/effect/Effect.h"

namespace effect {

Effect::Effect(kelvane::node::AudioContext* ctx)
    : context(ctx), output(std::make_unique<kelvane::node::GainNode>(ctx, 1.0f)) {}

Effect::~Effect() {
    Effect::Dispose();
}

void Effect::Dispose() {
    if (!output) return;
    output->Dispose();
    output.reset();
}

void Effect::SetParams(const float* values, int32_t count) {
    if (values != nullptr && count > 0 && output) SetValue(output->gain, Clamp(values[0], 0.0f, 4.0f));
}

float Effect::TempoFactor() {
    return 1.0f;
}

float Effect::LatencySeconds() {
    return 0.0f;
}

kelvane::node::AudioNode* Effect::Input() {
    return output.get();
}

kelvane::node::AudioNode* Effect::Output() {
    return output.get();
}

void Effect::StartSources() {}

void Effect::ArmSources() {}

void Effect::Link(kelvane::node::AudioNode* from, kelvane::node::AudioNode* to) {
    if (context != nullptr && from != nullptr && to != nullptr) context->Connect(from, to, 6, 6);
}

}  // namespace effect
