/*
 * Tests FFmpegFileWriter both behind an AudioContext whose destination is a FileWriterNode and on
 * its own. Render wires a SignalSource into the writer node, prepares, renders until the context
 * position reaches blocks × 4096 frames, and checks that exactly that many frames were delivered.
 * Each output is then read back with ProbeMedia to compare codec, rate, channels and length, and
 * for WAV every sample. The direct tests cover how pending bytes are chunked, the mp3 frame size,
 * refused outputs and what they print to stdout, and reopening.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tonmorph/io/FFmpegFileWriter.h"

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/FileWriterNode.h"
#include "tonmorph/node/tests/TestNodes.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/RenderHarness.h"

namespace fs = std::filesystem;
using kelvane::io::FFmpegFileWriter;
using kelvane::testkit::MediaInfo;
using kelvane::testkit::ProbeMedia;
using namespace kelvane::node;

namespace {

// A distinct, exactly representable test signal: every sample differs from its neighbours.
float TestSample(int64_t frame) {
    // (frame × 37) mod 2001 steps by 37 each frame, so neighbours differ; frame 0 gives -1.0,
    // frame 1 gives (37 − 1000) / 1000 = -0.963, and every value stays within [-1, 1].
    return static_cast<float>((frame * 37) % 2001 - 1000) / 1000.0f;
}
// The cast truncates toward zero: -0.963 × 32767 = -31554.62 becomes -31554. The WAV test compares
// each read-back sample with this value.
int16_t AsPcm(float v) {
    return static_cast<int16_t>(v * 32767.0f);
}

class WriterTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"writer"};
    fs::path dir = scratch.Path();

    void SetUp() override {
        av_log_set_level(AV_LOG_ERROR);
        ASSERT_FALSE(dir.empty());
    }

    // Renders `blocks` blocks of TestSample through a context into `path`.
    int32_t Render(const std::string& path, int blocks) {
        AudioContext context;
        // The cast on the next line relies on the first argument 1 giving a FileWriterNode as
        // destination; the player tests pass 0 to get a PlayerNode.
        context.SetDestination(1, 44100, 2);
        auto* writer = static_cast<FileWriterNode*>(context.Destination());
        writer->path = path;
        kelvane::node::testkit::SignalSource source(&context, TestSample);
        context.Connect(&source, writer);
        const int32_t rc = context.Prepare();
        if (rc < 0) return rc;
        // -9999 tells a render that never reached the position apart from a Prepare failure, which
        // returns its own negative code.
        if (!kelvane::testkit::RenderUntil(context, [&] { return context.position.load() >= blocks * 4096; }))
            return -9999;
        EXPECT_EQ(writer->FramesDelivered(), blocks * 4096);
        source.Dispose();
        return 0;
    }
};

struct FormatCase {
    const char* extension;
    const char* codec;
    // Zero means the decoded length must match exactly.
    int64_t paddingFrames;  // how far a lossy codec's decoded length may differ
};

class WriterFormats : public WriterTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(WriterFormats, RenderedFileHasFormatRateChannelsAndLength) {
    const FormatCase& c = GetParam();
    const std::string path = (dir / (std::string("out.") + c.extension)).string();
    ASSERT_EQ(Render(path, 10), 0);
    const MediaInfo info = ProbeMedia(path);
    ASSERT_TRUE(info.opened) << path;
    EXPECT_EQ(info.codec, c.codec);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    // 10 blocks are 40960 frames, about 0.929 s at 44100 Hz; the duration check allows 0.06 s
    // either way.
    EXPECT_NEAR(static_cast<double>(info.Frames()), 40960.0, static_cast<double>(c.paddingFrames));
    EXPECT_NEAR(info.durationSeconds, 40960.0 / 44100.0, 0.06);
}

// The mp3 tolerance is two mp3 frames of 1152 samples; aac and vorbis get 2048; the lossless
// formats get none. The last lambda names each case after its extension.
INSTANTIATE_TEST_SUITE_P(Extensions, WriterFormats,
                         ::testing::Values(FormatCase{"mp3", "mp3", 1152 * 2},
                                           FormatCase{"wav", "pcm_s16le", 0}, FormatCase{"m4a", "aac", 2048},
                                           FormatCase{"flac", "flac", 0}, FormatCase{"ogg", "vorbis", 2048}),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST_F(WriterTest, WavHoldsExactlyTheSamplesWritten) {
    const std::string path = (dir / "exact.wav").string();
    ASSERT_EQ(Render(path, 3), 0);
    const MediaInfo info = ProbeMedia(path);
    ASSERT_EQ(info.Frames(), 3 * 4096);
    for (int64_t f = 0; f < info.Frames(); ++f) {
        ASSERT_EQ(info.samples[2 * f], AsPcm(TestSample(f))) << "frame " << f;
        ASSERT_EQ(info.samples[2 * f + 1], AsPcm(TestSample(f))) << "frame " << f;
    }
}

TEST_F(WriterTest, PendingBytesAreChunkedAndTheLastPartialChunkIsKept) {
    const std::string path = (dir / "chunks.wav").string();
    FFmpegFileWriter writer;
    ASSERT_EQ(writer.Open(path.c_str(), 44100, 16, 2), 0);
    // 16-bit stereo takes 4 bytes per frame, so a 4096-byte chunk holds 1024 frames.
    EXPECT_EQ(writer.ChunkBytes(), 4096);
    std::vector<char> block(16384, 0);
    EXPECT_EQ(writer.Write(block.data(), 16384), 16384);  // four whole chunks
    EXPECT_EQ(writer.PendingBytes(), 0);
    // 4000 bytes are 1000 frames, less than one chunk, so they stay pending instead of being
    // encoded.
    EXPECT_EQ(writer.Write(block.data(), 4000), 4000);  // 1000 frames wait for more
    EXPECT_EQ(writer.PendingBytes(), 4000);
    writer.Close();
    writer.Close();  // closing twice is harmless
    // Close writes the pending remainder: 16384 bytes (4096 frames) plus the 1000 waiting frames.
    EXPECT_EQ(ProbeMedia(path).Frames(), 4096 + 1000);
}

TEST_F(WriterTest, Mp3UsesLameAndItsOwnFrameSize) {
    const std::string path = (dir / "frames.mp3").string();
    FFmpegFileWriter writer;
    ASSERT_EQ(writer.Open(path.c_str(), 44100, 16, 2), 0);
    // 44100 frames × 4 bytes; 44100 / 1152 ≈ 38.3 mp3 frames, so the last frame is partial.
    std::vector<char> pcm(4 * 44100, 0);  // one second, not a multiple of 1152 samples
    // Sets the high byte of each little-endian sample to ±40 (±10240), switching every 200 bytes,
    // which is 50 frames; the low bytes stay 0.
    for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = static_cast<char>((i / 200) % 2 ? 40 : -40);
    writer.Write(pcm.data(), static_cast<int64_t>(pcm.size()));
    writer.Close();
    const MediaInfo info = ProbeMedia(path);
    EXPECT_EQ(info.codec, "mp3");
    EXPECT_NEAR(static_cast<double>(info.Frames()), 44100.0, 1152.0 * 2);
    EXPECT_NEAR(info.durationSeconds, 1.0, 0.06);
}

TEST_F(WriterTest, MissingDirectoryIsReportedAndFailsPrepare) {
    const std::string path = (dir / "no-such-dir" / "out.mp3").string();
    ::testing::internal::CaptureStdout();
    FFmpegFileWriter writer;
    const int32_t rc = writer.Open(path.c_str(), 44100, 16, 2);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_LT(rc, 0);
    EXPECT_EQ(said, "Could not open '" + path + "'\n");
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_LT(writer.Write("abcd", 4), 0);  // nothing to write into
    writer.Close();

    ::testing::internal::CaptureStdout();
    // Through the context the same open failure makes Prepare fail, so Render returns a negative
    // code.
    EXPECT_LT(Render(path, 1), 0);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(WriterTest, UnwritableUnknownAndUnencodableOutputsAreRefusedAndSaySo) {
    const fs::path file = dir / "plain-file";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fclose(f);
    }
    const std::string underFile = (file / "out.wav").string();  // a file used as a directory
    const std::string unknown = (dir / "out.unknown-extension").string();
    const std::string opus = (dir / "out.opus").string();  // its encoder refuses 44100 Hz
    ::testing::internal::CaptureStdout();
    FFmpegFileWriter writer;
    EXPECT_LT(writer.Open(underFile.c_str(), 44100, 16, 2), 0);
    EXPECT_LT(writer.Open(unknown.c_str(), 44100, 16, 2), 0);
    EXPECT_LT(writer.Open(opus.c_str(), 44100, 16, 2), 0);
    EXPECT_LT(writer.Open(nullptr, 44100, 16, 2), 0);
    // Nine channels are refused like the bad paths above.
    EXPECT_LT(writer.Open((dir / "x.wav").c_str(), 44100, 16, 9), 0);
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Could not open '" + underFile + "'\n"), std::string::npos);
    EXPECT_NE(said.find("Could not open audio codec\n"), std::string::npos);
    // The opus encoder refuses the rate before any output file is created.
    EXPECT_FALSE(fs::exists(opus));
}

TEST_F(WriterTest, ReopeningClosesThePreviousFileFirst) {
    const std::string first = (dir / "first.wav").string();
    const std::string second = (dir / "second.wav").string();
    FFmpegFileWriter writer;
    std::vector<char> block(4096 * 4, 1);
    ASSERT_EQ(writer.Open(first.c_str(), 44100, 16, 2), 0);
    writer.Write(block.data(), static_cast<int64_t>(block.size()));
    ASSERT_EQ(writer.Open(second.c_str(), 44100, 16, 2), 0);
    writer.Close();
    // Reopening closed the first file, so its 4096 frames were written out; the second file
    // received nothing.
    EXPECT_EQ(ProbeMedia(first).Frames(), 4096);
    EXPECT_EQ(ProbeMedia(second).Frames(), 0);
}

}  // namespace
