#pragma once

#include <cmath>

#include "tonmorph/node/AudioNode.h"
#include "tonmorph/node/AudioParam.h"

namespace demo {

// A processor that plays a three-note chord at the level its `level` parameter
// gives per frame; the parameter is its only input, which keeps it running.
class DemoTone : public kelvane::node::AudioNode {
public:
    kelvane::node::AudioParam* level;

    DemoTone(kelvane::node::AudioContext* ctx, kelvane::node::AudioParam* levelParam)
        : AudioNode(ctx, kelvane::node::kProcessor, true, true), level(levelParam) {}

    int64_t Process(int32_t) override {
        constexpr double kTwoPi = 6.283185307179586;
        constexpr double kNotes[] = {220.0, 277.18, 329.63};
        for (int64_t i = 0; i < framesPerBlock; ++i) {
            const double t = static_cast<double>(frame_ + i) / sampleRate;
            double v = 0.0;
            for (double f : kNotes) v += std::sin(kTwoPi * f * t);
            const float s = static_cast<float>(v / 3.0) * level->ValueOfFrame(i);
            for (int c = 0; c < outputBus->channels; ++c) outputBus->Samples(c)[i] = s;
        }
        frame_ += framesPerBlock;
        outputBus->silent = false;
        return framesPerBlock;
    }

private:
    int64_t frame_ = 0;
};

}  // namespace demo
