#include "tonmorph/effect/Robot4.h"

namespace effect {

Robot4::Robot4(kelvane::node::AudioContext* ctx) : Effect(ctx) {
    type = 23;
    node = std::make_unique<Robot4Node>(ctx);
    Link(node.get(), output.get());
}

Robot4::~Robot4() {
    Robot4::Dispose();
}

void Robot4::Dispose() {
    if (node) {
        node->Dispose();
        node.reset();
    }
    Effect::Dispose();
}

kelvane::node::AudioNode* Robot4::Input() {
    return node.get();
}

}  // namespace effect
