#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "tonmorph/composite/SubGraph.h"
#include "tonmorph/effect/Catalogue.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/GainNode.h"

namespace effect {

// Clamps to [lo, hi] the way every effect setting is clamped: a NaN passes unchanged.
inline float Clamp(float v, float lo, float hi) {
    if (lo > v) return lo;
    return v > hi ? hi : v;
}

// Base of the voice effects: a sub-graph entered at Input() and left at `output`.
// A subclass makes its parts with Own, names its entry, adds its sources and lists one setter per
// setting of its catalogue row; disposal, arming, starting and SetParams are the base's.
// The owner calls Dispose() before destroying an effect.
class Effect : public kelvane::composite::SubGraph {
  public:
    int32_t type = 0;
    std::unique_ptr<kelvane::node::GainNode> output;

    // Effect `number` of the catalogue (its row gives the settings' ranges); a number outside the
    // catalogue has the output gain as its one setting.
    explicit Effect(kelvane::node::AudioContext* ctx, int32_t number = 0);
    virtual ~Effect();

    // Slots 0..7.
    // Disposes and frees every part, then `output`; afterwards Input and Output are null and
    // settings are ignored. Calling it again does nothing.
    virtual void Dispose();
    // Value k (read only when count > k) is clamped to setting k's range and handed to its setter.
    virtual void SetParams(const float* values, int32_t count);
    // Output duration divided by input duration.
    virtual float TempoFactor();
    virtual float LatencySeconds();
    // The entry part, or `output` for an effect without one.
    virtual kelvane::node::AudioNode* Input();
    virtual kelvane::node::AudioNode* Output();
    virtual void StartSources();
    virtual void ArmSources();

  protected:
    using Setter = std::function<void(float)>;

    template <typename Part>
    void Entry(const Part& part) {
        entry_ = kelvane::composite::EntryOf(part);
    }
    // One setter per setting of the row, in the row's order.
    void Settings(std::initializer_list<Setter> setters) { setters_.assign(setters); }
    // The output gain, the last setting of every row.
    Setter OutputGain();

  private:
    std::span<const SettingRow> settings_;
    std::vector<Setter> setters_;
    kelvane::node::AudioNode* entry_ = nullptr;
};

using kelvane::node::SetValue;

}  // namespace effect
