/*
 * Places one Robot4Node between the effect's entry and its output.
 */
#include "tonmorph/effect/Robot4.h"

namespace effect {

Robot4::Robot4(kelvane::node::AudioContext* ctx) : Effect(ctx, 23) {
    Own(node, std::make_unique<Robot4Node>(ctx));
    Chain(node, output);
    Entry(node);
}

}  // namespace effect
