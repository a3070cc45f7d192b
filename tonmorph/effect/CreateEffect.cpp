#include "tonmorph/effect/CreateEffect.h"

namespace effect {

// The catalogue is filled in effect by effect; until then no number has an effect.
Effect* CreateEffect(int32_t, kelvane::node::AudioContext*) { return nullptr; }

const char* EffectName(int32_t) { return nullptr; }

}  // namespace effect
