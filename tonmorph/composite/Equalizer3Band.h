#pragma once

#include <memory>

#include "tonmorph/composite/Composite.h"
#include "tonmorph/node/BiquadNode.h"

namespace kelvane::composite {

// Three fixed filters in series: a high shelf cut, a mid dip and a slight low boost.
class Equalizer3Band : public Composite {
  public:
    std::unique_ptr<node::BiquadNode> highShelf;
    std::unique_ptr<node::BiquadNode> lowShelf;
    std::unique_ptr<node::BiquadNode> peak;

    explicit Equalizer3Band(node::AudioContext* ctx);
};

}  // namespace kelvane::composite
