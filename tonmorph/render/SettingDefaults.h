#pragma once

#include <cstdint>

namespace kelvane::render {

// The value setting `index` of effect `effectType` starts with (its catalogue row, as
// `tonmorph effects` lists it). A render turns a NaN or infinite setting into this value, so that
// one bad number neither silences a render nor fills it with full-scale noise. 1 (an output gain)
// for a setting the table does not know.
float EffectSettingDefault(int32_t effectType, int32_t index);

// A setting the host passed, made usable: NaN, an infinity or a value beyond what a float holds
// becomes `byDefault`; anything else passes unchanged (the effects clamp it to their ranges).
float UsableSetting(double value, float byDefault);

}  // namespace kelvane::render
