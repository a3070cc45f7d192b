#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "tonmorph/effect/Robot4Node.h"

using effect::Random15;
using effect::Robot4Node;

namespace {

// One Robot4Node outside any context, fed a block directly.
class Robot4Block {
  public:
    Robot4Node node{nullptr};

    explicit Robot4Block(int64_t frames, int16_t channels = 2) {
        node.channels = channels;
        node.Initialize(44100, frames);
    }
    ~Robot4Block() { node.Dispose(); }

    // Channel by channel output for the input in(c, j).
    std::vector<std::vector<float>> Run(const std::function<float(int, int64_t)>& in) {
        kelvane::AudioBus& sum = *node.summingBus;
        for (int c = 0; c < sum.channels; ++c) {
            for (int64_t j = 0; j < sum.Frames(); ++j) sum.Samples(c)[j] = in(c, j);
        }
        sum.silent = false;
        node.outputBus->CopyFrom(sum);  // as MixInputs leaves it
        EXPECT_EQ(node.Process(0), node.framesPerBlock);
        std::vector<std::vector<float>> out;
        for (int c = 0; c < node.outputBus->channels; ++c) {
            const float* y = node.outputBus->Samples(c);
            out.emplace_back(y, y + node.outputBus->Frames());
        }
        return out;
    }
};

// The frame each output frame read, from a ramp input in(j) = j: the added sine (at most 0.05)
// is far below the ramp's step of 0.9.
std::vector<int64_t> ReadIndices(const std::vector<float>& out) {
    std::vector<int64_t> idx;
    for (float y : out) idx.push_back(std::lround(y / 0.9));
    return idx;
}

TEST(Robot4Node, SilenceGivesOnlyTheQuietSineWithAFreshFrequencyEvery1700Frames) {
    Robot4Block block(4096);
    const auto out = block.Run([](int, int64_t) { return 0.0f; });
    EXPECT_FALSE(block.node.outputBus->silent);
    Random15 random;  // the same seed: each channel draws at frames 0, 1700 and 3400 in turn
    for (int c = 0; c < 2; ++c) {
        float r = 0.0f;
        for (int64_t j = 0; j < 4096; ++j) {
            if (j % 1700 == 0) r = static_cast<float>(random.Next() / 32767.0);
            const auto expected =
                static_cast<float>(0.05 * static_cast<float>(std::sin(static_cast<float>(j) * r)));
            ASSERT_FLOAT_EQ(out[c][j], expected) << c << " " << j;
            ASSERT_LE(std::abs(out[c][j]), 0.05f);
        }
    }
    EXPECT_NE(out[0], out[1]);
    EXPECT_GT(*std::max_element(out[0].begin(), out[0].end()), 0.04f);
}

TEST(Robot4Node, A4096FrameBlockIsReadAlongTheWobblingAxisWithinTheBlock) {
    Robot4Block block(4096);
    const auto idx = ReadIndices(block.Run([](int, int64_t j) { return static_cast<float>(j); })[0]);
    for (int64_t j = 0; j < 4096; ++j) ASSERT_EQ(idx[j], Robot4Node::SourceIndex(j)) << j;
    EXPECT_EQ(idx.front(), 0);
    EXPECT_EQ(*std::min_element(idx.begin(), idx.end()), 0);
    EXPECT_EQ(*std::max_element(idx.begin(), idx.end()), 4068);
    EXPECT_TRUE(std::is_sorted(idx.begin(), idx.end()));
    EXPECT_EQ(idx[1700], std::lround(1700 - 100 * std::sin(4.25) - 100 * std::sin(8.5)));
}

// With 2048 frames the axis runs past the block's end; those frames read the block's last frame.
TEST(Robot4Node, FramesWhoseIndexLeavesAShorterBlockReadItsLastFrame) {
    Robot4Block block(2048);
    const auto idx = ReadIndices(block.Run([](int, int64_t j) { return static_cast<float>(j); })[0]);
    int64_t beyond = 0;
    for (int64_t j = 0; j < 2048; ++j) {
        const int64_t wanted = Robot4Node::SourceIndex(j);
        beyond += wanted > 2047;
        ASSERT_EQ(idx[j], std::min<int64_t>(wanted, 2047)) << j;
    }
    EXPECT_GT(beyond, 100);
    EXPECT_EQ(idx.back(), 2047);
}

TEST(Robot4Node, ResetRepeatsTheRandomFrequencies) {
    Robot4Block block(4096);
    auto zero = [](int, int64_t) { return 0.0f; };
    const auto first = block.Run(zero);
    const auto second = block.Run(zero);
    EXPECT_NE(first, second);
    block.node.Reset();
    EXPECT_EQ(block.Run(zero), first);
}

}  // namespace
