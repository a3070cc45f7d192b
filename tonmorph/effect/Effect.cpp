/*
 * Implements the base effect's shared behaviour. Construction picks the settings row and starts
 * with just the output-gain setter. Dispose tears everything down, and SetParams pairs clamped
 * values with their setters.
 */
#include "tonmorph/effect/Effect.h"

#include <algorithm>

namespace effect {

Effect::Effect(kelvane::node::AudioContext* ctx, int32_t number)
    : SubGraph(ctx), type(number), output(std::make_unique<kelvane::node::GainNode>(ctx, 1.0f)) {
    const EffectRow* row = FindRow(number);
    settings_ = row != nullptr ? row->settings : std::span<const SettingRow>(rows::kOnlyOutputGain);
    setters_.assign({OutputGain()});
}

Effect::~Effect() {
    // The subclass's parts went with its members; only `output` is the base's own.
    kelvane::composite::DisposeAndFree(output);
}

void Effect::Dispose() {
    // Clearing the setters first makes any later SetParams a no-op, since n then becomes 0.
    setters_.clear();
    entry_ = nullptr;
    ReleaseParts();
    kelvane::composite::DisposeAndFree(output);
}

void Effect::SetParams(const float* values, int32_t count) {
    if (values == nullptr || count <= 0) return;
    // n is the smallest of the three lengths: five values sent to an effect with a one-setting row
    // apply only the output gain.
    const size_t n = std::min({static_cast<size_t>(count), settings_.size(), setters_.size()});
    for (size_t k = 0; k < n; ++k) setters_[k](Clamp(values[k], settings_[k].low, settings_[k].high));
}

float Effect::TempoFactor() {
    return 1.0f;
}

float Effect::LatencySeconds() {
    return 0.0f;
}

kelvane::node::AudioNode* Effect::Input() {
    return entry_ != nullptr ? entry_ : output.get();
}

kelvane::node::AudioNode* Effect::Output() {
    return output.get();
}

void Effect::StartSources() {
    StartParts();
}

void Effect::ArmSources() {
    ArmParts();
}

Effect::Setter Effect::OutputGain() {
    return [this](float v) {
        // The check keeps a setter called after Dispose from touching the freed output.
        if (output) SetValue(output->gain, v);
    };
}

}  // namespace effect
