/*
 * Checks BiquadNode and BiquadSection by rendering through a PulledGraph. Sine probes must match
 * closed-form gain and phase, and edge settings must collapse to a plain scale of the input.
 * Parameter changes must land at the exact frame they occur. Each rig wires a SignalSource into
 * the filter and the filter to the output, and Prepare must return 0 before Record or PullBlock.
 * The last test requires the constant-parameter paths to give bit-identical floats to
 * frame-by-frame processing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonmorph/node/BiquadNode.h"
#include "tonmorph/node/tests/PulledGraph.h"
#include "tonmorph/node/tests/TestNodes.h"

using namespace kelvane::node;
using kelvane::node::testkit::FitSine;
using kelvane::node::testkit::PulledGraph;
using kelvane::node::testkit::SignalSource;

namespace {

constexpr double kRate = 44100.0;
// Sentinel in expectedDb: such a case skips the gain and phase comparison and only requires the
// probe to come out below -40 dB, since a true zero has no finite dB value or usable phase.
constexpr double kNotchDepth = -999.0;  // expected response: a zero (measured below -40 dB)

// Deterministic noise indexed by frame: the index is mixed by multiplies and xor-shifts, then x %
// 20001 gives 0..20000, which /10000 - 1 maps to -1..1 in steps of 0.0001. As a pure function of n
// it lets tests recompute the input of any frame.
float Noise(int64_t n) {
    uint32_t x = static_cast<uint32_t>(n) * 2654435761u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return static_cast<float>(x % 20001u) / 10000.0f - 1.0f;
}

// A biquad with the given settings fed by `input` (mono, heard in both channels).
struct FilterRig {
    PulledGraph graph;
    SignalSource source;
    BiquadNode filter;

    // Fields and parameter defaults are set before connecting so the first Prepare sees them; the
    // source is single-channel.
    FilterRig(int32_t type, float hz, float q, float gainDb, std::function<float(int64_t)> input,
              float detuneCents = 0.0f, int32_t rate = 44100)
        : graph(rate), source(&graph.context, std::move(input), 1), filter(&graph.context) {
        filter.type = type;
        filter.frequency->defaultValue = hz;
        filter.Q->defaultValue = q;
        filter.gain->defaultValue = gainDb;
        filter.detune->defaultValue = detuneCents;
        graph.Connect(&source, &filter);
        graph.ConnectToOutput(&filter);
    }
};

struct ResponseCase {
    int32_t type;
    float hz, q, gainDb;
    double probeHz;
    double expectedDb;
    double expectedPhase;  // degrees
};

// Responses at 44100 Hz in closed form, |H| and arg H of the coefficients evaluated in
// double precision (lowpass and highpass take their resonance in dB; shelves have slope 1).
const ResponseCase kResponses[] = {
    {0, 1000, 0, 0, 100, -0.000, -8.12},     {0, 1000, 0, 0, 1000, -3.010, -90.00},
    {0, 1000, 0, 0, 5000, -28.692, -164.27}, {0, 1000, 10, 0, 200, 0.334, -3.81},
    {0, 1000, 10, 0, 1000, 9.887, -90.00},   {0, 1000, 10, 0, 3000, -18.389, -173.26},
    {1, 2000, 0, 0, 200, -40.117, 171.93},   {1, 2000, 0, 0, 2000, -3.010, 90.00},
    {1, 2000, 0, 0, 10000, -0.003, 13.58},   {2, 1000, 2, 0, 250, -17.593, 82.42},
    {2, 1000, 2, 0, 1000, 0.000, 0.00},      {2, 1000, 2, 0, 4000, -17.828, -82.62},
    {3, 100, 1, 6, 20, 5.990, -5.85},        {3, 100, 1, 6, 100, 3.000, -27.58},
    {3, 100, 1, 6, 5000, 0.000, -0.54},      {4, 2500, 1, -10, 200, 0.000, -3.77},
    {4, 2500, 1, -10, 2500, -5.000, -44.85}, {4, 2500, 1, -10, 15000, -9.999, -4.73},
    {5, 900, 1, -7, 100, -0.097, -5.25},     {5, 900, 1, -7, 900, -7.000, 0.00},
    {5, 900, 1, -7, 10000, -0.043, 3.52},    {6, 1000, 1, 0, 300, 0.000, -36.43},
    {6, 1000, 1, 0, 1000, 0.000, 180.00},    {6, 1000, 1, 0, 5000, 0.000, 22.52},
    {7, 1000, 1, 0, 200, -0.184, -11.75},    {7, 1000, 1, 0, 1000, kNotchDepth, 0},
    {7, 1000, 1, 0, 5000, -0.169, 11.26},    {42, 1000, 0, 0, 1000, -3.010, -90.00},
};

// Each row gets a fresh rig. The row with type 42 expects exactly the type-0 response at 1000 Hz
// with Q 0, so that type must behave like type 0.
TEST(BiquadTest, SineProbesMatchTheClosedFormResponse) {
    for (const ResponseCase& c : kResponses) {
        // Radians per frame; for a 1000 Hz probe, 2π·1000/44100 ≈ 0.1425.
        const double w = 2.0 * M_PI * c.probeHz / kRate;
        FilterRig rig(c.type, c.hz, c.q, c.gainDb, [w](int64_t n) {
            return static_cast<float>(0.5 * std::sin(w * static_cast<double>(n)));
        });
        ASSERT_EQ(rig.graph.Prepare(), 0);
        const std::vector<float> out = rig.graph.Record(rig.filter, 6);
        // Six 4096-frame blocks are recorded and the fit starts at frame 12288, ignoring the first
        // three blocks of transient.
        const auto fit = FitSine(out, 3 * 4096, c.probeHz, kRate);  // after the filter has settled
        const double db = 20.0 * std::log10(fit.amplitude / 0.5);
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " at " << c.hz << " Hz, Q " << c.q << ", "
                                          << c.gainDb << " dB, probe " << c.probeHz << " Hz");
        if (c.expectedDb == kNotchDepth) {
            EXPECT_LT(db, -40.0);
            continue;
        }
        EXPECT_NEAR(db, c.expectedDb, 0.05);
        // remainder wraps the difference into [-180, 180], so a measured -179.8 against an
        // expected 180 counts as 0.2 degrees apart, not 359.8.
        EXPECT_NEAR(std::remainder(fit.phaseDegrees - c.expectedPhase, 360.0), 0.0, 0.5);
    }
}

struct ConstantCase {
    int32_t type;
    float hz, q, gainDb;
    double factor;  // the filter degenerates to out = factor · in
};

TEST(BiquadTest, FrequencyAtZeroOrNyquistAndZeroQDegenerateToConstants) {
    // 10^(6/20) ≈ 1.995, the whole-band factor expected when a shelf covers the band or a peaking
    // filter has Q 0.
    const double a2 = std::pow(10.0, 6.0 / 20.0);  // A² of +6 dB
    const ConstantCase cases[] = {
        {0, 0, 1, 0, 0},
        {0, 22050, 1, 0, 1},
        {0, 30000, 1, 0, 1},
        {1, 0, 1, 0, 1},
        {1, 22050, 1, 0, 0},
        {1, 40000, 1, 0, 0},
        {2, 0, 1, 0, 0},
        {2, 1000, 0, 0, 1},
        {2, 1000, -3, 0, 1},
        {2, 22050, 1, 0, 0},
        {3, 0, 1, 6, 1},
        {3, 22050, 1, 6, a2},
        {4, 0, 1, 6, a2},
        {4, 22050, 1, 6, 1},
        {5, 1000, 0, 6, a2},
        {5, 0, 1, 6, 1},
        {5, 22050, 1, 6, 1},
        {6, 1000, 0, 0, -1},
        {6, 0, 1, 0, 1},
        {6, 30000, 1, 0, 1},
        {7, 1000, 0, 0, 0},
        {7, 22050, 1, 0, 1},
        {1, 0, 0, 0, 1},  // a new section computes at once
        // Q 0 decides the all-pass and the notch before the frequency does.
        {6, 0, 0, 0, -1},
        {6, 22050, -2, 0, -1},
        {7, 0, 0, 0, 0},
        {7, 30000, 0, 0, 0},
    };
    // Every frame must equal factor times the noise within 2e-6; a highpass at 0 Hz (factor 1)
    // must output Noise(n) itself, a notch with Q 0 silence.
    for (const ConstantCase& c : cases) {
        FilterRig rig(c.type, c.hz, c.q, c.gainDb, Noise);
        ASSERT_EQ(rig.graph.Prepare(), 0);
        const std::vector<float> out = rig.graph.Record(rig.filter, 2, 1);
        for (int64_t n = 0; n < static_cast<int64_t>(out.size()); ++n) {
            ASSERT_NEAR(out[n], c.factor * Noise(n), 2e-6)
                << "type " << c.type << " at " << c.hz << " Hz, Q " << c.q << ", frame " << n;
        }
    }
}

// Exact equality: a peaking band at 0 dB must hand the input through bit for bit.
TEST(BiquadTest, PeakingAtZeroDbIsTransparent) {
    FilterRig rig(BiquadSection::kPeaking, 1000, 1.4f, 0, Noise);
    ASSERT_EQ(rig.graph.Prepare(), 0);
    const std::vector<float> out = rig.graph.Record(rig.filter, 2);
    for (int64_t n = 0; n < static_cast<int64_t>(out.size()); ++n) ASSERT_EQ(out[n], Noise(n)) << n;
}

// Negative detune must leave the output exactly as at 0 cents, while +1200 cents on 500 Hz gives
// 1000 Hz and must match the plain 1000 Hz render within 1e-5.
TEST(BiquadTest, OnlyPositiveDetuneShiftsTheFrequency) {
    auto render = [](float hz, float detune) {
        FilterRig rig(BiquadSection::kLowpass, hz, 3, 0, Noise, detune);
        EXPECT_EQ(rig.graph.Prepare(), 0);
        return rig.graph.Record(rig.filter, 2);
    };
    const std::vector<float> plain = render(1000, 0);
    EXPECT_EQ(render(1000, -1200), plain);
    const std::vector<float> octaveUp = render(500, 1200);
    for (size_t n = 0; n < plain.size(); ++n) ASSERT_NEAR(octaveUp[n], plain[n], 1e-5) << n;
}

TEST(BiquadTest, ParametersTakeEffectAtTheFrameTheyChange) {
    // Cut-off 0 silences a lowpass; 22050 Hz makes it a wire. The control switches at frame 5000.
    FilterRig rig(BiquadSection::kLowpass, 0, 1, 0, Noise);
    SignalSource control(
        &rig.graph.context, [](int64_t n) { return n < 5000 ? 0.0f : 22050.0f; }, 1);
    // The control drives the frequency parameter; frame 5000 falls inside the second 4096-frame
    // block, so the switch must happen mid-block at exactly that frame.
    rig.graph.Connect(&control, rig.filter.frequency.get());
    ASSERT_EQ(rig.graph.Prepare(), 0);
    const std::vector<float> out = rig.graph.Record(rig.filter, 2);
    for (int64_t n = 0; n < static_cast<int64_t>(out.size()); ++n) {
        ASSERT_EQ(out[n], n < 5000 ? 0.0f : Noise(n)) << n;
    }
}

TEST(BiquadTest, ReinitialiseAppliesANewTypeAndSampleRate) {
    FilterRig rig(BiquadSection::kLowpass, 0, 1, 0, Noise);
    ASSERT_EQ(rig.graph.Prepare(), 0);
    EXPECT_EQ(rig.graph.Record(rig.filter, 1)[100], 0.0f);  // a lowpass at 0 Hz is silent
    // Type changed on the live node, then Prepare again; the next Record continues the source at
    // frame 4096, hence Noise(4096 + 100).
    rig.filter.type = BiquadSection::kHighpass;
    ASSERT_EQ(rig.graph.Prepare(), 0);
    EXPECT_EQ(rig.graph.Record(rig.filter, 1)[100], Noise(4096 + 100));  // a highpass at 0 Hz passes

    // 30 kHz is above Nyquist at 44100 Hz (the lowpass passes everything) but a real
    // cut-off at 96000 Hz, where a 40 kHz sine is attenuated.
    const double w = 2.0 * M_PI * 40000.0 / 96000.0;
    FilterRig fast(BiquadSection::kLowpass, 30000, 0, 0,
                   [w](int64_t n) { return static_cast<float>(0.5 * std::sin(w * static_cast<double>(n))); });
    ASSERT_EQ(fast.graph.Prepare(), 0);
    // One block renders at 44100 Hz before the format switches to 96000 Hz and Prepare reruns, so
    // the filter must pick up the new rate rather than keep its first settings.
    fast.graph.PullBlock();
    fast.graph.context.SetDestinationFormat(96000, 2);
    ASSERT_EQ(fast.graph.Prepare(), 0);
    const std::vector<float> out = fast.graph.Record(fast.filter, 3);
    // Below 0.25 means more than about 6 dB down.
    EXPECT_LT(FitSine(out, 4096, 40000.0, 96000.0).amplitude, 0.5 * 0.5);
}

TEST(BiquadTest, ResetKeepsTheFilterHistory) {
    PulledGraph graph;
    SignalSource left(&graph.context, Noise, 1);
    BiquadNode filter(&graph.context);
    filter.type = BiquadSection::kBandpass;
    graph.Connect(&left, &filter);
    graph.ConnectToOutput(&filter);
    ASSERT_EQ(graph.Prepare(), 0);
    graph.PullBlock();
    // y1 after one block of noise through a bandpass with default settings; it must be non-zero
    // for the check after Reset to prove anything.
    const float y1 = filter.sections[0]->y1;
    ASSERT_NE(y1, 0.0f);
    filter.Reset();
    EXPECT_EQ(filter.sections[0]->y1, y1);
}

}  // namespace

// Blocks whose parameters hold still skip the per-frame check (and a flat band the arithmetic): the
// output must be the very same floats as frame-by-frame processing gives, across blocks that hold
// still, blocks that move, and the changes between them.
TEST(BiquadTest, StillBlocksGiveTheSameFloatsAsFrameByFrameProcessing) {
    struct Case {
        int32_t type;
        float hz, q, gainDb;
    };
    const Case cases[] = {
        {BiquadSection::kLowpass, 2000.0f, 3.0f, 0.0f},     {BiquadSection::kHighpass, 500.0f, 0.0f, 0.0f},
        {BiquadSection::kBandpass, 1000.0f, 1.4f, 0.0f},    {BiquadSection::kLowshelf, 100.0f, 1.0f, 6.0f},
        {BiquadSection::kHighshelf, 2500.0f, 1.0f, -10.0f}, {BiquadSection::kPeaking, 60.0f, 1.4f, 0.0f},
        {BiquadSection::kPeaking, 4000.0f, 1.4f, 4.5f},     {BiquadSection::kAllpass, 800.0f, 0.7f, 0.0f},
        {BiquadSection::kNotch, 50.0f, 2.0f, 0.0f}};
    constexpr int64_t kFrames = 512;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << k.type << " at " << k.hz << " Hz, " << k.gainDb << " dB");
        // framewise always runs the per-frame Process; still and the pair use the constant paths
        // on still blocks. Each must equal framewise at every block, so their filter state must
        // stay identical too.
        BiquadSection still(44100.0f), framewise(44100.0f), pairLeft(44100.0f), pairRight(44100.0f);
        for (BiquadSection* section : {&still, &framewise, &pairLeft, &pairRight})
            section->Configure(k.type, 44100.0f);
        std::vector<float> in(kFrames), f(kFrames), g(kFrames), q(kFrames), d(kFrames, 0.0f);
        std::vector<float> a(kFrames), b(kFrames), left(kFrames), right(kFrames);
        for (int block = 0; block < 6; ++block) {
            // Blocks 2 and 3 move the frequency (and the gain) along a ramp; the others hold still, the
            // last ones at new settings.
            const bool moving = block == 2 || block == 3;
            // Blocks 4 and 5 hold at 1.5 times the frequency and block 5 also drops the gain to 0
            // dB, so still blocks follow setting changes.
            const float hz = block < 4 ? k.hz : k.hz * 1.5f;
            const float gain = block < 5 ? k.gainDb : 0.0f;
            for (int64_t i = 0; i < kFrames; ++i) {
                in[i] = Noise(block * kFrames + i);
                // In moving blocks the frequency climbs 0.1% per frame, reaching about 1.511·hz at
                // frame 511, and the gain 0.01 dB per frame.
                f[i] = moving ? hz * (1.0f + 0.001f * static_cast<float>(i)) : hz;
                g[i] = moving ? gain + 0.01f * static_cast<float>(i) : gain;
                q[i] = k.q;
            }
            framewise.Process(in.data(), f.data(), g.data(), q.data(), d.data(), kFrames, b.data());
            if (moving) {
                still.Process(in.data(), f.data(), g.data(), q.data(), d.data(), kFrames, a.data());
                pairLeft.Process(in.data(), f.data(), g.data(), q.data(), d.data(), kFrames, left.data());
                pairRight.Process(in.data(), f.data(), g.data(), q.data(), d.data(), kFrames, right.data());
            } else {
                still.ProcessConstant(in.data(), hz, gain, k.q, 0.0f, kFrames, a.data());
                // Both sides get the same input, so left and right must each equal the framewise
                // output exactly.
                BiquadSection::ProcessConstantPair(pairLeft, pairRight, in.data(), in.data(), hz, gain, k.q,
                                                   0.0f, kFrames, left.data(), right.data());
            }
            ASSERT_EQ(a, b) << "block " << block;
            ASSERT_EQ(left, b) << "block " << block;
            ASSERT_EQ(right, b) << "block " << block;
        }
    }
}
