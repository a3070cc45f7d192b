#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tonmorph/composite/AutoWah.h"
#include "tonmorph/composite/Equalizer.h"
#include "tonmorph/composite/Equalizer3Band.h"
#include "tonmorph/composite/Jungle.h"
#include "tonmorph/composite/Vibrato.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/tests/TestNodes.h"
#include "tonmorph/tests/support/RenderHarness.h"
#include "tonmorph/tests/support/ToneAnalysis.h"

using namespace kelvane;
using namespace kelvane::composite;
using node::testkit::CaptureSink;
using node::testkit::SignalSource;

namespace {

constexpr double kRate = 44100.0;

float Sine(double hz, int64_t f, float amplitude = 0.5f) {
    return amplitude *
           static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * static_cast<double>(f) / kRate));
}

// A context rendering source -> composite -> capture, with the composite made by `make`.
template <typename C>
class Rig {
  public:
    node::AudioContext context;
    SignalSource source;
    std::unique_ptr<C> composite;
    CaptureSink sink{&context};

    template <typename... Args>
    explicit Rig(std::function<float(int64_t)> signal, Args&&... args)
        : source(&context, std::move(signal), 1) {
        context.SetDestination(1, 44100, 2);  // sets the rate; stays unconnected
        composite = std::make_unique<C>(&context, std::forward<Args>(args)...);
        context.Connect(&source, composite->input.get());
        context.Connect(composite->output.get(), &sink);
    }
    ~Rig() {
        if (composite) composite->Dispose();
        source.Dispose();
        sink.Dispose();
    }
    // Renders at least `frames` frames into the sink.
    void Render(int64_t frames) {
        composite->ArmSources();
        ASSERT_EQ(context.Prepare(), 0);
        ASSERT_TRUE(testkit::RenderUntil(context, [&] { return sink.FramesDelivered() >= frames; }));
    }
};

TEST(Composite, MixIsPracticallyWet) {
    node::AudioContext context;
    context.SetDestination(1, 44100, 2);
    Equalizer3Band eq(&context);
    EXPECT_FLOAT_EQ(eq.wet->gain->defaultValue, 1.0f);
    // cos(float(0.5 * 3.1415926)): the narrowed argument lies just below a quarter turn.
    EXPECT_NEAR(eq.dry->gain->defaultValue, 7.55e-8f, 1e-9f);
}

TEST(Composite, DisposeUnregistersEveryNode) {
    node::AudioContext context;
    context.SetDestination(1, 44100, 2);
    const size_t before = context.nodes.size();
    {
        Jungle jungle(&context, 0.1f, 0.05f);
        Vibrato vibrato(&context);
        AutoWah wah(&context);
        Equalizer eq(&context);
        Equalizer3Band eq3(&context);
        EXPECT_GT(context.nodes.size(), before + 40);
        jungle.Dispose();
        vibrato.Dispose();
        wah.Dispose();
        eq.Dispose();
    }  // the last one by its destructor
    size_t live = 0;
    for (const auto& [id, n] : context.nodes) live += n != nullptr;
    EXPECT_EQ(live, before);
    EXPECT_TRUE(context.order.empty());
}

TEST(Jungle, RampAndFadeBuffers) {
    node::AudioContext context;
    context.SetDestination(1, 44100, 2);
    Jungle jungle(&context, 0.1f, 0.05f);
    const auto down = jungle.RampBuffer(false);
    const auto up = jungle.RampBuffer(true);
    const auto fade = jungle.FadeBuffer();
    ASSERT_EQ(down->Frames(), 4410);
    ASSERT_EQ(fade->Frames(), 4410);
    EXPECT_FLOAT_EQ(down->Samples(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(down->Samples(0)[2205], 0.5f);
    EXPECT_FLOAT_EQ(up->Samples(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(up->Samples(0)[4409], 1.0f / 4410.0f);
    EXPECT_FLOAT_EQ(fade->Samples(0)[0], 0.0f);
    EXPECT_FLOAT_EQ(fade->Samples(0)[2205], 1.0f);
    EXPECT_NEAR(fade->Samples(0)[1102], std::sqrt(1102.0f / 2205.0f), 1e-6f);
    EXPECT_NEAR(fade->Samples(0)[4409], std::sqrt(1.0f / 2205.0f), 1e-6f);
}

TEST(Jungle, PitchOffsetSelectsRampsAndDepth) {
    node::AudioContext context;
    context.SetDestination(1, 44100, 2);
    Jungle jungle(&context, 0.1f, 0.05f);
    jungle.SetPitchOffset(0.45f);
    EXPECT_EQ(jungle.mod1Gain->gain->defaultValue, 0.0f);
    EXPECT_EQ(jungle.mod3Gain->gain->defaultValue, 1.0f);
    ASSERT_EQ(jungle.modGain1->gain->events.size(), 1u);  // replaced, not added
    EXPECT_FLOAT_EQ(jungle.modGain1->gain->ValueAt(9), 1.0f);
    EXPECT_FLOAT_EQ(jungle.modGain1->gain->ValueAt(10), 0.45f * 0.05f);
    jungle.SetPitchOffset(-0.3f);
    EXPECT_EQ(jungle.mod1Gain->gain->defaultValue, 1.0f);
    EXPECT_EQ(jungle.mod4Gain->gain->defaultValue, 0.0f);
    EXPECT_FLOAT_EQ(jungle.modGain2->gain->ValueAt(20), 0.3f * 0.05f);
    EXPECT_FLOAT_EQ(jungle.previousPitch, -0.3f);
}

TEST(Jungle, SilentForItsFirst50Ms) {
    Rig<Jungle> rig([](int64_t f) { return Sine(440.0, f); }, 0.1f, 0.05f);
    rig.Render(8192);
    for (int64_t f = 0; f < 2205; ++f) ASSERT_EQ(rig.sink.left[f], 0.0f) << f;
    float later = 0.0f;
    for (int64_t f = 2205; f < 8192; ++f) later = std::max(later, std::abs(rig.sink.left[f]));
    EXPECT_GT(later, 0.1f);
}

// The crossfaded delay lines shift the pitch by 1 + x / 2. The fades modulate the amplitude every
// 50 ms, which spreads the spectrum into sidebands 20 Hz apart: 2 % tolerates the strongest line
// landing on a neighbouring sideband.
class JunglePitch : public ::testing::TestWithParam<float> {};

TEST_P(JunglePitch, ShiftsASineByHalfTheOffset) {
    const float x = GetParam();
    Rig<Jungle> rig([](int64_t f) { return Sine(440.0, f); }, 0.1f, 0.05f);
    rig.composite->SetPitchOffset(x);
    rig.Render(3 * 44100);
    const size_t from = 44100;
    const double measured =
        testkit::DominantFrequency(rig.sink.left.data() + from, 2 * 44100 - from / 2, kRate, 200.0, 1000.0);
    EXPECT_NEAR(measured, 440.0 * (1.0 + x / 2.0), 440.0 * (1.0 + x / 2.0) * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Offsets, JunglePitch, ::testing::Values(-0.3f, 0.45f));

TEST(Vibrato, DelaysItsInputByExactlyOneSecond) {
    Rig<Vibrato> rig([](int64_t f) { return f == 1000 ? 1.0f : 0.0f; });
    rig.Render(44100 + 4096);
    int64_t peak = -1;
    for (int64_t f = 0; f < static_cast<int64_t>(rig.sink.left.size()); ++f) {
        if (std::abs(rig.sink.left[f]) > 0.5f) {
            peak = f;
            break;
        }
    }
    EXPECT_EQ(peak, 1000 + 44100);
    EXPECT_NEAR(rig.sink.left[1000 + 44100], 1.0f, 1e-5f);
}

// Level in dB of a 0.25-amplitude sine after the composite, from its RMS once the filters have settled.
template <typename C>
double LevelDb(
    double hz, const std::function<void(C&)>& setup = [](C&) {}) {
    Rig<C> rig([hz](int64_t f) { return Sine(hz, f, 0.25f); });
    setup(*rig.composite);
    rig.Render(4 * 4096);
    double sum = 0.0;
    for (size_t f = 4096; f < 4 * 4096; ++f) sum += rig.sink.left[f] * rig.sink.left[f];
    return 20.0 * std::log10(std::sqrt(sum / (3 * 4096)) / (0.25 / std::sqrt(2.0)));
}

TEST(Equalizer, TenFlatBandsPassTheInputUnchanged) {
    const auto noise = [](int64_t f) {
        uint32_t x = static_cast<uint32_t>(f) * 2654435761u + 12345u;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return static_cast<float>(x % 20001u) / 20000.0f - 0.5f;
    };
    Rig<Equalizer> rig(noise);
    rig.Render(8 * 4096);
    // Bit for bit: a 0 dB band is the identity (the rounding of its recursion would otherwise be
    // lifted by the poles of the 30 and 60 Hz bands to about -70 dB).
    for (int64_t f = 0; f < 8 * 4096; ++f) ASSERT_EQ(rig.sink.left[f], noise(f)) << f;
}

TEST(Equalizer, OneBandAtPlus6DbBoostsItsCentreAndBarelyTouchesTwoOctavesAway) {
    const auto boost1k = [](Equalizer& eq) { eq.SetBandGain(5, 6.0f); };
    EXPECT_NEAR(LevelDb<Equalizer>(1000.0, boost1k), 6.0, 0.5);
    // The peaking response of Q 1.4 two octaves from its centre: +0.21 dB in closed form.
    EXPECT_NEAR(LevelDb<Equalizer>(4000.0, boost1k), 0.21, 0.1);
    EXPECT_NEAR(LevelDb<Equalizer>(250.0, boost1k), 0.22, 0.1);
    // Out-of-range bands are ignored rather than written past the array.
    EXPECT_NEAR(LevelDb<Equalizer>(1000.0,
                                   [](Equalizer& eq) {
                                       eq.SetBandGain(10, 6.0f);
                                       eq.SetBandGain(-1, 6.0f);
                                   }),
                0.0, 0.05);
}

TEST(Equalizer3Band, CutsHighsByTenDbAndLeavesLowsNearlyAlone) {
    // Closed form of high shelf, peak and low shelf in series: -10.0 dB at 8 kHz, +0.4 dB at 100 Hz.
    EXPECT_NEAR(LevelDb<Equalizer3Band>(8000.0), -10.0, 0.5);
    EXPECT_NEAR(LevelDb<Equalizer3Band>(100.0), 0.4, 0.2);
    EXPECT_NEAR(LevelDb<Equalizer3Band>(900.0), -7.0, 0.5);  // the peaking cut near its centre
}

TEST(AutoWah, SilenceKeepsTheFilterAt50Hz) {
    Rig<AutoWah> rig([](int64_t) { return 0.0f; });
    rig.Render(2 * 4096);
    // Nodes with parameters are never skipped, so zeros run through the rectifier, whose curve
    // reads a hair above 0 at the centre: the cut-off stays within a fraction of a hertz of 50.
    rig.composite->filter->frequency->Pull(0);
    EXPECT_NEAR(rig.composite->filter->frequency->ValueOfFrame(100), 50.0f, 0.5f);
    EXPECT_EQ(rig.composite->shaper->curveLength, AutoWah::kRectifierLength);
    EXPECT_FLOAT_EQ(rig.composite->shaper->curve.data[0], 1.0f);
    EXPECT_FLOAT_EQ(rig.composite->shaper->curve.data[32768], 0.0f);
}

// A low and a high tone together: the balance (high minus low, in dB, relative to the input's)
// shows where the swept lowpass sits. Quiet, the cut-off stays near 50 Hz and the high tone is
// gone; loud, the follower lifts the cut-off by kilohertz and the high tone passes.
TEST(AutoWah, LoudInputRaisesTheCutOff) {
    struct Result {
        double balanceDb;
        float cutOff;
    };
    const auto run = [](float amplitude) {
        Rig<AutoWah> rig(
            [amplitude](int64_t f) { return Sine(150.0, f, amplitude) + Sine(3000.0, f, amplitude); });
        rig.Render(6 * 4096);
        const float* out = rig.sink.left.data() + 2 * 4096;
        const size_t n = 4 * 4096;
        const double high = testkit::Magnitude(out, n, 3000.0, kRate);
        const double low = testkit::Magnitude(out, n, 150.0, kRate);
        return Result{20.0 * std::log10(high / low), rig.composite->filter->frequency->ValueOfFrame(100)};
    };
    const Result quiet = run(0.002f);
    const Result loud = run(0.4f);
    EXPECT_LT(quiet.cutOff, 100.0f);
    EXPECT_GT(loud.cutOff, 2000.0f);
    EXPECT_LT(quiet.balanceDb, -30.0);
    EXPECT_GT(loud.balanceDb, -6.0);
}

// Once sources, tables and ramps are warm, rendering a composite allocates nothing per block.
template <typename C, typename... Args>
void ExpectNoAllocationOnceWarm(Args&&... args) {
    Rig<C> rig([](int64_t f) { return Sine(440.0, f); }, std::forward<Args>(args)...);
    rig.composite->ArmSources();
    ASSERT_EQ(rig.context.Prepare(), 0);
    EXPECT_EQ(testkit::AllocationsOnceWarm(rig.context), 0);
}

TEST(Composite, BlocksAllocateNothingOnceWarm) {
    {
        SCOPED_TRACE("Jungle");
        ExpectNoAllocationOnceWarm<Jungle>(0.1f, 0.05f);
    }
    {
        SCOPED_TRACE("Vibrato");
        ExpectNoAllocationOnceWarm<Vibrato>();
    }
    {
        SCOPED_TRACE("AutoWah");
        ExpectNoAllocationOnceWarm<AutoWah>();
    }
    {
        SCOPED_TRACE("Equalizer3Band");
        ExpectNoAllocationOnceWarm<Equalizer3Band>();
    }
    {
        SCOPED_TRACE("Equalizer");
        ExpectNoAllocationOnceWarm<Equalizer>();
    }
}

TEST(Equalizer, BandFrequencies) {
    const std::array<float, 10> expected{30, 60, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    EXPECT_EQ(Equalizer::BandFrequencies(), expected);
}

}  // namespace
