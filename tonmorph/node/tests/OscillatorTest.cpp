/*
 * Checks OscillatorNode through an armed rig that feeds a PulledGraph's output at 44100 Hz. Each
 * test records whole 4096-frame blocks and compares them with closed-form waves. At a playable
 * frequency the node stores one period of truncate(rate / hz) frames, for example 44100 / 700 =
 * 63. It keeps a read position that carries across blocks, wraps into a shorter period and
 * survives Reset. Slow frequencies compute the period while playing instead of storing it. A
 * frequency without a whole period gives silence, and nothing is produced before Start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "tonmorph/node/OscillatorNode.h"
#include "tonmorph/node/tests/PulledGraph.h"

using namespace kelvane::node;
using kelvane::node::testkit::PulledGraph;

namespace {

// An armed oscillator feeding the graph's output.
struct OscillatorRig {
    PulledGraph graph;
    OscillatorNode osc;

    // Frequency, waveform and detune are set before Prepare, and Start comes only after Prepare
    // succeeds.
    explicit OscillatorRig(float hz, int32_t waveform = OscillatorNode::kSine, float detune = 0.0f)
        : osc(&graph.context) {
        osc.SetFrequency(hz);
        osc.SetWaveform(waveform);
        osc.SetDetune(detune);
        graph.ConnectToOutput(&osc);
        EXPECT_EQ(graph.Prepare(), 0);
        osc.Start();
    }
};

struct PeriodCase {
    float hz;
    int32_t waveform;
    float detune;
    int64_t period;
};

// The cases give these periods: 700 Hz gives 63 frames, 50 Hz gives 882 and 5 Hz gives 8820. At
// 350 Hz, a detune of 1200 cents doubles the frequency to 700 Hz and gives 63. At 441 Hz the
// period is 100, and at -700 Hz it is again 63. Exact equality over three blocks shows the read
// position carries across block boundaries without drift.
TEST(OscillatorTest, RepeatsExactlyEveryWholePeriodAcrossBlocks) {
    for (const PeriodCase c :
         {PeriodCase{700, OscillatorNode::kSine, 0, 63}, PeriodCase{50, OscillatorNode::kSquare, 0, 882},
          PeriodCase{5, OscillatorNode::kSine, 0, 8820},
          PeriodCase{350, OscillatorNode::kTriangle, 1200, 63},  // an octave up
          PeriodCase{441, OscillatorNode::kSawtooth, 0, 100},
          PeriodCase{-700, OscillatorNode::kSine, 0, 63}}) {
        OscillatorRig rig(c.hz, c.waveform, c.detune);
        const std::vector<float> out = rig.graph.Record(rig.osc, 3);
        EXPECT_EQ(rig.osc.table.size, c.period) << c.hz << " Hz";
        const auto p = static_cast<size_t>(c.period);
        for (size_t n = 0; n + p < out.size(); ++n)
            ASSERT_EQ(out[n + p], out[n]) << c.hz << " Hz, frame " << n;
        const auto [low, high] = std::minmax_element(out.begin(), out.begin() + static_cast<ptrdiff_t>(p));
        EXPECT_GT(*high - *low, 1.8f) << c.hz << " Hz";  // a full swing, not a constant
        EXPECT_EQ(rig.osc.outputBus->Samples(1)[7], rig.osc.outputBus->Samples(0)[7]);
    }
}

TEST(OscillatorTest, SquareAt50HzIs441FramesHighThen441Low) {
    OscillatorRig rig(50, OscillatorNode::kSquare);
    const std::vector<float> out = rig.graph.Record(rig.osc, 2);
    for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], (n % 882) < 441 ? 1.0f : -1.0f) << n;
}

// 44100 / 5512.5 gives exactly an 8-frame period, so each shape can be listed entry by entry. Here
// r is sin of one eighth of a turn. The sawtooth rises to 0.75 and then jumps to -1 at the half
// period.
TEST(OscillatorTest, WaveShapesOverOnePeriod) {
    struct ShapeCase {
        int32_t waveform;
        std::vector<float> period;
    };
    const float r = static_cast<float>(std::sin(6.2831852 / 8.0));
    const ShapeCase cases[] = {
        {OscillatorNode::kSine, {0, r, 1, r, 0, -r, -1, -r}},
        {OscillatorNode::kTriangle, {0, 0.5f, 1, 0.5f, 0, -0.5f, -1, -0.5f}},
        {OscillatorNode::kSawtooth, {0, 0.25f, 0.5f, 0.75f, -1, -0.75f, -0.5f, -0.25f}},
        {OscillatorNode::kSquare, {1, 1, 1, 1, -1, -1, -1, -1}},
        {9, {0, r, 1, r, 0, -r, -1, -r}},  // unknown shapes play a sine
    };
    for (const ShapeCase& c : cases) {
        OscillatorRig rig(44100.0f / 8.0f, c.waveform);
        const std::vector<float> out = rig.graph.Record(rig.osc, 1);
        for (size_t n = 0; n < 16; ++n) {
            EXPECT_NEAR(out[n], c.period[n % 8], 1e-6) << "waveform " << c.waveform << " frame " << n;
        }
    }
}

// Below about 0.7 Hz the period is not stored but computed as it plays: the same entries, without a
// table of millions of frames (a 0.002 Hz vibrato would need 22 million).
TEST(OscillatorTest, SlowControlOscillatorsPlayTheirPeriodWithoutStoringIt) {
    struct SlowCase {
        float hz;
        int32_t waveform;
        std::function<float(int64_t)> entry;  // entry n of the period, for n within the first quarter
    };
    const SlowCase cases[] = {
        {0.5f, OscillatorNode::kSine,
         [](int64_t n) {
             return static_cast<float>(std::sin(static_cast<double>(n) * 6.2831852 / 88200.0));
         }},
        {0.5f, OscillatorNode::kTriangle, [](int64_t n) { return static_cast<float>(n) / 22050.0f; }},
        {0.5f, OscillatorNode::kSawtooth, [](int64_t n) { return static_cast<float>(n) / 44100.0f; }},
        {0.5f, OscillatorNode::kSquare, [](int64_t) { return 1.0f; }},
        {-0.5f, OscillatorNode::kSawtooth, [](int64_t n) { return -static_cast<float>(n) / 44100.0f; }},
        {0.002f, OscillatorNode::kSine,
         [](int64_t n) {  // 0.002f lies a little above 0.002: 22049998 frames
             return static_cast<float>(std::sin(static_cast<double>(n) * 6.2831852 / 22049998.0));
         }},
    };
    for (const SlowCase& c : cases) {
        OscillatorRig rig(c.hz, c.waveform);
        const std::vector<float> out = rig.graph.Record(rig.osc, 3);
        EXPECT_EQ(rig.osc.table.capacity, 0) << c.hz << " Hz";
        for (int64_t n = 0; n < static_cast<int64_t>(out.size()); ++n) {
            ASSERT_EQ(out[static_cast<size_t>(n)], c.entry(n))
                << c.hz << " Hz, waveform " << c.waveform << ", frame " << n;
        }
        EXPECT_EQ(rig.osc.outputBus->Samples(1)[4095], out.back());
    }

    // From a slow period to a stored one and back, the read position wraps into each new period.
    OscillatorRig rig(0.5f);
    // After one slow block the read position is 4096. The 63-frame period wraps it to 4096 % 63 =
    // 1, so the first sample is entry 1.
    rig.graph.PullBlock();
    rig.osc.SetFrequency(700);
    EXPECT_NEAR(rig.graph.Record(rig.osc, 1)[0], std::sin(2.0 * M_PI * (4096 % 63) / 63.0), 1e-6);
    EXPECT_EQ(rig.osc.table.size, 63);
    // The position is read after the switch back to 0.5 Hz. The next block must start from exactly
    // that position in the computed 88200-frame period.
    rig.osc.SetFrequency(0.5f);
    const int64_t position = rig.osc.readPosition;
    EXPECT_EQ(rig.graph.Record(rig.osc, 1)[0],
              static_cast<float>(std::sin(static_cast<double>(position) * 6.2831852 / 88200.0)));
}

// At -5 Hz every frame is the exact negative of the 5 Hz wave, whose period is 8820 frames.
TEST(OscillatorTest, NegativeFrequencyInvertsTheWave) {
    OscillatorRig up(5);
    OscillatorRig down(-5);
    const std::vector<float> a = up.graph.Record(up.osc, 3);
    const std::vector<float> b = down.graph.Record(down.osc, 3);
    for (size_t n = 0; n < a.size(); ++n) {
        ASSERT_EQ(b[n], -a[n]) << n;
        ASSERT_NEAR(a[n], std::sin(2.0 * M_PI * static_cast<double>(n) / 8820.0), 1e-6) << n;
    }
}

// At 0 Hz, 50000 Hz (above the 44100 Hz rate), NaN or infinity, truncate(44100 / hz) is not a
// usable whole period. After switching to 700 Hz, the second frame must be entry 1 of the 63-frame
// period.
TEST(OscillatorTest, FrequencyWithoutAWholePeriodOutputsZerosUntilAUsableOneIsSet) {
    for (const float hz :
         {0.0f, 50000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        OscillatorRig rig(hz);
        const std::vector<float> out = rig.graph.Record(rig.osc, 1);
        for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], 0.0f) << hz << " Hz, frame " << n;
        rig.osc.SetFrequency(700);
        const std::vector<float> after = rig.graph.Record(rig.osc, 1);
        EXPECT_NEAR(after[1], std::sin(2.0 * M_PI / 63.0), 1e-6) << hz;
    }
}

// The 8820-frame period does not wrap 4096. The 63-frame period does, so output n plays entry (n +
// 1) % 63.
TEST(OscillatorTest, ShorterTableWrapsTheReadPosition) {
    OscillatorRig rig(5);
    rig.graph.PullBlock();
    ASSERT_EQ(rig.osc.readPosition, 4096);
    rig.osc.SetFrequency(700);  // a 63-frame table: 4096 wraps to 4096 % 63 = 1
    const std::vector<float> out = rig.graph.Record(rig.osc, 1);
    for (size_t n = 0; n < 100; ++n) {
        ASSERT_NEAR(out[n], std::sin(2.0 * M_PI * static_cast<double>((n + 1) % 63) / 63.0), 1e-6) << n;
    }
}

// Reset keeps the read position. At 22050 Hz the period becomes truncate(22050 / 700) =
// truncate(31.5) = 31.
TEST(OscillatorTest, NewSampleRateRebuildsTheTableAndTheReadPositionSurvivesReset) {
    OscillatorRig rig(700);
    rig.graph.PullBlock();
    EXPECT_EQ(rig.osc.table.size, 63);
    const int64_t position = rig.osc.readPosition;
    rig.graph.context.Reset();
    EXPECT_EQ(rig.osc.readPosition, position);

    rig.graph.context.SetDestinationFormat(22050, 2);
    ASSERT_EQ(rig.graph.Prepare(), 0);
    rig.graph.PullBlock();
    EXPECT_EQ(rig.osc.table.size, 31);  // truncate(22050 / 700)
}

// Before Start, Pull returns 0 frames and leaves the bus silent. After Start it returns a full
// 4096-frame block.
TEST(OscillatorTest, ProducesNothingUntilArmed) {
    PulledGraph graph;
    OscillatorNode osc(&graph.context);
    graph.ConnectToOutput(&osc);
    ASSERT_EQ(graph.Prepare(), 0);
    EXPECT_EQ(osc.Pull(0), 0);
    EXPECT_TRUE(osc.outputBus->silent);
    osc.Start();
    EXPECT_EQ(osc.Pull(0), 4096);
    EXPECT_FALSE(osc.outputBus->silent);
}

}  // namespace
