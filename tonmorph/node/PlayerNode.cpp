/*
 * Connects the graph to a realtime player. Initialize opens the device once and starts it, and
 * Process interleaves each non-silent summed block to 16-bit PCM and writes it. Stop, Reset and
 * FramesDelivered pass through to the player.
 */
#include "tonmorph/node/PlayerNode.h"

#include <new>

#include "tonmorph/io/PulsePlayer.h"

namespace kelvane::node {

PlayerNode::PlayerNode(AudioContext* ctx)
    : DestinationNode(ctx, 0), player(new (std::nothrow) io::PulsePlayer) {
    sampleRate = 0;
}

PlayerNode::~PlayerNode() {
    if (player) player->Close();
}

int32_t PlayerNode::Initialize(int32_t rate, int64_t frames) {
    AudioNode::Initialize(rate, frames);
    if (!player) return -io::kMmSysErrNoMem;
    if (!deviceOpened) {
        // A device code of 5 is returned as −5, so the context fails Prepare; a result of 0 marks
        // the device open, and it is not opened again.
        const int32_t e = player->Open(rate, 16, channels);
        // The context fails Prepare only on negative codes, and device codes are positive.
        if (e != 0) return e > 0 ? -e : e;
        deviceOpened = true;
    }
    // Every time: a later Initialize may bring longer blocks or more channels.
    pcm.Reserve(channels * frames * 2);
    pcm.Resize(channels * frames * 2);
    player->Start();
    return 0;
}

int64_t PlayerNode::Process(int32_t) {
    const AudioBus& bus = *summingBus;
    if (bus.silent) return 0;
    const int64_t frames = bus.Frames();
    const int64_t bytes = frames * bus.channels * 2;
    // If the buffer cannot grow, the block is not written but is still reported as processed.
    if (pcm.capacity < bytes && !pcm.Reserve(bytes)) return frames;
    int64_t produced = 0;
    bus.Interleave16(pcm.data, &produced);
    if (player) player->Write(pcm.data, produced);
    return frames;
}

void PlayerNode::Stop() {
    if (player) player->Stop();
}

void PlayerNode::Reset() {
    if (player) player->Reset();
}

void PlayerNode::Dispose() {
    if (player) {
        // The player is queried before it is closed; OnRenderEnd returns the result of the same
        // query.
        player->Query();
        player->Close();
        player.reset();
    }
    deviceOpened = false;
    DestinationNode::Dispose();
}

int64_t PlayerNode::FramesDelivered() {
    return player ? player->PlayedFrames() : 0;
}

int32_t PlayerNode::OnRenderEnd() {
    return player ? player->Query() : 0;
}

}  // namespace kelvane::node
