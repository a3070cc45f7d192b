// Every effect against a committed render of the same speech made before the transform and the
// convolver were rewritten for speed: faster code must not change what an effect sounds like.
// Balrog's and UnderWater's were made again after reader seeks became exact: their embedded sounds
// now start at their true first sample, which moves those layers (the voices themselves unchanged).
//
// The fixtures hold every kStride-th frame (both channels, float32) of the first kFrames frames each
// effect delivers for the speech clip fixtures/speech.s16 (1.25 s, mono, 16-bit, both channels fed
// the same). A stride coprime with the block size samples every position within a block, so a fault
// at block edges shows as well as a broadband rounding difference. To make them again, run this test
// with TONMORPH_WRITE_RENDER_REFERENCES set to the fixtures folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tonmorph/effect/tests/EffectRig.h"

namespace {

constexpr int64_t kFrames = 20 * 4096;  // long enough for the old voices' one-second delay
constexpr int64_t kStride = 13;

std::string FixturePath(const std::string& name) {
    return std::string(TONMORPH_EFFECT_FIXTURES) + "/" + name;
}

std::string ReferenceName(int32_t type) {
    return (type < 10 ? "0" : "") + std::to_string(type) + "-" + effect::EffectName(type) + ".f32";
}

std::vector<float> ReadSpeech() {
    std::ifstream in(FixturePath("speech.s16"), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> speech(bytes.size() / 2);
    for (size_t i = 0; i < speech.size(); ++i) {
        const auto lo = static_cast<uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<uint8_t>(bytes[2 * i + 1]);
        speech[i] = static_cast<float>(static_cast<int16_t>(lo | (hi << 8))) / 32768.0f;
    }
    return speech;
}

// Every kStride-th frame of the render, interleaved left and right.
std::vector<float> RenderSampled(int32_t type, const std::vector<float>& speech) {
    effect::testkit::EffectRig rig(type);
    if (!rig.effect) return {};
    rig.FeedSignal(
        [&speech](int64_t f) { return f < static_cast<int64_t>(speech.size()) ? speech[f] : 0.0f; });
    if (!rig.RenderFrames(kFrames)) return {};
    std::vector<float> sampled;
    for (int64_t f = 0; f < kFrames; f += kStride) {
        sampled.push_back(rig.capture.left[static_cast<size_t>(f)]);
        sampled.push_back(rig.capture.right[static_cast<size_t>(f)]);
    }
    return sampled;
}

std::vector<float> ReadFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> v;
    float x = 0.0f;
    while (in.read(reinterpret_cast<char*>(&x), sizeof x)) v.push_back(x);
    return v;
}

// The phase vocoder's per-bin phase is an accumulated sum that rounding can steer by a hair, and the
// following overlap-add turns that into a slightly larger difference than elsewhere.
bool UsesThePhaseVocoder(int32_t type) {
    using effect::testkit::Numbered;
    return type == Numbered("Child") || type == Numbered("OldMale") || type == Numbered("OldFemale");
}

class RenderMatchesTheReference : public ::testing::TestWithParam<int32_t> {};

TEST_P(RenderMatchesTheReference, WithinRoundingOfTheRenderBeforeTheSpeedWork) {
    const int32_t type = GetParam();
    const std::vector<float> speech = ReadSpeech();
    ASSERT_EQ(speech.size(), 55125u) << "the speech fixture is missing or damaged";
    const std::vector<float> rendered = RenderSampled(type, speech);
    ASSERT_FALSE(rendered.empty());

    if (const char* dir = std::getenv("TONMORPH_WRITE_RENDER_REFERENCES")) {
        std::ofstream out(std::string(dir) + "/" + ReferenceName(type), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(rendered.data()),
                  static_cast<std::streamsize>(rendered.size() * sizeof(float)));
        GTEST_SKIP() << "reference written";
    }

    const std::vector<float> reference = ReadFloats(FixturePath(ReferenceName(type)));
    ASSERT_EQ(reference.size(), rendered.size());
    double difference = 0.0;
    double power = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const double d = static_cast<double>(rendered[i]) - reference[i];
        difference += d * d;
        power += static_cast<double>(reference[i]) * reference[i];
    }
    ASSERT_GT(power, 0.0);
    const double db = 10.0 * std::log10(std::max(difference, 1e-300) / power);
    RecordProperty("difference_db", std::to_string(db));
    EXPECT_LT(db, UsesThePhaseVocoder(type) ? -60.0 : -90.0) << "difference relative to the output, dB";
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, RenderMatchesTheReference,
                         ::testing::Range(effect::kFirstEffect, effect::kLastEffect + 1),
                         [](const auto& info) { return std::string(effect::EffectName(info.param)); });

}  // namespace
