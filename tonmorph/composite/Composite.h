#pragma once

#include <memory>

#include "tonmorph/composite/SubGraph.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/GainNode.h"

namespace kelvane::composite {

// A reusable sub-graph inside one context, entered at `input` and left at `output`.
// Subclasses feed their result into `wet`; `dry` is mixed in too but nothing feeds it.
// A subclass makes its parts with Own and adds its sources with Source; the base disposes,
// arms and starts them.
class Composite : public SubGraph {
  public:
    std::unique_ptr<node::GainNode> input;
    std::unique_ptr<node::GainNode> dry;
    std::unique_ptr<node::GainNode> wet;
    std::unique_ptr<node::GainNode> output;

    explicit Composite(node::AudioContext* ctx);
    virtual ~Composite();

    // Slots 0..3.
    // The subclass's parts, then the four gains; calling it again does nothing.
    virtual void Dispose();
    virtual void ArmSources();
    virtual void StartSources();
    virtual void Unused();

  protected:
    // The context's rate, or 44100 when it has no destination yet.
    float ContextRate() const;

  private:
    void ReleaseGains();
};

using node::SetValue;

}  // namespace kelvane::composite
