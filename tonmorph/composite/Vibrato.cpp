#include "tonmorph/composite/Vibrato.h"

namespace kelvane::composite {

Vibrato::Vibrato(node::AudioContext* ctx) : Composite(ctx) {
    delay = std::make_unique<node::DelayNode>(ctx, 0.0f, 1.0f);
    lfo = std::make_unique<node::OscillatorNode>(ctx);
    depth = std::make_unique<node::GainNode>(ctx, 1.0f);
    Link(lfo.get(), depth.get());
    Link(depth.get(), delay->delayTime.get());
    Link(input.get(), delay.get());
    Link(delay.get(), wet.get());
    SetValue(delay->delayTime, 3.5f);
    SetValue(depth->gain, 0.03f);
    lfo->SetFrequency(0.002f);
}

Vibrato::~Vibrato() {
    Vibrato::Dispose();
}

void Vibrato::ArmSources() {
    if (lfo) lfo->Arm();
}

void Vibrato::StartSources() {
    if (lfo) lfo->Start();
}

void Vibrato::Dispose() {
    DisposeNode(lfo);
    DisposeNode(delay);
    DisposeNode(depth);
    Composite::Dispose();
}

}  // namespace kelvane::composite
