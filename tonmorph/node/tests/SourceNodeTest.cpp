/*
 * Exercises BufferNode playback of numbered mono material: ranges in milliseconds, start delays,
 * looping, seeking, wrap-around reads and stop/reset. The SourceTest fixture loads material whose
 * frame f holds f + 1, calls Initialize, and pulls the source one 4096-frame block at a time,
 * recording the frame count it returns, the silent flag and the whole block. PlayToEnd keeps only
 * non-zero samples, so what it returns is exactly the material heard, in order, with the gaps and
 * delays removed.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/BufferNode.h"

using namespace kelvane::node;
using kelvane::AudioBus;

namespace {

constexpr int64_t kBlock = 4096;

// Material whose frame f holds f + 1, so silence (0) is told apart from frame 0.
std::unique_ptr<AudioBus> Numbered(int64_t frames, int32_t rate = 44100) {
    // Mono material at 44100 Hz whose frame count is set before it is filled; the bus is marked
    // non-silent so a source reading it is expected to produce signal.
    auto bus = std::make_unique<AudioBus>(1, frames, rate);
    bus->SetFrames(frames);
    for (int64_t f = 0; f < frames; ++f) bus->Samples(0)[f] = static_cast<float>(f + 1);
    bus->silent = false;
    return bus;
}

struct Block {
    int64_t frames;
    bool silent;
    // All kBlock samples, including any past the returned frame count, so a test can see where
    // silence begins.
    std::vector<float> samples;  // the whole block of channel 0
};

class SourceTest : public ::testing::Test {
  protected:
    AudioContext context;
    BufferNode source{&context};

    void Load(int64_t frames) {
        auto bus = Numbered(frames);
        source.SetBuffer(bus.get());
    }
    Block Pull() {
        Block b;
        // The flags argument is 0; the returned count is how many frames of this block the source
        // filled.
        b.frames = source.Pull(0);
        b.silent = source.outputBus->silent;
        b.samples.assign(source.outputBus->Samples(0), source.outputBus->Samples(0) + kBlock);
        return b;
    }
    // Pulls until the source returns 0 with a silent bus (or maxBlocks); returns the
    // material frames heard, in order, skipping silence.
    std::vector<float> PlayToEnd(int maxBlocks = 200) {
        std::vector<float> heard;
        for (int i = 0; i < maxBlocks; ++i) {
            Block b = Pull();
            // All three conditions must hold: the end block reports frames with a non-silent bus,
            // and only a later pull returns 0 with a silent bus once `ended` is set.
            if (b.frames == 0 && b.silent && source.ended) break;
            // Dropping zeros is lossless here, because every material frame holds at least 1.
            for (float v : b.samples)
                if (v != 0.0f) heard.push_back(v);
        }
        return heard;
    }
};

TEST_F(SourceTest, TwoRangesPlayExactlyTheirFramesAcrossBlockBoundaries) {
    // Four seconds of material; ranges [0, 1000) and [2000, 3000) ms become frames [0, 44100) and
    // [88200, 132300), 88200 frames in all.
    Load(4 * 44100);
    const int32_t ms[] = {0, 1000, 2000, 3000};
    ASSERT_EQ(source.SetRanges(ms, 4), 0);
    ASSERT_EQ(source.Initialize(44100, kBlock), 0);
    const std::vector<float> heard = PlayToEnd();
    ASSERT_EQ(heard.size(), 88200u);
    EXPECT_EQ(heard[44099], 44100.0f);   // last frame of the first range
    EXPECT_EQ(heard[44100], 88201.0f);   // continues at frame 88200 of the material
    EXPECT_EQ(heard.back(), 132300.0f);  // frame 132299
}

TEST_F(SourceTest, StartDelaySpansBlocksThenTheEndBlockIsReportedOnce) {
    Load(8820);  // 200 ms: ranges are whole milliseconds, so the length is one
    // 100 ms of delay is 4410 frames: the first block is all delay, and 314 delay frames spill
    // into the second.
    ASSERT_EQ(source.StartAt(100), 0);
    ASSERT_EQ(source.Initialize(44100, kBlock), 0);
    const Block first = Pull();
    EXPECT_EQ(first.frames, 0);  // a whole block of delay
    const Block second = Pull();
    // The second block holds 314 frames of delay, then 3782 material frames from frame 0.
    EXPECT_EQ(second.frames, kBlock - 314);  // 4410 - 4096 frames of delay remain
    EXPECT_EQ(second.samples[313], 0.0f);
    EXPECT_EQ(second.samples[314], 1.0f);
    const Block third = Pull();
    EXPECT_EQ(third.frames, kBlock);
    const Block fourth = Pull();  // the material ends in this block
    // 8820 - 3782 - 4096 leaves 942 material frames in the fourth block, the last holding 8820.
    EXPECT_EQ(fourth.frames, 8820 - (kBlock - 314) - kBlock);
    EXPECT_EQ(fourth.samples[fourth.frames - 1], 8820.0f);
    const Block endBlock = Pull();
    // After the material, one full block of zeros counts as produced and non-silent before the
    // source reports 0.
    EXPECT_EQ(endBlock.frames, kBlock);
    EXPECT_FALSE(endBlock.silent);  // silence that still counts as signal
    EXPECT_EQ(endBlock.samples[0], 0.0f);
    const Block after = Pull();
    EXPECT_EQ(after.frames, 0);
    EXPECT_TRUE(after.silent);
}

TEST_F(SourceTest, LoopContinuesFromTheFirstRangeWithoutAGap) {
    // 2205 frames looped from frame 0: in one 4096-frame block, index 2205 wraps back to value 1
    // with no zero between.
    Load(2205);  // 50 ms
    source.loop = true;
    ASSERT_EQ(source.StartAt(0), 0);
    ASSERT_EQ(source.Initialize(44100, kBlock), 0);
    const Block b = Pull();
    EXPECT_EQ(b.frames, kBlock);
    for (int64_t i = 0; i < kBlock; ++i) ASSERT_EQ(b.samples[i], static_cast<float>(i % 2205 + 1)) << i;
}

TEST_F(SourceTest, RangesAreClampedOrderedAndWidened) {
    Load(44100 * 3);
    // [2000, 1000] becomes one millisecond from 2000; [500, 9000] is clipped to the duration but
    // starts after the previous end; [2500, 2500] collapses and plays nothing.
    const int32_t ms[] = {2000, 1000, 2500, 2500, 500, 9000};
    ASSERT_EQ(source.SetRanges(ms, 6), 0);
    // Three ranges survive: the reversed pair, the collapsed one and the clipped one.
    ASSERT_EQ(source.ranges.size(), 3u);
    EXPECT_EQ(source.ranges[0].start, 88200);
    // One millisecond at 44100 Hz is 44.1 frames, kept as 44.
    EXPECT_EQ(source.ranges[0].end, 88244);  // 44 frames
    EXPECT_EQ(source.ranges[1].start, source.ranges[1].end - 0);
    // 2500 ms, the previous range's end, because a range may not start before the previous range
    // ends.
    EXPECT_EQ(source.ranges[2].start, 110250);
    // Clipped to the three-second material, 132300 frames.
    EXPECT_EQ(source.ranges[2].end, 132300);
    ASSERT_EQ(source.Initialize(44100, kBlock), 0);
    const std::vector<float> heard = PlayToEnd();
    // The collapsed range adds nothing, so only 44 frames and then 22050 frames are heard.
    EXPECT_EQ(heard.size(), 44u + (132300u - 110250u));
    EXPECT_EQ(heard.front(), 88201.0f);
    EXPECT_EQ(heard[44], 110251.0f);
}

TEST_F(SourceTest, LoopingOverOnlyEmptyRangesDoesNotHang) {
    // One range [500, 500) ms, which is empty; with looping on, playback has no frames to find.
    Load(44100);
    source.loop = true;
    const int32_t ms[] = {500, 500};
    ASSERT_EQ(source.SetRanges(ms, 2), 0);
    ASSERT_EQ(source.Initialize(44100, kBlock), 0);
    // The pull runs on another thread so the test can bound its wait to ten seconds; a finished
    // pull must report 0 frames.
    auto pulled = std::async(std::launch::async, [&] { return source.Pull(0); });
    ASSERT_EQ(pulled.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(pulled.get(), 0);
}

TEST_F(SourceTest, SeekMsLandsInsideARangeRefusesTheGapsAndNeedsSomethingLoaded) {
    // A node with no buffer refuses both ranges and a start with the same error code.
    BufferNode empty(&context);
    const int32_t ms[] = {0, 100};
    EXPECT_EQ(empty.SetRanges(ms, 2), -509);
    EXPECT_EQ(empty.StartAt(0), -509);

    Load(44100 * 2);
    // Ranges [0, 500) and [1000, 1500) ms of two-second material.
    const int32_t two[] = {0, 500, 1000, 1500};
    ASSERT_EQ(source.SetRanges(two, 4), 0);
    ASSERT_EQ(source.Initialize(44100, kBlock), 0);
    EXPECT_EQ(source.SeekMs(0), 0);  // already there
    // 700 ms lies in the gap between the ranges and is refused.
    EXPECT_EQ(source.SeekMs(700), -511);
    // 1200 ms is frame 52920 (1200 * 44.1), inside the second range, so the cursor moves there and
    // rangeIndex becomes 1; the return value is the new frame.
    EXPECT_EQ(source.SeekMs(1200), 52920);
    EXPECT_EQ(source.cursor, 52920);
    EXPECT_EQ(source.rangeIndex, 1);
    // The duration is that of the material, 2000 ms, not the 1000 ms the ranges cover.
    EXPECT_EQ(source.DurationMs(), 2000);
}

TEST_F(SourceTest, BufferReadsWrapAround) {
    Load(1000);
    ASSERT_EQ(source.StartAt(0), 0);
    ASSERT_EQ(source.Initialize(44100, kBlock), 0);
    // 300 frames from frame 900 of 1000: 100 frames reach the end (values 901 to 1000), and the
    // remaining 200 wrap to frames 0 to 199 (values 1 to 200).
    source.cursor = 900;
    EXPECT_EQ(source.ReadFrames(0, 300), 300);
    const float* out = source.outputBus->Samples(0);
    EXPECT_EQ(out[0], 901.0f);
    EXPECT_EQ(out[99], 1000.0f);
    EXPECT_EQ(out[100], 1.0f);
    EXPECT_EQ(out[299], 200.0f);
}

TEST_F(SourceTest, StopDisarmsAndResetKeepsTheOnceInALifeState) {
    Load(5000);
    ASSERT_EQ(source.StartAt(0), 0);
    ASSERT_EQ(source.Initialize(44100, kBlock), 0);
    // 5000 frames are more than one block, so the first pull is full.
    EXPECT_EQ(Pull().frames, kBlock);
    source.Stop();
    EXPECT_EQ(Pull().frames, 0);
    // Reset clears the produced count but keeps `started`, so a reset source is still counted as
    // started.
    source.Reset();
    EXPECT_EQ(source.produced, 0);
    EXPECT_TRUE(source.started);
}

}  // namespace
