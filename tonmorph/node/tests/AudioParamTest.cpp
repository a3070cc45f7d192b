/*
 * Tests AudioTimeline's search, value interpolation and target insertion, then AudioParam
 * rendering a block of values from its default, its events and connected audio. Events are written
 * as {time in ms, value, kind}. Kind 1 ramps linearly into its event, kind 2 ramps exponentially
 * into it, and kind 0 leaves the default until the event's time.
 */
#include <gtest/gtest.h>

#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/AudioParam.h"
#include "tonmorph/node/AudioTimeline.h"
#include "tonmorph/node/tests/TestNodes.h"

using kelvane::AudioTimeline;
using kelvane::node::AudioContext;
using kelvane::node::AudioParam;
using kelvane::node::testkit::SignalSource;

namespace {

AudioTimeline Timeline(std::vector<AudioTimeline::Event> events, float defaultValue = 0.0f) {
    AudioTimeline t;
    t.events = std::move(events);
    t.defaultValue = defaultValue;
    return t;
}

TEST(AudioTimeline, FindReturnsExactIndexOrInsertionPoint) {
    const AudioTimeline t = Timeline({{10, 1, 0}, {20, 2, 0}, {30, 3, 0}});
    struct Case {
        int64_t time;
        int64_t index;
        bool exact;
    };
    for (const Case& c : {Case{0, 0, false}, Case{10, 0, true}, Case{15, 1, false}, Case{20, 1, true},
                          Case{30, 2, true}, Case{31, 3, false}}) {
        // Starting from the opposite value shows that Find writes the flag in every case.
        bool exact = !c.exact;
        EXPECT_EQ(t.Find(c.time, &exact), c.index) << "t=" << c.time;
        EXPECT_EQ(exact, c.exact) << "t=" << c.time;
    }
    bool exact = true;
    EXPECT_EQ(AudioTimeline{}.Find(5, &exact), 0);
    EXPECT_FALSE(exact);
}

TEST(AudioTimeline, ValueAtFollowsRampsAndPoints) {
    const AudioTimeline t = Timeline({{0, 1.0f, 0}, {100, 3.0f, 1}, {200, 12.0f, 2}, {300, 7.0f, 0}}, -1.0f);
    EXPECT_FLOAT_EQ(t.ValueAt(0), 1.0f);     // exactly at the first event
    EXPECT_FLOAT_EQ(t.ValueAt(50), 2.0f);    // linear ramp midway
    EXPECT_FLOAT_EQ(t.ValueAt(150), 6.0f);   // exponential: 3 * 4^0.5
    EXPECT_FLOAT_EQ(t.ValueAt(250), -1.0f);  // before a point event: the default
    EXPECT_FLOAT_EQ(t.ValueAt(300), 7.0f);
    EXPECT_FLOAT_EQ(t.ValueAt(1000), 7.0f);  // after the last event
    EXPECT_FLOAT_EQ(Timeline({{10, 5.0f, 0}}, 2.0f).ValueAt(9), 2.0f);
    EXPECT_FLOAT_EQ(Timeline({{0, 0.0f, 0}, {10, 5.0f, 2}}).ValueAt(5), 0.0f);  // exponential from zero
}

TEST(AudioTimeline, SetTargetAt10MsInsertsOrRetargets) {
    AudioTimeline t = Timeline({{0, 1, 0}, {20, 2, 0}});
    // With events at 0 and 20 ms and none at 10, a kind-2 event is inserted at 10 ms. The second
    // call finds it and only changes its value.
    t.SetTargetAt10Ms(0.5f);
    ASSERT_EQ(t.events.size(), 3u);
    EXPECT_EQ(t.events[1].timeMs, 10);
    EXPECT_EQ(t.events[1].kind, 2);
    t.SetTargetAt10Ms(0.7f);
    ASSERT_EQ(t.events.size(), 3u);
    EXPECT_FLOAT_EQ(t.events[1].value, 0.7f);
}

class AudioParamTest : public ::testing::Test {
  protected:
    AudioContext context;
    AudioParam param{&context};

    void SetUp() override { param.Initialize(1000, 8); }  // 1 frame per millisecond
};

TEST_F(AudioParamTest, WithoutEventsOrInputOutputsTheDefault) {
    param.defaultValue = 0.3f;
    EXPECT_EQ(param.Pull(0), 8);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(param.ValueOfFrame(i), 0.3f);
}

TEST_F(AudioParamTest, EventSwitchesAtItsTimeAndTimeAdvancesPerBlock) {
    param.defaultValue = 1.0f;
    param.events = {{10, 4.0f, 2}};
    param.Pull(0);  // frames 0..7 (ms 0..7)
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(param.ValueOfFrame(i), 1.0f);
    // This block covers ms 8..15, so frame 2 is ms 10, where the event's value takes over; frame 1
    // still has the default.
    param.Pull(0);  // ms 8..15
    EXPECT_FLOAT_EQ(param.ValueOfFrame(1), 1.0f);
    EXPECT_FLOAT_EQ(param.ValueOfFrame(2), 4.0f);
    param.Reset();
    // Reset rewinds the param's time, so the next block again starts at ms 0, before the event.
    param.Pull(0);
    EXPECT_FLOAT_EQ(param.ValueOfFrame(7), 1.0f);
}

TEST_F(AudioParamTest, AddsConnectedAudio) {
    SignalSource modulator(
        &context, [](int64_t f) { return 0.01f * static_cast<float>(f); }, 1);
    // The modulator runs at the param's rate and block size, so frame i of both lines up. Frame 5
    // carries 0.05, which is added to the default of 1.0.
    modulator.Initialize(1000, 8);
    context.Connect(&modulator, &param);
    param.defaultValue = 1.0f;
    modulator.Pull(0);
    param.Pull(0);
    EXPECT_FLOAT_EQ(param.ValueOfFrame(0), 1.0f);
    EXPECT_FLOAT_EQ(param.ValueOfFrame(5), 1.05f);
    modulator.Dispose();
    param.Dispose();
}

}  // namespace
