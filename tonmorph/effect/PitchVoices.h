#pragma once

// Effects that shift the pitch with the delay-line pitch shifter.

#include <memory>

#include "tonmorph/composite/Jungle.h"
#include "tonmorph/effect/EffectKit.h"

namespace effect {

// A lowpass into a pitch shifter: the common shape of Uncle and Male. Settings: lowpass
// frequency, pitch offset [-1, 1], output gain.
class LowpassPitchVoice : public Effect {
  public:
    std::unique_ptr<node::BiquadNode> lowpass;
    std::unique_ptr<composite::Jungle> pitch;

    ~LowpassPitchVoice() override;
    void Dispose() override;
    void SetParams(const float* values, int32_t count) override;
    node::AudioNode* Input() override;
    void StartSources() override;
    void ArmSources() override;

  protected:
    LowpassPitchVoice(node::AudioContext* ctx, int32_t number, float lowpassHz, float pitchOffset);
};

// 5: down by 15 %, below 4500 Hz.
class Uncle : public LowpassPitchVoice {
  public:
    explicit Uncle(node::AudioContext* ctx) : LowpassPitchVoice(ctx, 5, 4500.0f, -0.3f) {}
};

// 8: down by 5 %, below 4000 Hz.
class Male : public LowpassPitchVoice {
  public:
    explicit Male(node::AudioContext* ctx) : LowpassPitchVoice(ctx, 8, 4000.0f, -0.1f) {}
};

// 6: up by 22.5 %, compressed. Settings: pitch offset [-1, 1], output gain.
class Female : public Effect {
  public:
    std::unique_ptr<composite::Jungle> pitch;
    std::unique_ptr<node::DynamicsCompressorNode> comp;

    explicit Female(node::AudioContext* ctx);
    ~Female() override;
    void Dispose() override;
    void SetParams(const float* values, int32_t count) override;
    node::AudioNode* Input() override;
    void StartSources() override;
    void ArmSources() override;
};

// 11: four ever lower copies of the voice at once, compressed together.
class Transformer : public Effect {
  public:
    std::unique_ptr<node::GainNode> input;
    std::unique_ptr<composite::Jungle> pitch1;
    std::unique_ptr<composite::Jungle> pitch2;
    std::unique_ptr<composite::Jungle> pitch3;
    std::unique_ptr<composite::Jungle> pitch4;
    std::unique_ptr<node::DynamicsCompressorNode> comp;

    explicit Transformer(node::AudioContext* ctx);
    ~Transformer() override;
    void Dispose() override;
    node::AudioNode* Input() override;
    void StartSources() override;
    void ArmSources() override;
};

}  // namespace effect
