#include <gtest/gtest.h>

#include <vector>

#include "tonmorph/dsp/OverlapAdd.h"

namespace kelvane::dsp {
namespace {

// Leaves every frame as it is, so the output is the input shaped only by the window applied twice.
class PassThroughFrames : public OverlapAdd {
  public:
    void Analyze() override { ++frames; }
    void Modify() override {}
    void Synthesize() override {}

    int64_t frames = 0;
};

std::vector<float> PopAll(OverlapAdd& engine) {
    std::vector<float> out(static_cast<size_t>(engine.OutputQueue().size));
    out.resize(static_cast<size_t>(engine.Pop(out.data(), static_cast<int64_t>(out.size()), true)));
    return out;
}

std::vector<float> PassThrough(int64_t frameSize, int64_t hop, const std::vector<float>& input) {
    PassThroughFrames engine;
    EXPECT_EQ(engine.Initialize(frameSize, hop, hop), kDspOk);
    engine.Push(input.data(), static_cast<int64_t>(input.size()));
    return PopAll(engine);
}

TEST(OverlapAdd, OutputIsTheInputOneHopLateAtTheSquaredWindowOverlapGain) {
    constexpr int64_t kFrame = 256;
    constexpr int64_t kHop = 64;
    constexpr size_t kLength = 2048;
    constexpr size_t kImpulseAt = 777;

    const std::vector<float> steady = PassThrough(kFrame, kHop, std::vector<float>(kLength, 1.0f));
    std::vector<float> impulse(kLength, 0.0f);
    impulse[kImpulseAt] = 1.0f;
    const std::vector<float> response = PassThrough(kFrame, kHop, impulse);

    // Frames start at multiples of the hop over an input preceded by one hop of zeros, so output m
    // holds input m - hop. The last frame ends at the input's end: the output is that much shorter.
    ASSERT_EQ(steady.size(), kLength + kHop - (kFrame - kHop));
    for (size_t m = 0; m < static_cast<size_t>(kHop); ++m) ASSERT_EQ(steady[m], 0.0f) << m;
    // Once four frames overlap, a Hamming window applied twice sums to about 1.59, unnormalised.
    for (size_t m = kFrame; m < steady.size(); ++m) ASSERT_NEAR(steady[m], 1.585f, 0.01f) << m;

    for (size_t m = 0; m < response.size(); ++m) {
        if (m == kImpulseAt + kHop) {
            EXPECT_FLOAT_EQ(response[m], steady[m]);
        } else {
            ASSERT_EQ(response[m], 0.0f) << m;
        }
    }
}

TEST(OverlapAdd, RunsEveryCompleteFrameAndEmitsOneSynthesisHopPerFrame) {
    struct Case {
        int64_t frameSize, analysisHop, synthesisHop;
        std::vector<int64_t> pushes;
        int64_t frames;
    };
    const std::vector<Case> cases = {
        {64, 16, 16, {64}, 2},           // one hop of leading zeros plus 64 samples: frames at 0 and 16
        {64, 16, 8, {64, 64}, 6},        // then four more at 0, 16, 32, 48 of the 112 queued
        {64, 16, 32, {10, 10, 100}, 5},  // nothing until a whole frame is queued
        {64, 16, 16, {47}, 0},           // one sample short of the first frame
        {8, 8, 8, {8, 8, 8}, 4},         // no overlap: two frames, then one per push
        {2, 1, 2, {5}, 5},               // a synthesis hop of the whole frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frameSize << " hops " << c.analysisHop << "/"
                                        << c.synthesisHop << " frames " << c.frames);
        PassThroughFrames engine;
        ASSERT_EQ(engine.Initialize(c.frameSize, c.analysisHop, c.synthesisHop), kDspOk);
        int64_t pushed = c.analysisHop;
        for (const int64_t count : c.pushes) {
            engine.Push(std::vector<float>(static_cast<size_t>(count), 0.5f).data(), count);
            pushed += count;
        }
        EXPECT_EQ(engine.frames, c.frames);
        EXPECT_EQ(engine.OutputQueue().size, c.frames * c.synthesisHop);
        EXPECT_EQ(engine.InputQueue().size, pushed - c.frames * c.analysisHop);
        EXPECT_LT(engine.InputQueue().size, c.frameSize);
    }
}

TEST(OverlapAdd, PopReadsAllOrNothingUnlessPartialReadsAreAllowed) {
    struct Case {
        int64_t request;
        bool allowPartial;
        int64_t returned;
    };
    const std::vector<float> input = [] {
        std::vector<float> ramp(64);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i + 1);
        return ramp;
    }();
    const std::vector<float> all = PassThrough(64, 16, input);  // 2 frames, 32 samples queued
    ASSERT_EQ(all.size(), 32u);

    for (const Case c : {Case{16, false, 16}, Case{32, false, 32}, Case{33, false, 0}, Case{33, true, 32},
                         Case{4096, false, 0}, Case{0, true, 0}, Case{-3, true, 0}}) {
        SCOPED_TRACE(testing::Message() << "request " << c.request << " partial " << c.allowPartial);
        PassThroughFrames engine;
        ASSERT_EQ(engine.Initialize(64, 16, 16), kDspOk);
        engine.Push(input.data(), static_cast<int64_t>(input.size()));
        std::vector<float> out(4096, -1.0f);
        ASSERT_EQ(engine.Pop(out.data(), c.request, c.allowPartial), c.returned);
        EXPECT_EQ(engine.OutputQueue().size, 32 - c.returned);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + c.returned),
                  std::vector<float>(all.begin(), all.begin() + c.returned));
        EXPECT_EQ(out[static_cast<size_t>(c.returned)], -1.0f);  // nothing written beyond the count read
    }
}

TEST(OverlapAdd, PopIntoGrowsTheDestinationToTheRequest) {
    PassThroughFrames engine;
    ASSERT_EQ(engine.Initialize(64, 16, 16), kDspOk);
    const std::vector<float> input(64, 1.0f);
    engine.Push(input.data(), 64);

    Buffer<float> out(4);
    ASSERT_EQ(engine.PopInto(out, 20, false), 20);
    EXPECT_GE(out.capacity, 20);
    EXPECT_EQ(engine.OutputQueue().size, 12);
}

TEST(OverlapAdd, InitializeAgainKeepsQueuedOutputAndTheStartOfPendingInput) {
    std::vector<float> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i + 1);
    PassThroughFrames engine;
    ASSERT_EQ(engine.Initialize(64, 16, 16), kDspOk);
    engine.Push(ramp.data(), 64);  // two frames; ramp[16..63] stays pending
    ASSERT_EQ(engine.OutputQueue().size, 32);
    ASSERT_EQ(engine.InputQueue().size, 48);

    ASSERT_EQ(engine.Initialize(64, 8, 8), kDspOk);
    EXPECT_EQ(engine.OutputQueue().size, 32);
    ASSERT_EQ(engine.InputQueue().size, 8);
    EXPECT_EQ(std::vector<float>(engine.InputQueue().data, engine.InputQueue().data + 8),
              std::vector<float>(ramp.begin() + 16, ramp.begin() + 24));

    // Growing the queue again must show zeros, not the samples the shrink left in storage.
    ASSERT_EQ(engine.Initialize(64, 32, 32), kDspOk);
    ASSERT_EQ(engine.InputQueue().size, 32);
    EXPECT_EQ(engine.InputQueue().data[7], ramp[23]);
    for (int64_t i = 8; i < 32; ++i) EXPECT_EQ(engine.InputQueue().data[i], 0.0f) << i;
}

TEST(OverlapAdd, RefusedInitializeLeavesAnIdleEngineThatOnlyDrainsQueuedOutput) {
    struct Case {
        int64_t frameSize, analysisHop, synthesisHop;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {1, 1, 1, kDspInvalidArgument},  // the window divides by N - 1
        {0, 1, 1, kDspInvalidArgument},
        {-64, 16, 16, kDspInvalidArgument},
        {64, 0, 16, kDspInvalidArgument},
        {64, 16, 0, kDspInvalidArgument},
        {64, 65, 16, kDspInvalidArgument},
        {64, 16, 65, kDspInvalidArgument},
        {64, -16, 16, kDspInvalidArgument},
        {int64_t{1} << 62, 1, 1, kDspOutOfMemory},  // more floats than memory can address
    };
    const std::vector<float> input(256, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "frame " << c.frameSize << " hops " << c.analysisHop << "/" << c.synthesisHop);
        PassThroughFrames engine;
        ASSERT_EQ(engine.Initialize(64, 16, 16), kDspOk);
        engine.Push(input.data(), 64);
        ASSERT_EQ(engine.OutputQueue().size, 32);

        EXPECT_EQ(engine.Initialize(c.frameSize, c.analysisHop, c.synthesisHop), c.code);
        EXPECT_FALSE(engine.IsReady());
        engine.Push(input.data(), static_cast<int64_t>(input.size()));
        EXPECT_EQ(engine.frames, 2);  // input is discarded, no frame runs
        EXPECT_EQ(engine.InputQueue().size, 0);
        std::vector<float> out(4096);
        EXPECT_EQ(engine.Pop(out.data(), 4096, true), 32);  // what was finished before stays poppable
        engine.Clear();
        engine.RunFrames();
        EXPECT_EQ(engine.Pop(out.data(), 4096, true), 0);
        EXPECT_EQ(engine.frames, 2);
    }
}

TEST(OverlapAdd, ReleaseFreesEverythingAndInitializeRevivesTheEngine) {
    const std::vector<float> input(300, 0.25f);
    PassThroughFrames engine;
    ASSERT_EQ(engine.Initialize(64, 16, 16), kDspOk);
    engine.Push(input.data(), 300);
    engine.Release();
    EXPECT_FALSE(engine.IsReady());
    EXPECT_EQ(engine.OutputQueue().capacity, 0);
    EXPECT_EQ(engine.InputQueue().capacity, 0);
    engine.Push(input.data(), 300);
    float out[8];
    EXPECT_EQ(engine.Pop(out, 8, true), 0);

    ASSERT_EQ(engine.Initialize(64, 16, 16), kDspOk);
    engine.Push(input.data(), 300);
    EXPECT_EQ(PopAll(engine), PassThrough(64, 16, input));
}

}  // namespace
}  // namespace kelvane::dsp
