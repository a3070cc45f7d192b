#pragma once

#include <memory>

#include "tonmorph/composite/Composite.h"
#include "tonmorph/node/DelayNode.h"
#include "tonmorph/node/OscillatorNode.h"

namespace kelvane::composite {

// A delay whose time an oscillator modulates. With its settings the delay is held at
// its one-second maximum, so the input comes out exactly one second later.
class Vibrato : public Composite {
  public:
    std::unique_ptr<node::OscillatorNode> lfo;
    std::unique_ptr<node::DelayNode> delay;
    std::unique_ptr<node::GainNode> depth;

    explicit Vibrato(node::AudioContext* ctx);
};

}  // namespace kelvane::composite
