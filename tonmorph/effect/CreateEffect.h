#pragma once

#include <cstdint>

#include "tonmorph/effect/Catalogue.h"
#include "tonmorph/effect/Effect.h"

namespace effect {

// The effect whose catalogue number is `type` (1..23), built in `context`; null for
// any other number. The caller owns it and calls Dispose() before destroying it.
Effect* CreateEffect(int32_t type, kelvane::node::AudioContext* context);

// The class name of effect `type` ("Alien", "Robot1", ...), or null outside 1..23.
const char* EffectName(int32_t type);

}  // namespace effect
