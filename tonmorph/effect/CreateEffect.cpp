#include "tonmorph/effect/CreateEffect.h"

#include <array>

#include "tonmorph/effect/AgedVoice.h"
#include "tonmorph/effect/Alien.h"
#include "tonmorph/effect/Astronaut.h"
#include "tonmorph/effect/Balrog.h"
#include "tonmorph/effect/Child.h"
#include "tonmorph/effect/Female.h"
#include "tonmorph/effect/LowpassPitchVoice.h"
#include "tonmorph/effect/Megaphone.h"
#include "tonmorph/effect/OldRadio.h"
#include "tonmorph/effect/Robot1.h"
#include "tonmorph/effect/Robot2.h"
#include "tonmorph/effect/Robot3.h"
#include "tonmorph/effect/Robot4.h"
#include "tonmorph/effect/Rooms.h"
#include "tonmorph/effect/Telephone.h"
#include "tonmorph/effect/Transformer.h"
#include "tonmorph/effect/UnderWater.h"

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

using Builder = Effect* (*)(kelvane::node::AudioContext*);

// The constructors by number, in the catalogue's order.
constexpr std::array<Builder, kCatalogue.size()> kBuilders = {
    Build<Alien>, Build<Robot1>,    Build<Robot2>,     Build<Astronaut>, Build<Uncle>,       Build<Female>,
    Build<Child>, Build<Male>,      Build<OldMale>,    Build<OldFemale>, Build<Transformer>, Build<Balrog>,
    Build<Cave>,  Build<BroadRoom>, Build<UnderWater>, Build<Hall>,      Build<Muffler>,     Build<Telephone>,
    Build<Radio>, Build<Megaphone>, Build<OldRadio>,   Build<Robot3>,    Build<Robot4>,
};
}  // namespace

Effect* CreateEffect(int32_t type, kelvane::node::AudioContext* context) {
    if (FindRow(type) == nullptr) return nullptr;
    return kBuilders[static_cast<size_t>(type - kFirstEffect)](context);
}

const char* EffectName(int32_t type) {
    const EffectRow* row = FindRow(type);
    return row != nullptr ? row->name : nullptr;
}

}  // namespace effect
