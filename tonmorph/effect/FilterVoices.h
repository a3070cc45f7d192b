#pragma once

// Effects built of band-limiting filters, a compressor and, for some, distortion; no sources.

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// 4: distorted and band-limited to a radio link's 500-2000 Hz.
class Astronaut : public Effect {
  public:
    std::unique_ptr<node::BiquadNode> lp1;
    std::unique_ptr<node::BiquadNode> lp2;
    std::unique_ptr<node::BiquadNode> lp3;
    std::unique_ptr<node::BiquadNode> hp1;
    std::unique_ptr<node::BiquadNode> hp2;
    std::unique_ptr<node::DynamicsCompressorNode> comp;
    std::unique_ptr<node::DistortionNode> dist;

    explicit Astronaut(node::AudioContext* ctx);
    ~Astronaut() override;
    void Dispose() override;
    node::AudioNode* Input() override;
};

// 18: the 500-2000 Hz band, compressed.
class Telephone : public Effect {
  public:
    std::unique_ptr<node::BiquadNode> lp1;
    std::unique_ptr<node::BiquadNode> lp2;
    std::unique_ptr<node::BiquadNode> hp1;
    std::unique_ptr<node::BiquadNode> hp2;
    std::unique_ptr<node::DynamicsCompressorNode> comp;

    explicit Telephone(node::AudioContext* ctx);
    ~Telephone() override;
    void Dispose() override;
    node::AudioNode* Input() override;
};

// 20: the 500-2000 Hz band, then distorted and compressed.
class Megaphone : public Effect {
  public:
    std::unique_ptr<node::DynamicsCompressorNode> comp;
    std::unique_ptr<node::DistortionNode> dist;
    std::unique_ptr<node::BiquadNode> lp1;
    std::unique_ptr<node::BiquadNode> lp2;
    std::unique_ptr<node::BiquadNode> hp1;
    std::unique_ptr<node::BiquadNode> hp2;

    explicit Megaphone(node::AudioContext* ctx);
    ~Megaphone() override;
    void Dispose() override;
    node::AudioNode* Input() override;
};

}  // namespace effect
