#pragma once

// Effects that are one convolution with an embedded impulse response.

#include <memory>

#include "tonmorph/effect/EffectKit.h"

namespace effect {

// The voice convolved with the impulse response of a room or device.
class ConvolutionRoom : public Effect {
  public:
    std::unique_ptr<kelvane::AudioBus> impulse;  // made before `reverb`, which reads it, so released after it
    std::unique_ptr<node::ConvolutionNode> reverb;

  protected:
    ConvolutionRoom(node::AudioContext* ctx, int32_t number, int32_t impulseResource);
};

// 13
class Cave : public ConvolutionRoom {
  public:
    explicit Cave(node::AudioContext* ctx) : ConvolutionRoom(ctx, 13, 104) {}
};

// 14
class BroadRoom : public ConvolutionRoom {
  public:
    explicit BroadRoom(node::AudioContext* ctx) : ConvolutionRoom(ctx, 14, 105) {}
};

// 16
class Hall : public ConvolutionRoom {
  public:
    explicit Hall(node::AudioContext* ctx) : ConvolutionRoom(ctx, 16, 102) {}
};

// 17
class Muffler : public ConvolutionRoom {
  public:
    explicit Muffler(node::AudioContext* ctx) : ConvolutionRoom(ctx, 17, 106) {}
};

// 19
class Radio : public ConvolutionRoom {
  public:
    explicit Radio(node::AudioContext* ctx) : ConvolutionRoom(ctx, 19, 108) {}
};

}  // namespace effect
