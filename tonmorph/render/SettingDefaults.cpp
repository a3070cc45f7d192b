/*
 * Reads a setting's starting value from the effect catalogue and screens host-passed settings,
 * swapping non-finite or float-overflowing values for a default.
 */
#include "tonmorph/render/SettingDefaults.h"

#include <cmath>
#include <limits>

#include "tonmorph/effect/Catalogue.h"

namespace kelvane::render {

float EffectSettingDefault(int32_t effectType, int32_t index) {
    const effect::EffectRow* row = effect::FindRow(effectType);
    if (row == nullptr || index < 0 || static_cast<size_t>(index) >= row->settings.size()) return 1.0f;
    return row->settings[static_cast<size_t>(index)].byDefault;
}

float UsableSetting(double value, float byDefault) {
    // The magnitude check keeps the cast in range: 1e39 exceeds the float maximum (about 3.4e38),
    // so it yields byDefault rather than an infinity.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return byDefault;
    return static_cast<float>(value);
}

}  // namespace kelvane::render
