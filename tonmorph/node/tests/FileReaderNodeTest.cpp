#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tonmorph/node/FileReaderNode.h"

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/FileWriterNode.h"
#include "tonmorph/node/GainNode.h"
#include "tonmorph/tests/support/AllocationCounter.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/RenderHarness.h"
#include "tonmorph/tests/support/ShellCommand.h"

using namespace kelvane::node;
using kelvane::testkit::MediaInfo;
using kelvane::testkit::ProbeMedia;
using kelvane::testkit::Quoted;
using kelvane::testkit::RunCommand;
using platform::testing::ScratchDir;

namespace {

// Stereo 44100 Hz material in which the left sample of frame f is f mod 30000 and the right its negation.
int16_t Left(int64_t f) {
    return static_cast<int16_t>(f % 30000);
}

class FileReaderNodeTest : public ::testing::Test {
  protected:
    ScratchDir scratch{"reader-node"};

    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }

    std::string NumberedWav(int64_t frames) {
        const std::string raw = scratch.File("numbered.pcm");
        std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
        for (int64_t f = 0; f < frames; ++f) {
            pcm[2 * f] = Left(f);
            pcm[2 * f + 1] = static_cast<int16_t>(-Left(f));
        }
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        const std::string wav = scratch.File("numbered input.wav");
        RunCommand("ffmpeg -nostdin -v error -y -f s16le -ar 44100 -ac 2 -i " + Quoted(raw) + " " +
                   Quoted(wav));
        return wav;
    }

    // Renders source -> writer until the block in which the material ended; returns Prepare's code.
    int32_t Render(FileReaderNode& source, AudioContext& context, const std::string& out) {
        auto* writer = static_cast<FileWriterNode*>(context.Destination());
        writer->path = out;
        context.Connect(&source, writer);
        const int32_t rc = context.Prepare();
        if (rc < 0) return rc;
        EXPECT_TRUE(kelvane::testkit::RenderUntil(context, [&] { return source.ended; }));
        return 0;
    }
};

TEST_F(FileReaderNodeTest, RangesOfAFileAreCutExactlyIntoTheOutput) {
    const std::string input = NumberedWav(4 * 44100);
    AudioContext context;
    context.SetDestination(1, 44100, 2);
    FileReaderNode source(&context);
    ASSERT_EQ(source.Open(input.c_str()), 0);
    const int32_t ms[] = {0, 1000, 2000, 3000};
    ASSERT_EQ(source.SetRanges(ms, 4), 0);
    const std::string out = scratch.File("cut.wav");
    ASSERT_EQ(Render(source, context, out), 0);
    source.Dispose();

    const MediaInfo info = ProbeMedia(out);
    ASSERT_GE(info.Frames(), 88200);
    for (int64_t f = 0; f < 88200; ++f) {
        const int64_t from = f < 44100 ? f : f + 44100;
        ASSERT_EQ(info.samples[2 * f], Left(from)) << "frame " << f;
        ASSERT_EQ(info.samples[2 * f + 1], -Left(from)) << "frame " << f;
    }
    for (int64_t f = 88200; f < info.Frames(); ++f) ASSERT_EQ(info.samples[2 * f], 0) << "frame " << f;
    EXPECT_LT(info.Frames() - 88200, 4096);  // the rest of the last block
}

TEST_F(FileReaderNodeTest, SpeechConvertsToMp3AndWavOfTheSameDuration) {
    const std::string speech = scratch.File("voice input.wav");
    RunCommand("espeak-ng -w " + Quoted(speech) + " 'The quick brown fox jumps over the lazy dog, twice.'");
    const MediaInfo in = ProbeMedia(speech);
    ASSERT_TRUE(in.opened);
    const double seconds = static_cast<double>(in.Frames()) / in.sampleRate;
    for (const char* ext : {"mp3", "wav"}) {
        AudioContext context;
        context.SetDestination(1, 44100, 2);
        FileReaderNode source(&context);
        ASSERT_EQ(source.Open(speech.c_str()), 0);
        ASSERT_EQ(source.StartAt(0), 0);
        const std::string out = scratch.File(std::string("speech.") + ext);
        ASSERT_EQ(Render(source, context, out), 0);
        source.Dispose();
        const MediaInfo info = ProbeMedia(out);
        EXPECT_EQ(info.sampleRate, 44100) << ext;
        EXPECT_EQ(info.channels, 2) << ext;  // the mono voice is heard in both channels
        EXPECT_NEAR(static_cast<double>(info.Frames()) / 44100.0, seconds, 4096.0 / 44100.0) << ext;
        EXPECT_NEAR(info.durationSeconds, seconds, 4096.0 / 44100.0 + 0.05) << ext;
    }
}

TEST_F(FileReaderNodeTest, OpenReportsEachFailureByCodeAndDoesNotReopenTheSameFile) {
    AudioContext context;
    context.SetDestination(1, 44100, 2);
    FileReaderNode source(&context);
    EXPECT_EQ(source.Open(scratch.Path().c_str()), -502);
    EXPECT_EQ(source.Open(scratch.File("missing.wav").c_str()), -504);
    EXPECT_EQ(source.Initialize(44100, 4096), -507);  // nothing opened

    const std::string garbage = scratch.File("garbage.mp3");
    std::ofstream(garbage) << "definitely not an mp3 file, just some words";
    EXPECT_LT(source.Open(garbage.c_str()), 0);
    EXPECT_LT(source.Open(garbage.c_str()), 0);  // a failed open is tried again, not reported as done
    const int32_t ms[] = {0, 100};
    EXPECT_EQ(source.SetRanges(ms, 2), -509);

    const std::string wav = NumberedWav(44100);
    ASSERT_EQ(source.Open(wav.c_str()), 0);
    EXPECT_EQ(source.DurationMs(), 1000);
    source.reader->Seek(22050);
    EXPECT_EQ(source.Open(wav.c_str()), 0);  // the same file is not reopened
    source.Dispose();
    EXPECT_EQ(source.Initialize(44100, 4096), -507);
}

// The whole path of a file render - decoded bytes into the bus, a processor, interleaving and
// encoding - allocates nothing of its own once the first blocks have sized every buffer. (FFmpeg's
// own C allocations inside the encoder and muxer are not ours and not counted here.)
TEST_F(FileReaderNodeTest, FileToFileRenderAllocatesNothingPerBlockOnceWarm) {
    using kelvane::testkit::AllocationCounter;
    // Longer than what is decoded ahead, so that the decoding thread is still running at the range
    // change. (A seek after the reader has reached its end starts the thread anew: once per seek.)
    const std::string input = NumberedWav(10 * 44100);
    for (const char* ext : {"mp3", "wav"}) {
        SCOPED_TRACE(ext);
        AudioContext context;
        context.SetDestination(1, 44100, 2);
        auto* writer = static_cast<FileWriterNode*>(context.Destination());
        writer->path = scratch.File(std::string("warm.") + ext);
        FileReaderNode source(&context);
        GainNode level(&context, 0.5f);
        ASSERT_EQ(source.Open(input.c_str()), 0);
        const int32_t ms[] = {0, 1500, 2500, 4000};  // a range change on the way
        ASSERT_EQ(source.SetRanges(ms, 4), 0);
        context.Connect(&source, &level);
        context.Connect(&level, writer);
        ASSERT_EQ(context.Prepare(), 0);

        const int64_t before = AllocationCounter::Counted();
        int64_t counted = -1;
        int blocks = 0;
        ASSERT_TRUE(kelvane::testkit::RenderUntil(context, [&] {
            if (++blocks == 4) AllocationCounter::StartOnThisThread();
            if (!source.ended && blocks < 1000) return false;
            AllocationCounter::StopOnThisThread();
            counted = AllocationCounter::Counted() - before;
            return true;
        }));
        EXPECT_GE(blocks, 32);  // 3 s of material: the range change and the end were inside the count
        EXPECT_EQ(counted, 0);
        source.Dispose();
        level.Dispose();
    }
}

}  // namespace
