#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "tonmorph/io/Player.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/PlayerNode.h"

namespace kelvane::node::testkit {

// A player without a device: every byte written counts as played at once, so a
// realtime destination renders as fast as the loop allows and needs no sound server.
class DiscardingPlayer : public io::Player {
  public:
    int32_t blockAlign = 0;
    std::atomic<int64_t> played{0};

    int32_t Open(int32_t, int16_t bitsPerSample, int16_t channels) override {
        blockAlign = bitsPerSample * channels / 8;
        return 0;
    }
    void Start() override {}
    int64_t Write(const char*, int64_t count) override {
        if (blockAlign > 0) played += count / blockAlign;
        return count;
    }
    int32_t Query() override { return 0; }
    bool IsEmpty() override { return true; }
    int64_t PlayedFrames() override { return played.load(); }
    void Reset() override { played = 0; }
    void Stop() override {}
    void Close() override {}
};

// Gives the context a realtime destination that plays into a DiscardingPlayer.
inline void UseDiscardingPlayer(AudioContext& context, int32_t rate = 44100, int16_t channels = 2) {
    context.SetDestination(0, rate, channels);
    static_cast<PlayerNode*>(context.Destination())->player = std::make_unique<DiscardingPlayer>();
}

}  // namespace kelvane::node::testkit
