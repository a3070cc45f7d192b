#pragma once

#include <memory>

#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/GainNode.h"

namespace kelvane::composite {

// A reusable sub-graph inside one context, entered at `input` and left at `output`.
// Subclasses feed their result into `wet`; `dry` is mixed in too but nothing feeds it.
class Composite {
  public:
    node::AudioContext* context;
    std::unique_ptr<node::GainNode> input;
    std::unique_ptr<node::GainNode> dry;
    std::unique_ptr<node::GainNode> wet;
    std::unique_ptr<node::GainNode> output;

    explicit Composite(node::AudioContext* ctx);
    virtual ~Composite();
    Composite(const Composite&) = delete;
    Composite& operator=(const Composite&) = delete;

    // Slots 0..3.
    virtual void Dispose();
    virtual void ArmSources();
    virtual void StartSources();
    virtual void Unused();

  protected:
    // Connects two nodes of this composite (through the context, which orders them).
    void Link(node::AudioNode* from, node::AudioNode* to);
    // The context's rate, or 44100 when it has no destination yet.
    float ContextRate() const;
};

using node::SetValue;

// Disposes an owned node (unregistering it from its context) and frees it.
template <typename Node>
void DisposeNode(std::unique_ptr<Node>& node) {
    if (!node) return;
    node->Dispose();
    node.reset();
}

}  // namespace kelvane::composite
