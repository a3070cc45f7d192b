/*
 * Checks AudioBus with GoogleTest. A table of channel layouts fixes how MixFrom up- and
 * down-mixes, and further cases cover the silent flag, fill, copy and resize, and 16-bit
 * conversion both ways. Numbered supplies sources whose channel values make each mixed term
 * recognisable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tonmorph/node/AudioBus.h"

using kelvane::AudioBus;

namespace {

// A bus of `channels` channels with 3 frames; channel c holds c + 1 in every frame.
std::unique_ptr<AudioBus> Numbered(int16_t channels, bool silent = false) {
    // A new bus holds no frames, so the length is set before samples are written.
    auto bus = std::make_unique<AudioBus>(channels, 3, 44100);
    bus->SetFrames(3);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 3; ++i) bus->Samples(c)[i] = static_cast<float>(c + 1);
    bus->silent = silent;
    return bus;
}

std::vector<float> FirstFrame(const AudioBus& bus) {
    std::vector<float> v;
    for (int c = 0; c < bus.channels; ++c) v.push_back(bus.Samples(c)[0]);
    return v;
}

struct MixCase {
    int16_t to;
    int16_t from;
    std::vector<float> expected;  // first frame of the destination, channel by channel
};

class MixTable : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixTable, MixesByLayout) {
    const MixCase& c = GetParam();
    AudioBus dst(c.to, 3, 44100);
    dst.SetFrames(3);
    // MixFrom adds into the destination, as the silence test's three summed sources show, so
    // zeroing first makes each expected value the mix alone.
    dst.Fill(0.0f);
    auto src = Numbered(c.from);
    dst.MixFrom(*src);
    const std::vector<float> got = FirstFrame(dst);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << "channel " << i;
    EXPECT_FALSE(dst.silent);
}

// Source channel c carries c + 1: L=1, R=2, SL=3, SR=4, C=5, LFE=6.
INSTANTIATE_TEST_SUITE_P(Layouts, MixTable,
                         ::testing::Values(MixCase{2, 2, {1, 2}}, MixCase{2, 1, {1, 1}},
                                           MixCase{1, 2, {1.5f}}, MixCase{4, 2, {1, 2, 0, 0}},
                                           MixCase{4, 1, {1, 1, 0, 0}}, MixCase{6, 4, {1, 2, 3, 4, 0, 0}},
                                           MixCase{6, 2, {1, 2, 0, 0, 0, 0}},
                                           MixCase{6, 1, {0, 0, 0, 0, 1, 0}}, MixCase{3, 2, {0, 0, 0}},
                                           MixCase{8, 6, {0, 0, 0, 0, 0, 0, 0, 0}}, MixCase{1, 4, {2.5f}},
                                           MixCase{2, 4, {2, 3}}, MixCase{1, 6, {0.7071f * 3 + 5 + 0.5f * 7}},
                                           MixCase{2, 6, {0.7071f * (5 + 3) + 1, 0.7071f * (5 + 4) + 2}},
                                           MixCase{4, 6, {0.7071f * 5 + 1, 0.7071f * 5 + 2, 3, 4}},
                                           MixCase{3, 6, {0.7071f * 5 + 1, 0.7071f * 5 + 2, 3}}),
                         [](const auto& info) {
                             // Names each case by source and destination count, such as 6to2, so a
                             // failing layout can be told apart.
                             return std::to_string(info.param.from) + "to" + std::to_string(info.param.to);
                         });

TEST(AudioBus, MixSumsAndKeepsSilenceOnlyWhenAllAreSilent) {
    AudioBus dst(2, 3, 44100);
    dst.SetFrames(3);
    dst.Fill(0.0f);
    dst.silent = true;
    // Mixing in a source marked silent keeps the destination silent.
    dst.MixFrom(*Numbered(2, true));
    EXPECT_TRUE(dst.silent);
    dst.MixFrom(*Numbered(2, false));
    dst.MixFrom(*Numbered(2, false));
    EXPECT_FALSE(dst.silent);
    EXPECT_EQ(FirstFrame(dst), (std::vector<float>{3, 6}));  // 1 + 1 + 1 and 2 + 2 + 2
}

TEST(AudioBus, FillCopyAndResizeKeepChannelStorage) {
    AudioBus bus(2, 4096, 44100);
    EXPECT_EQ(bus.Frames(), 0);
    bus.Fill(0.25f);
    EXPECT_EQ(bus.Frames(), 4096);
    EXPECT_FLOAT_EQ(bus.Samples(1)[4095], 0.25f);

    auto src = Numbered(1);
    src->sampleRate = 22050;
    // CopyFrom takes the source's channel count, length and sample rate, not only its samples.
    bus.CopyFrom(*src);
    EXPECT_EQ(bus.channels, 1);
    EXPECT_EQ(bus.Frames(), 3);
    EXPECT_EQ(bus.sampleRate, 22050);
    EXPECT_FALSE(bus.silent);
    ASSERT_TRUE(bus.channel[1]);  // kept for when the count grows again
    bus.Resize(9, 10);            // more than eight channels is clamped
    EXPECT_EQ(bus.channels, 8);
}

TEST(AudioBus, DeinterleaveEdgeValuesAndOffsets) {
    AudioBus bus(2, 4, 44100);
    const unsigned char pcm[] = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF};
    // Here the last argument is the starting frame. The 8 bytes fill two frames of two 16-bit
    // channels at frames 1 and 2, so all 8 bytes count as consumed and the length becomes 3.
    EXPECT_EQ(bus.Deinterleave(reinterpret_cast<const char*>(pcm), 8, 16, 2, 1), 8);
    EXPECT_EQ(bus.Frames(), 3);  // ends right after the frames written
    // Samples are scaled by 1/32767, so the most negative 16-bit value comes out just below -1.
    EXPECT_FLOAT_EQ(bus.Samples(0)[1], -32768.0f / 32767.0f);
    EXPECT_FLOAT_EQ(bus.Samples(1)[1], 1.0f);
    EXPECT_FLOAT_EQ(bus.Samples(0)[2], 0.0f);
    EXPECT_FLOAT_EQ(bus.Samples(1)[2], -1.0f / 32767.0f);
    // Refused shapes consume nothing.
    EXPECT_EQ(bus.Deinterleave(reinterpret_cast<const char*>(pcm), 8, 0, 2, 0), 0);
    EXPECT_EQ(bus.Deinterleave(reinterpret_cast<const char*>(pcm), 8, 16, 9, 0), 0);
}

TEST(AudioBus, Interleave16ClampsAndTruncates) {
    AudioBus bus(1, 6, 44100);
    bus.SetFrames(6);
    const float in[] = {1.0f, -1.0f, -3.0f, 0.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i < 6; ++i) bus.Samples(0)[i] = in[i];
    char out[12];
    int64_t bytes = 0;
    // Samples scale by 32767 and clamp to ±32767. So -3 gives -32767 rather than -32768, 0.5 gives
    // 16383.5 and truncates to 16383, and NaN becomes 0. Two bytes per sample make 12 bytes.
    EXPECT_EQ(bus.Interleave16(out, &bytes), 6);
    EXPECT_EQ(bytes, 12);
    std::vector<int16_t> samples(6);
    std::memcpy(samples.data(), out, 12);
    EXPECT_EQ(samples, (std::vector<int16_t>{32767, -32767, -32767, 0, 16383, 0}));
}

TEST(AudioBus, InterleaveThenDeinterleaveRoundTrips) {
    AudioBus bus(2, 100, 44100);
    bus.SetFrames(100);
    for (int i = 0; i < 100; ++i) {
        bus.Samples(0)[i] = static_cast<float>(i - 50) / 50.0f;
        bus.Samples(1)[i] = -bus.Samples(0)[i];
    }
    std::vector<char> pcm(400);
    int64_t bytes = 0;
    bus.Interleave16(pcm.data(), &bytes);
    AudioBus back(2, 100, 44100);
    back.Deinterleave(pcm.data(), bytes, 16, 2, 0);
    // The tolerance is one 16-bit step, the most that conversion to integers and back can lose per
    // sample.
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(back.Samples(1)[i], bus.Samples(1)[i], 1.0f / 32767.0f);
}

}  // namespace
