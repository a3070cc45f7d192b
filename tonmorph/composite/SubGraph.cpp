/*
 * Walks the registries a subclass fills: sources are armed or started in the order they were
 * added, parts are released newest first, and links go through the context.
 */
#include "tonmorph/composite/SubGraph.h"

namespace kelvane::composite {

void SubGraph::ArmParts() const {
    for (const SourcePart& s : sources_) s.drive(s.slot, s.armDelayMs, true);
}

void SubGraph::StartParts() const {
    for (const SourcePart& s : sources_) s.drive(s.slot, s.armDelayMs, false);
}

void SubGraph::ReleaseParts() {
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) part->release(part->slot);
}

void SubGraph::Link(node::AudioNode* from, node::AudioNode* to) {
    // A null context or endpoint, such as a parameter a node lacks, makes no link.
    if (context != nullptr && from != nullptr && to != nullptr) context->Connect(from, to);
}

}  // namespace kelvane::composite
