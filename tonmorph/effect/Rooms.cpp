#include "tonmorph/effect/Rooms.h"

namespace effect {

ConvolutionRoom::ConvolutionRoom(node::AudioContext* ctx, int32_t number, int32_t impulseResource)
    : Effect(ctx) {
    type = number;
    impulse = LoadImpulse(impulseResource);
    reverb = MakeReverb(ctx, impulse.get());
    Link(reverb.get(), output.get());
}

ConvolutionRoom::~ConvolutionRoom() {
    ConvolutionRoom::Dispose();
}

void ConvolutionRoom::Dispose() {
    Release(reverb);
    impulse.reset();
    Effect::Dispose();
}

node::AudioNode* ConvolutionRoom::Input() {
    return reverb.get();
}

}  // namespace effect
