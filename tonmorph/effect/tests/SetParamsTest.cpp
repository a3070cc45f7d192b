/*
 * Checks that each effect's SetParams writes its numbered values, clamped, into the matching node
 * settings, and reads only as many values as the count says. Each test builds an effect with
 * CreateEffect inside a context that has a destination, held by Made, which disposes the effect
 * when it leaves scope. A table of cases pairs an effect number and value index with an input and
 * the expected setting, read back through a getter that casts to the concrete effect type. Further
 * tests cover empty or non-positive counts, partial counts, construction defaults, the aged
 * voices' tempo and latency, and OldRadio's noise buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/effect/AgedVoice.h"
#include "tonmorph/effect/Alien.h"
#include "tonmorph/effect/Balrog.h"
#include "tonmorph/effect/Child.h"
#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/effect/Female.h"
#include "tonmorph/effect/LowpassPitchVoice.h"
#include "tonmorph/effect/OldRadio.h"
#include "tonmorph/effect/UnderWater.h"

using namespace effect;

namespace {

// Fills every value ahead of the one under test, so a NaN reaching any setting but its own shows
// up as a change or a failed comparison.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A reference dynamic_cast throws std::bad_cast when the effect is not an E, so a case with the
// wrong effect number fails loudly instead of reading some other object's field.
template <typename E>
E& As(Effect& e) {
    return dynamic_cast<E&>(e);
}

// Settings are compared through defaultValue, so this is the field the tests expect SetParams to
// write; p must not be null.
float Value(const std::unique_ptr<kelvane::node::AudioParam>& p) {
    return p->defaultValue;
}

// An effect in a context with a destination, disposed with the object.
struct Made {
    // The context is declared before the effect, so the effect is disposed in the destructor body
    // and then deleted before the context it was made in is destroyed.
    kelvane::node::AudioContext context;
    std::unique_ptr<Effect> effect;
    explicit Made(int32_t type) {
        av_log_set_level(AV_LOG_QUIET);
        context.SetDestination(1, 44100, 2);
        // The destructor checks for null, so a type CreateEffect rejects still tears down cleanly;
        // callers assert non-null where they need an effect.
        effect.reset(CreateEffect(type, &context));
    }
    ~Made() {
        if (effect) effect->Dispose();
    }
};

using Getter = std::function<float(Effect&)>;

// One SetParams check: value number index set to input, then the setting read back by setting must
// equal expected.
struct Case {
    int32_t type;
    int32_t index;
    float input;
    float expected;  // NaN: the NaN passes through
    Getter setting;
};

// For most effects in the table the output gain is the last value, and inputs above 4 clamp to 4
// (7 and 9 both give 4).
float OutputGain(Effect& e) {
    return Value(e.output->gain);
}

// Built once on first call and kept for the run. The rows show each clamp, for example Child's
// vocoder pitch keeps 0.5 to 2 (3 gives 2, 0.1 gives 0.5), and Balrog's threshold keeps -100 to 0.
// UnderWater's depth rows fit 1024 × 2^x with x clamped to 0..4: 3.5 gives 11585.2375, 5 gives
// 16384, and -1 gives 1024.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // Alien
        {1, 0, -30000.0f, -22050.0f, [](Effect& e) { return As<Alien>(e).lfo->frequency; }},
        {1, 0, 30000.0f, 22050.0f, [](Effect& e) { return As<Alien>(e).lfo->frequency; }},
        {1, 0, kNaN, kNaN, [](Effect& e) { return As<Alien>(e).lfo->frequency; }},
        {1, 1, 9.0f, 4.0f, [](Effect& e) { return Value(As<Alien>(e).depth->gain); }},
        {1, 1, -1.0f, 0.0f, [](Effect& e) { return Value(As<Alien>(e).depth->gain); }},
        {1, 2, 5.0f, 4.0f, OutputGain},
        // Only the output gain
        {2, 0, 7.0f, 4.0f, OutputGain},
        {3, 0, -2.0f, 0.0f, OutputGain},
        {4, 0, 2.5f, 2.5f, OutputGain},
        {11, 0, 7.0f, 4.0f, OutputGain},
        {13, 0, 7.0f, 4.0f, OutputGain},
        {14, 0, 7.0f, 4.0f, OutputGain},
        {16, 0, 7.0f, 4.0f, OutputGain},
        {17, 0, 7.0f, 4.0f, OutputGain},
        {18, 0, 7.0f, 4.0f, OutputGain},
        {19, 0, 7.0f, 4.0f, OutputGain},
        {20, 0, 7.0f, 4.0f, OutputGain},
        {22, 0, kNaN, kNaN, OutputGain},
        {23, 0, 7.0f, 4.0f, OutputGain},
        // Uncle, Male
        {5, 0, -5.0f, kSmallestFloat, [](Effect& e) { return Value(As<Uncle>(e).lowpass->frequency); }},
        {5, 0, 1000.0f, 1000.0f, [](Effect& e) { return Value(As<Uncle>(e).lowpass->frequency); }},
        {5, 1, 3.0f, 1.0f, [](Effect& e) { return As<Uncle>(e).pitch->previousPitch; }},
        {5, 2, 5.0f, 4.0f, OutputGain},
        {8, 0, kNaN, kNaN, [](Effect& e) { return Value(As<Male>(e).lowpass->frequency); }},
        {8, 1, -3.0f, -1.0f, [](Effect& e) { return As<Male>(e).pitch->previousPitch; }},
        {8, 2, 5.0f, 4.0f, OutputGain},
        // Female
        {6, 0, 2.0f, 1.0f, [](Effect& e) { return As<Female>(e).pitch->previousPitch; }},
        {6, 1, 9.0f, 4.0f, OutputGain},
        // Child
        {7, 0, 0.0f, kSmallestFloat, [](Effect& e) { return Value(As<Child>(e).highpass->frequency); }},
        {7, 1, 20.0f, 12.0f, [](Effect& e) { return Value(As<Child>(e).eq->lowShelf->gain); }},
        {7, 2, -200.0f, -127.0f, [](Effect& e) { return Value(As<Child>(e).eq->peak->gain); }},
        {7, 3, 5.0f, 5.0f, [](Effect& e) { return Value(As<Child>(e).eq->highShelf->gain); }},
        {7, 4, 3.0f, 2.0f, [](Effect& e) { return As<Child>(e).vocoder->pitch; }},
        {7, 4, 0.1f, 0.5f, [](Effect& e) { return As<Child>(e).vocoder->pitch; }},
        {7, 5, 5.0f, 4.0f, OutputGain},
        // OldMale
        {9, 0, 0.2f, 0.5f, [](Effect& e) { return As<OldMale>(e).vocoder->pitch; }},
        {9, 1, 3.0f, 2.0f, [](Effect& e) { return As<OldMale>(e).vocoder->tempo; }},
        {9, 2, -1.0f, kSmallestFloat, [](Effect& e) { return Value(As<OldMale>(e).lowpass->frequency); }},
        {9, 3, 20.0f, 15.0f, [](Effect& e) { return Value(As<OldMale>(e).vibrato->delay->delayTime); }},
        {9, 3, 0.0f, 0.5f, [](Effect& e) { return Value(As<OldMale>(e).vibrato->delay->delayTime); }},
        {9, 4, 0.0f, 0.005f, [](Effect& e) { return Value(As<OldMale>(e).vibrato->depth->gain); }},
        {9, 5, 1.0f, 0.004f, [](Effect& e) { return As<OldMale>(e).vibrato->lfo->frequency; }},
        {9, 5, 0.0f, 0.0005f, [](Effect& e) { return As<OldMale>(e).vibrato->lfo->frequency; }},
        {9, 6, 5.0f, 4.0f, OutputGain},
        // OldFemale
        {10, 0, -1.0f, kSmallestFloat, [](Effect& e) { return Value(As<OldFemale>(e).highpass->frequency); }},
        {10, 1, 3.0f, 2.0f, [](Effect& e) { return As<OldFemale>(e).vocoder->pitch; }},
        {10, 2, 0.0f, 0.5f, [](Effect& e) { return As<OldFemale>(e).vocoder->tempo; }},
        {10, 3, 1.0f, 1.0f, [](Effect& e) { return Value(As<OldFemale>(e).vibrato->delay->delayTime); }},
        {10, 4, 20.0f, 15.0f, [](Effect& e) { return Value(As<OldFemale>(e).vibrato->depth->gain); }},
        {10, 5, 0.001f, 0.001f, [](Effect& e) { return As<OldFemale>(e).vibrato->lfo->frequency; }},
        {10, 6, 9.0f, 4.0f, OutputGain},
        // Balrog
        {12, 0, 30000.0f, 22050.0f, [](Effect& e) { return As<Balrog>(e).lfo->frequency; }},
        {12, 1, 5.0f, 4.0f, [](Effect& e) { return Value(As<Balrog>(e).depth->gain); }},
        {12, 2, 2.0f, 1.0f, [](Effect& e) { return Value(As<Balrog>(e).delay->delayTime); }},
        {12, 3, -1.0f, kSmallestFloat, [](Effect& e) { return Value(As<Balrog>(e).shelf->frequency); }},
        {12, 4, -10.0f, kSmallestFloat, [](Effect& e) { return Value(As<Balrog>(e).shelf->gain); }},
        {12, 5, 0.0f, kSmallestFloat, [](Effect& e) { return Value(As<Balrog>(e).lowpass->frequency); }},
        {12, 6, -200.0f, -100.0f, [](Effect& e) { return As<Balrog>(e).comp->threshold; }},
        {12, 6, 3.0f, 0.0f, [](Effect& e) { return As<Balrog>(e).comp->threshold; }},
        {12, 7, 0.0f, 1.0f, [](Effect& e) { return As<Balrog>(e).comp->ratio; }},
        {12, 7, 50.0f, 20.0f, [](Effect& e) { return As<Balrog>(e).comp->ratio; }},
        {12, 8, 2.0f, 1.0f, [](Effect& e) { return Value(As<Balrog>(e).wet->gain); }},
        {12, 9, 5.0f, 4.0f, [](Effect& e) { return Value(As<Balrog>(e).boost->gain); }},
        {12, 10, 5.0f, 4.0f, [](Effect& e) { return Value(As<Balrog>(e).background->gain); }},
        {12, 11, 5.0f, 4.0f, OutputGain},
        // UnderWater
        {15, 0, -1.0f, kSmallestFloat, [](Effect& e) { return Value(As<UnderWater>(e).lowpass->frequency); }},
        {15, 1, 0.0f, 0.25f, [](Effect& e) { return Value(As<UnderWater>(e).wah->follower->frequency); }},
        {15, 1, 50.0f, 20.0f, [](Effect& e) { return Value(As<UnderWater>(e).wah->follower->frequency); }},
        {15, 2, 3.5f, 11585.2375f, [](Effect& e) { return Value(As<UnderWater>(e).wah->depthGain->gain); }},
        {15, 2, 5.0f, 16384.0f, [](Effect& e) { return Value(As<UnderWater>(e).wah->depthGain->gain); }},
        {15, 2, -1.0f, 1024.0f, [](Effect& e) { return Value(As<UnderWater>(e).wah->depthGain->gain); }},
        {15, 2, kNaN, kNaN, [](Effect& e) { return Value(As<UnderWater>(e).wah->depthGain->gain); }},
        {15, 3, 30.0f, 20.0f, [](Effect& e) { return Value(As<UnderWater>(e).wah->filter->Q); }},
        {15, 4, 5.0f, 4.0f, [](Effect& e) { return Value(As<UnderWater>(e).input->gain); }},
        {15, 5, 5.0f, 4.0f, [](Effect& e) { return Value(As<UnderWater>(e).background->gain); }},
        {15, 6, 5.0f, 4.0f, OutputGain},
        // OldRadio
        {21, 0, 5.0f, 1.0f, [](Effect& e) { return As<OldRadio>(e).lfo->frequency; }},
        {21, 1, 1.0f, 0.1f, [](Effect& e) { return Value(As<OldRadio>(e).depth->gain); }},
        {21, 2, 0.0f, 0.005f, [](Effect& e) { return Value(As<OldRadio>(e).delay->delayTime); }},
        {21, 2, 1.0f, 0.1f, [](Effect& e) { return Value(As<OldRadio>(e).delay->delayTime); }},
        {21, 3, 0.0f, 0.1f, [](Effect& e) { return Value(As<OldRadio>(e).crackle->gain); }},
        {21, 4, 5.0f, 4.0f, OutputGain},
    };
    return cases;
}

// Every setting lands where it belongs, clamped, and only once the count reaches it. The values
// before it are NaN, which must reach only their own settings.
TEST(SetParams, EachValueIsClampedIntoItsOwnSettingOnlyWhenCounted) {
    // Each case gets a freshly built effect, so no earlier case's settings leak into its reading
    // of before.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(EffectName(c.type)) + " value " + std::to_string(c.index) + " = " +
                     std::to_string(c.input));
        Made m(c.type);
        ASSERT_NE(m.effect, nullptr);
        // For index 2 this is {NaN, NaN, input}: every earlier value is NaN, and only the last one
        // is the input under test.
        std::vector<float> values(static_cast<size_t>(c.index) + 1, kNaN);
        values.back() = c.input;
        const float before = c.setting(*m.effect);
        // A count of index leaves the value under test outside the counted range, so its setting
        // must keep its prior value.
        m.effect->SetParams(values.data(), c.index);
        EXPECT_EQ(c.setting(*m.effect), before) << "set before its value was counted";
        // Counting one more value brings the input in, and the clamp must apply to it.
        m.effect->SetParams(values.data(), c.index + 1);
        // NaN never compares equal, so pass-through cases are checked with isnan instead.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(c.setting(*m.effect)));
        } else {
            EXPECT_FLOAT_EQ(c.setting(*m.effect), c.expected);
        }
    }
}

// A null array, a zero count and a negative count must all leave every effect's output gain at its
// default of 1, even though a value of 3 is available.
TEST(SetParams, NoValuesChangeNothing) {
    for (int32_t type = kFirstEffect; type <= kLastEffect; ++type) {
        Made m(type);
        const float values[] = {3.0f};
        m.effect->SetParams(nullptr, 5);
        m.effect->SetParams(values, 0);
        m.effect->SetParams(values, -1);
        EXPECT_FLOAT_EQ(OutputGain(*m.effect), 1.0f) << EffectName(type);
    }
}

// Reading Child's six values in steps shows that each count sets exactly that many leading
// settings and leaves the rest at their defaults.
TEST(SetParams, ChildReadsAsManyValuesAsCounted) {
    Made m(7);
    auto& child = As<Child>(*m.effect);
    const float values[] = {300.0f, -3.0f, -4.0f, -5.0f, 1.8f, 2.5f};
    auto state = [&] {
        return std::vector<float>{Value(child.highpass->frequency),
                                  Value(child.eq->lowShelf->gain),
                                  Value(child.eq->peak->gain),
                                  Value(child.eq->highShelf->gain),
                                  child.vocoder->pitch,
                                  OutputGain(child)};
    };
    // These are Child's construction defaults, read before any SetParams call.
    EXPECT_EQ(state(), (std::vector<float>{50.0f, 1.0f, -7.0f, -10.0f, 1.5f, 1.0f}));
    m.effect->SetParams(values, 1);
    EXPECT_EQ(state(), (std::vector<float>{300.0f, 1.0f, -7.0f, -10.0f, 1.5f, 1.0f}));
    // With five values the vocoder pitch takes 1.8, which lies inside its 0.5 to 2 range and so is
    // unclamped, while the output gain stays 1.
    m.effect->SetParams(values, 5);
    EXPECT_EQ(state(), (std::vector<float>{300.0f, -3.0f, -4.0f, -5.0f, 1.8f, 1.0f}));
    m.effect->SetParams(values, 6);
    EXPECT_EQ(state(), (std::vector<float>{300.0f, -3.0f, -4.0f, -5.0f, 1.8f, 2.5f}));
}

// Five in-range values, among them an output gain of 3 below the clamp of 4, land unchanged.
TEST(SetParams, OldRadioWithFiveValues) {
    Made m(21);
    const float values[] = {0.5f, 0.05f, 0.02f, 0.5f, 3.0f};
    m.effect->SetParams(values, 5);
    auto& radio = As<OldRadio>(*m.effect);
    EXPECT_FLOAT_EQ(OutputGain(radio), 3.0f);
    EXPECT_FLOAT_EQ(Value(radio.delay->delayTime), 0.02f);
    EXPECT_FLOAT_EQ(Value(radio.crackle->gain), 0.5f);
}

// The aged voices (9 and 10) start at tempo 1.2 and latency 1.75. Their tempo is value 1 for 9 and
// value 2 for 10, and value 3 sets the delay that the latency follows.
TEST(SetParams, AgedVoicesReportTempoAndLatencyOfTheirSettings) {
    for (int32_t type : {9, 10}) {
        SCOPED_TRACE(EffectName(type));
        Made m(type);
        EXPECT_FLOAT_EQ(m.effect->TempoFactor(), 1.2f);
        EXPECT_FLOAT_EQ(m.effect->LatencySeconds(), 1.75f);
        const int32_t tempoIndex = type == 9 ? 1 : 2;
        // Every other value is 1, inside its range, so only the tempo and value 3 differ from a
        // plain set.
        std::vector<float> values(7, 1.0f);
        values[static_cast<size_t>(tempoIndex)] = 0.7f;
        values[3] = 3.0f;
        m.effect->SetParams(values.data(), 7);
        EXPECT_FLOAT_EQ(m.effect->TempoFactor(), 0.7f);
        // With value 3 at 3.0 the reported latency becomes 1.5, while the tempo factor follows the
        // 0.7 directly.
        EXPECT_FLOAT_EQ(m.effect->LatencySeconds(), 1.5f);
        values[3] = kNaN;  // read as no delay by the delay line; never a NaN latency
        m.effect->SetParams(values.data(), 7);
        EXPECT_EQ(m.effect->LatencySeconds(), 0.0f);
    }
    // An effect with no tempo or delay handling reports tempo 1 and latency 0.
    Made other(1);
    EXPECT_EQ(other.effect->TempoFactor(), 1.0f);
    EXPECT_EQ(other.effect->LatencySeconds(), 0.0f);
}

// These are the values each effect holds straight after construction, before SetParams has run.
TEST(Settings, ConstructionValues) {
    Made alien(1);
    auto& a = As<Alien>(*alien.effect);
    EXPECT_FLOAT_EQ(a.lfo->frequency, 5.0f);
    EXPECT_FLOAT_EQ(Value(a.depth->gain), 0.05f);
    EXPECT_FLOAT_EQ(Value(a.delay->delayTime), 0.05f);

    Made water(15);
    auto& w = As<UnderWater>(*water.effect);
    EXPECT_FLOAT_EQ(Value(w.wah->depthGain->gain), 11585.2375f);
    EXPECT_FLOAT_EQ(Value(w.wah->follower->frequency), 10.0f);
    EXPECT_FLOAT_EQ(Value(w.wah->filter->Q), 5.0f);
    EXPECT_FLOAT_EQ(Value(w.input->gain), 0.5f);

    Made balrog(12);
    auto& b = As<Balrog>(*balrog.effect);
    EXPECT_EQ(b.shelf->type, kelvane::node::BiquadSection::kHighshelf);
    EXPECT_FLOAT_EQ(Value(b.shelf->gain), 10.0f);
    EXPECT_FLOAT_EQ(b.comp->threshold, -50.0f);
    EXPECT_FLOAT_EQ(b.comp->ratio, 16.0f);
    // The loaded impulse must run longer than one second at 44100 frames per second.
    EXPECT_GT(b.impulse->Frames(), 44100);  // resource 105, about 4 s
    EXPECT_TRUE(b.music->loop);

    Made oldMale(9);
    EXPECT_FLOAT_EQ(As<OldMale>(*oldMale.effect).vibrato->lfo->frequency, 30.0f);
}

// The noise is rebuilt from a fresh Random15 with the same seed: each run of three frames takes
// one draw, scaled as 2 × draw / 32768, which keeps it in [0, 2).
TEST(OldRadio, NoiseComesInRunsOfThreeWithinZeroAndTwo) {
    Random15 random;
    const auto bus = OldRadio::MakeNoise(random, OldRadio::kNoiseFrames, 44100);
    ASSERT_EQ(bus->channels, 1);
    ASSERT_EQ(bus->Frames(), 32768);
    EXPECT_EQ(bus->sampleRate, 44100);
    const float* x = bus->Samples(0);
    Random15 again;
    for (int64_t i = 0; i < 32768; ++i) {
        // Only the first frame of each run consumes a draw, so the check generator advances once
        // every three frames, in step with the buffer.
        if (i % 3 == 0) {
            ASSERT_FLOAT_EQ(x[i], static_cast<float>(2.0 * again.Next() / 32768.0)) << i;
        }
        // The index i - i % 3 is the run's first frame, for example 7 maps to 6, so every frame of
        // a run repeats it.
        ASSERT_EQ(x[i], x[i - i % 3]) << i;
        ASSERT_GE(x[i], 0.0f);
        ASSERT_LT(x[i], 2.0f);
    }
    // 32768 frames make 10922 full runs of three (32766 frames), which leaves a final run of only
    // two.
    EXPECT_EQ(x[32767], x[32766]);  // the last run has two frames

    // Without a destination the context has no rate: the noise is made at 44100 Hz and still plays.
    kelvane::node::AudioContext bare;
    // Built on a context with no destination, the effect must still make its noise at 44100 Hz and
    // give it a playable length.
    OldRadio radio(&bare);
    EXPECT_EQ(radio.noiseBus->sampleRate, 44100);
    EXPECT_GT(radio.noise->DurationMs(), 700);
    radio.Dispose();
}

}  // namespace
