#include "tonmorph/effect/CreateEffect.h"

#include <array>

#include "tonmorph/effect/Balrog.h"
#include "tonmorph/effect/DelayVoices.h"
#include "tonmorph/effect/FilterVoices.h"
#include "tonmorph/effect/OldRadio.h"
#include "tonmorph/effect/PitchVoices.h"
#include "tonmorph/effect/Robot4.h"
#include "tonmorph/effect/Rooms.h"
#include "tonmorph/effect/UnderWater.h"
#include "tonmorph/effect/VocoderVoices.h"

namespace effect {

namespace {
// Nothing may be thrown out of the library: an effect that cannot be built is no effect,
// and the renderer then connects its source straight through. Whatever the constructor
// had built is released by the members' destructors on the way out.
template <typename E>
Effect* Build(kelvane::node::AudioContext* context) {
    try {
        return new E(context);
    } catch (...) {
        return nullptr;
    }
}

constexpr std::array<const char*, kLastEffect> kNames = {
    "Alien",   "Robot1",    "Robot2",      "Astronaut", "Uncle",    "Female",    "Child",      "Male",
    "OldMale", "OldFemale", "Transformer", "Balrog",    "Cave",     "BroadRoom", "UnderWater", "Hall",
    "Muffler", "Telephone", "Radio",       "Megaphone", "OldRadio", "Robot3",    "Robot4",
};
}  // namespace

Effect* CreateEffect(int32_t type, kelvane::node::AudioContext* context) {
    switch (type) {
        case 1:
            return Build<Alien>(context);
        case 2:
            return Build<Robot1>(context);
        case 3:
            return Build<Robot2>(context);
        case 4:
            return Build<Astronaut>(context);
        case 5:
            return Build<Uncle>(context);
        case 6:
            return Build<Female>(context);
        case 7:
            return Build<Child>(context);
        case 8:
            return Build<Male>(context);
        case 9:
            return Build<OldMale>(context);
        case 10:
            return Build<OldFemale>(context);
        case 11:
            return Build<Transformer>(context);
        case 12:
            return Build<Balrog>(context);
        case 13:
            return Build<Cave>(context);
        case 14:
            return Build<BroadRoom>(context);
        case 15:
            return Build<UnderWater>(context);
        case 16:
            return Build<Hall>(context);
        case 17:
            return Build<Muffler>(context);
        case 18:
            return Build<Telephone>(context);
        case 19:
            return Build<Radio>(context);
        case 20:
            return Build<Megaphone>(context);
        case 21:
            return Build<OldRadio>(context);
        case 22:
            return Build<Robot3>(context);
        case 23:
            return Build<Robot4>(context);
        default:
            return nullptr;
    }
}

const char* EffectName(int32_t type) {
    if (type < kFirstEffect || type > kLastEffect) return nullptr;
    return kNames[static_cast<size_t>(type - kFirstEffect)];
}

}  // namespace effect
