/*
 * Checks WaveShaperNode curve lookup and DistortionNode's soft-clip curve by feeding a constant
 * into a freshly pulled graph and reading one output sample. Shape wires a constant SignalSource
 * through the shaper to the discarding output, prepares, pulls one block and returns sample 9,
 * after requiring both channels to agree. Each case builds a new PulledGraph, because Shape
 * connects and prepares the graph once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tonmorph/node/DistortionNode.h"
#include "tonmorph/node/WaveShaperNode.h"
#include "tonmorph/node/tests/PulledGraph.h"
#include "tonmorph/node/tests/TestNodes.h"

using namespace kelvane::node;
using kelvane::node::testkit::PulledGraph;
using kelvane::node::testkit::SignalSource;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Output of `shaper` for a constant input, on both channels.
float Shape(WaveShaperNode& shaper, PulledGraph& graph, float input) {
    SignalSource source(&graph.context, [input](int64_t) { return input; });
    graph.Connect(&source, &shaper);
    graph.ConnectToOutput(&shaper);
    EXPECT_EQ(graph.Prepare(), 0);
    graph.PullBlock();
    // Both channels carry the same constant, so shaping must treat them alike.
    EXPECT_EQ(shaper.outputBus->Samples(1)[9], shaper.outputBus->Samples(0)[9]);
    return shaper.outputBus->Samples(0)[9];
}

struct ShapeCase {
    std::vector<float> curve;
    int64_t curveLength;  // as declared by the owner
    float input;
    float expected;
};

TEST(WaveShaperTest, CurveIsInterpolatedOverMinusOneToOneAndItsEndsAreHeld) {
    const std::vector<float> line = {-1, 1};
    const std::vector<float> tent = {0, 1, 0};
    // Four entries spread over [-1, 1] sit at -1, -1/3, 1/3 and 1: input 0 is midway between 4 and
    // 8, giving 6, and -1/3 hits 4 exactly.
    const std::vector<float> steps = {2, 4, 8, 16};
    const ShapeCase cases[] = {
        {line, 2, -2, -1},        {line, 2, -1, -1},       {line, 2, -0.5f, -0.5f}, {line, 2, 0.3f, 0.3f},
        {line, 2, 1, 1},          {line, 2, 1.5f, 1},      {line, 2, kNaN, -1},     {tent, 3, -0.5f, 0.5f},
        {tent, 3, 0, 1},          {tent, 3, 0.75f, 0.25f}, {steps, 4, 0, 6},        {steps, 4, -1.0f / 3, 4},
        {line, 1000, 0.3f, 0.3f},  // a length beyond the stored entries reads only those
        {{}, 0, 0.3f, 0.3f},       // no curve: the input passes
        {{}, 0, 1.7f, 1.7f},
    };
    for (const ShapeCase& c : cases) {
        PulledGraph graph;
        WaveShaperNode shaper(&graph.context);
        // The length is overridden after SetCurve, so cases can declare more entries than are
        // stored, or none.
        ASSERT_TRUE(shaper.SetCurve(c.curve.data(), static_cast<int64_t>(c.curve.size())));
        shaper.curveLength = c.curveLength;
        EXPECT_NEAR(Shape(shaper, graph, c.input), c.expected, 1e-6)
            << c.curve.size() << " entries, input " << c.input;
    }
}

// The soft-clipping curve in closed form, with x the input.
double Clip(double amount, double x) {
    // With amount 0.5, a is 50 and x = 1 gives 53 * 0.349 / 53.14, about 0.348.
    const double a = amount * 100.0;
    return (a + 3.0) * x * 20.0 * (M_PI / 180.0) / (std::fabs(x) * a + M_PI);
}

TEST(DistortionTest, InitializeBuildsOneEntryPerHertzOfTheSoftClipper) {
    for (const double amount : {0.5, 1.0}) {
        for (const float input : {0.0f, 0.01f, -0.01f, 0.25f, -0.5f, 1.0f, -1.0f, 3.0f}) {
            PulledGraph graph;
            DistortionNode distortion(&graph.context);
            distortion.amount = static_cast<float>(amount);
            const float out = Shape(distortion, graph, input);
            // One curve entry per hertz of the graph's 44100 Hz rate.
            EXPECT_EQ(distortion.curveLength, 44100);
            // Entries sit 2/44100 apart; reading between them costs at most ~1e-3.
            EXPECT_NEAR(out, Clip(amount, std::clamp(input, -1.0f, 1.0f)), 1e-3)
                << "amount " << amount << ", input " << input;
        }
    }
}

TEST(DistortionTest, EveryInitializeRebuildsTheCurveForTheRateAndAmount) {
    PulledGraph graph;
    SignalSource source(&graph.context, [](int64_t) { return 0.01f; });
    DistortionNode distortion(&graph.context);
    graph.Connect(&source, &distortion);
    graph.ConnectToOutput(&distortion);
    ASSERT_EQ(graph.Prepare(), 0);
    graph.PullBlock();
    EXPECT_NEAR(distortion.outputBus->Samples(0)[0], Clip(0.5, 0.01), 1e-3);

    distortion.amount = 1.0f;
    // Halving the rate halves the entry count on the next Prepare, doubling the spacing, so the
    // tolerance doubles to 2e-3.
    graph.context.SetDestinationFormat(22050, 2);
    ASSERT_EQ(graph.Prepare(), 0);
    EXPECT_EQ(distortion.curveLength, 22050);
    graph.PullBlock();
    EXPECT_NEAR(distortion.outputBus->Samples(0)[0], Clip(1.0, 0.01), 2e-3);

    // Dispose must release the curve, leaving no length and no data.
    distortion.Dispose();
    EXPECT_EQ(distortion.curveLength, 0);
    EXPECT_EQ(distortion.curve.data, nullptr);
}

}  // namespace
