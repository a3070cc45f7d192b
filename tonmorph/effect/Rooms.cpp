/*
 * Loads the impulse resource, builds the convolution over it, and makes that convolution both the
 * entry and the only stage before the output.
 */
#include "tonmorph/effect/Rooms.h"

namespace effect {

ConvolutionRoom::ConvolutionRoom(node::AudioContext* ctx, int32_t number, int32_t impulseResource)
    : Effect(ctx, number) {
    Own(impulse, LoadImpulse(impulseResource));
    Own(reverb, MakeReverb(ctx, impulse.get()));
    Chain(reverb, output);
    Entry(reverb);
}

}  // namespace effect
