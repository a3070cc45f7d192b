/*
 * Implements the pitch-shifting voices on top of one helper that builds a Jungle delay-line
 * shifter. Constructors build their nodes and link them to the effect's output. Each Dispose
 * releases its own nodes before the base Dispose, and destructors call their own class's Dispose
 * by name. SetParams reads a flat float array by index and skips indices at or past count. Sources
 * live inside the shifters, so StartSources and ArmSources forward to them.
 */
#include "tonmorph/effect/PitchVoices.h"

namespace effect {

namespace {
std::unique_ptr<composite::Jungle> MakePitchShifter(node::AudioContext* ctx, float offset) {
    // Every voice here builds its shifter with the same two construction arguments, 0.1 and 0.05.
    auto jungle = std::make_unique<composite::Jungle>(ctx, 0.1f, 0.05f);
    jungle->SetPitchOffset(offset);
    return jungle;
}

void SetPitchOffset(const std::unique_ptr<composite::Jungle>& jungle, float offset) {
    // An empty shifter is skipped, and offsets outside [-1, 1] are clamped, so 1.5 becomes 1.
    if (jungle) jungle->SetPitchOffset(Clamp(offset, -1.0f, 1.0f));
}
}  // namespace

// ---- Uncle, Male ----

LowpassPitchVoice::LowpassPitchVoice(node::AudioContext* ctx, int32_t number, float lowpassHz,
                                     float pitchOffset)
    : Effect(ctx) {
    type = number;
    lowpass = MakeLowpass(ctx, lowpassHz);
    pitch = MakePitchShifter(ctx, pitchOffset);
    Link(lowpass.get(), pitch->input.get());
    Link(pitch->output.get(), output.get());
}

LowpassPitchVoice::~LowpassPitchVoice() {
    // The call is qualified because, from a destructor, a virtual call would not reach a derived
    // override anyway.
    LowpassPitchVoice::Dispose();
}

void LowpassPitchVoice::Dispose() {
    Release(lowpass, pitch);
    Effect::Dispose();
}

void LowpassPitchVoice::SetParams(const float* values, int32_t count) {
    if (values == nullptr) return;
    // The lowpass frequency is held within [kSmallestFloat, kLargestFloat]; the pitch offset is
    // clamped inside SetPitchOffset.
    if (count > 0) SetFrequency(lowpass, Clamp(values[0], kSmallestFloat, kLargestFloat));
    if (count > 1) SetPitchOffset(pitch, values[1]);
    // Output gain is read from index 2, the slot after the two voice settings.
    SetOutputGain(*this, values, count, 2);
}

node::AudioNode* LowpassPitchVoice::Input() {
    return lowpass.get();
}

void LowpassPitchVoice::StartSources() {
    if (pitch) pitch->StartSources();
}

void LowpassPitchVoice::ArmSources() {
    if (pitch) pitch->ArmSources();
}

// ---- Female ----

Female::Female(node::AudioContext* ctx) : Effect(ctx) {
    type = 6;
    pitch = MakePitchShifter(ctx, 0.45f);
    comp = MakeCompressor(ctx);
    // The compressor follows the shifter; Input hands out the shifter's input, so nothing is
    // linked into it here.
    Link(pitch->output.get(), comp.get());
    Link(comp.get(), output.get());
}

Female::~Female() {
    Female::Dispose();
}

void Female::Dispose() {
    Release(pitch, comp);
    Effect::Dispose();
}

void Female::SetParams(const float* values, int32_t count) {
    if (values == nullptr) return;
    if (count > 0) SetPitchOffset(pitch, values[0]);
    SetOutputGain(*this, values, count, 1);
}

node::AudioNode* Female::Input() {
    return pitch ? pitch->input.get() : nullptr;
}

void Female::StartSources() {
    if (pitch) pitch->StartSources();
}

void Female::ArmSources() {
    if (pitch) pitch->ArmSources();
}

// ---- Transformer ----

Transformer::Transformer(node::AudioContext* ctx) : Effect(ctx) {
    type = 11;
    input = MakeGain(ctx, 1.0f);
    pitch1 = MakePitchShifter(ctx, -0.1f);
    pitch2 = MakePitchShifter(ctx, -0.2f);
    pitch3 = MakePitchShifter(ctx, -0.4f);
    pitch4 = MakePitchShifter(ctx, -0.8f);
    comp = MakeCompressor(ctx);
    // Every copy takes the shared gain node as its input and feeds the one compressor, so the four
    // shifted voices sum there.
    for (composite::Jungle* p : {pitch1.get(), pitch2.get(), pitch3.get(), pitch4.get()}) {
        Link(input.get(), p->input.get());
        Link(p->output.get(), comp.get());
    }
    Link(comp.get(), output.get());
}

Transformer::~Transformer() {
    Transformer::Dispose();
}

void Transformer::Dispose() {
    Release(input, pitch1, pitch2, pitch3, pitch4, comp);
    Effect::Dispose();
}

node::AudioNode* Transformer::Input() {
    return input.get();
}

void Transformer::StartSources() {
    for (composite::Jungle* p : {pitch1.get(), pitch2.get(), pitch3.get(), pitch4.get()}) {
        if (p) p->StartSources();
    }
}

void Transformer::ArmSources() {
    for (composite::Jungle* p : {pitch1.get(), pitch2.get(), pitch3.get(), pitch4.get()}) {
        if (p) p->ArmSources();
    }
}

}  // namespace effect
