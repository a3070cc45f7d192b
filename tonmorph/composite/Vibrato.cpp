/*
 * Wires an oscillator, scaled by depth, into the delay's time parameter, and the input through the
 * delay to wet.
 */
#include "tonmorph/composite/Vibrato.h"

namespace kelvane::composite {

Vibrato::Vibrato(node::AudioContext* ctx) : Composite(ctx) {
    Own(delay, std::make_unique<node::DelayNode>(ctx, 0.0f, 1.0f));
    Own(lfo, std::make_unique<node::OscillatorNode>(ctx));
    Own(depth, std::make_unique<node::GainNode>(ctx, 1.0f));
    Chain(lfo, depth, delay->delayTime);
    Chain(input, delay, wet);
    // A delay time of 3.5 s lies above the one-second limit given at construction.
    SetValue(delay->delayTime, 3.5f);
    SetValue(depth->gain, 0.03f);
    lfo->SetFrequency(0.002f);
    Source(lfo);
}

}  // namespace kelvane::composite
