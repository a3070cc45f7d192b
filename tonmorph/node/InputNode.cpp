/*
 * Gives nodes without inputs their shared behaviour. Start and Arm set `armed`, and Stop clears
 * it. Pull zeroes the output, marks it silent and hands the block to Process. Once after `ended`
 * is set, Pull instead returns a zeroed block marked as signal.
 */
#include "tonmorph/node/InputNode.h"

namespace kelvane::node {

InputNode::InputNode(AudioContext* ctx) : AudioNode(ctx, kSource, false, true) {}

int32_t InputNode::Initialize(int32_t rate, int64_t frames) {
    sampleRate = rate;
    framesPerBlock = frames;
    if (!Disposed()) {
        outputBus->Resize(channels, frames);
        outputBus->SetFrames(frames);
    }
    ended = false;
    return 0;
}

void InputNode::Stop() {
    armed = false;
}

void InputNode::Start() {
    armed = true;
    ended = false;
}

void InputNode::Arm() {
    armed = true;
}

int64_t InputNode::Pull(int32_t flags) {
    if (!armed || Disposed()) return 0;
    outputBus->Fill(0.0f);
    outputBus->silent = true;
    if (ended && !endReported) {
        outputBus->silent = false;
        endReported = true;
        return framesPerBlock;
    }
    return Process(flags);
}

}  // namespace kelvane::node
