/*
 * Tests Encoder by encoding synthetic BGRX pictures and planar float audio into real files in a
 * scratch folder. The files are then checked with the ffprobe and ffmpeg command-line tools, run
 * through popen. Each test opens an encoder, calls resetCounters, writes video frames stamped in
 * milliseconds plus audio frames, and then calls finish. The fixture sends the engine log to a
 * scratch file so that failure messages can be read back. Probe output is compared as exact
 * key=value text.
 */
#include <gtest/gtest.h>

#include "vistrel/engine/Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/ScratchDir.h"
#include "vistrel/engine/Log.h"

namespace vistrel {
namespace {

// Collects the command's standard output in 4 KB chunks until end of file. Standard error is not
// captured. If popen fails, the result is an empty string, so the comparison that uses it fails
// instead of crashing.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// nw=1 drops the [STREAM] wrapper lines and leaves only key=value lines. The single quotes let
// paths with spaces pass the shell.
std::string Probe(const std::string& file, const std::string& what) {
    return Shell("ffprobe -v error " + what + " -of default=nw=1 '" + file + "'");
}

// Sorting is needed because packets are stored in decode order, and B-frames make that differ from
// presentation order. Blank lines are skipped before stoll.
std::vector<int64_t> VideoPacketTimes(const std::string& file) {
    std::istringstream in(
        Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 '" + file + "'"));
    std::vector<int64_t> times;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) times.push_back(std::stoll(line));
    std::sort(times.begin(), times.end());
    return times;
}

// Reads the whole file. A missing file gives an empty string.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Left half one colour, right half another (B, G, R, X bytes).
std::vector<uint8_t> TwoColourFrame(int width, int height) {
    // Four bytes per pixel. The size is computed in size_t, so width times height times 4 cannot
    // overflow int.
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
            // With a width of 320, columns 0 to 159 get the left colour and 160 to 319 get the
            // right.
            const bool left = x < width / 2;
            p[0] = left ? 200 : 30;
            p[1] = left ? 60 : 180;
            p[2] = left ? 20 : 90;
            p[3] = 0;
        }
    return frame;
}

// A frame of the audio codec's size, format and layout, holding a quiet tone.
struct AudioFrame {
    // Owns the AVFrame from construction until the destructor frees it.
    AVFrame* frame = av_frame_alloc();
    explicit AudioFrame(const AVCodecContext* codec) {
        frame->format = codec->sample_fmt;
        frame->nb_samples = codec->frame_size;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        // Allocates one buffer per channel plane for the format copied from the codec. An
        // alignment of 0 lets libavutil choose.
        av_frame_get_buffer(frame, 0);
        for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
            // Each plane is read as floats, which fits the planar float format that the first test
            // checks for.
            float* samples = reinterpret_cast<float*>(frame->extended_data[c]);
            for (int i = 0; i < frame->nb_samples; ++i) samples[i] = 0.2f * std::sin(0.05f * i);
        }
    }
    ~AudioFrame() { av_frame_free(&frame); }
};

class EncoderTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"encoder"};
    std::string log = scratch.File("log.txt");
    // Failing the ASSERT here stops the test before anything writes into a missing folder.
    void SetUp() override {
        ASSERT_FALSE(scratch.Path().empty());
        av_log_set_level(AV_LOG_ERROR);  // the codecs' statistics would bury the test output
        SetLogPath(log);
        EnableLog(true);
    }
    // Turning logging off and resetting the path keeps later tests from writing to this test's
    // scratch log.
    void TearDown() override {
        EnableLog(false);
        SetLogPath("none");
    }
};

TEST_F(EncoderTest, Mp4HoldsEveryVideoFrameAtIndexZeroAndStereoAacAtIndexOne) {
    const std::string file = scratch.File("out.mp4");
    constexpr int kWidth = 320, kHeight = 240;
    Encoder encoder;
    // The arguments are the path, two flags, 30 fps, the frame size, a 2 Mbit/s bit rate and the
    // requested sample rate. Passing false for the second flag leaves out audio, as the silent
    // test shows. A result of 0 means the encoder opened.
    ASSERT_EQ(encoder.open(file, true, true, 30, kWidth, kHeight, 2'000'000, 44100), 0);
    // Every test calls this after a successful open and before the first write.
    encoder.resetCounters();
    ASSERT_NE(encoder.audioCodec(), nullptr);
    const AVCodecContext* audio = encoder.audioCodec();
    EXPECT_EQ(audio->sample_fmt, AV_SAMPLE_FMT_FLTP);
    AudioFrame tone(audio);

    const std::vector<uint8_t> frame = TwoColourFrame(kWidth, kHeight);
    int framesSent = 0;
    int64_t samples = 0;
    // Timestamps run 0, 33, …, 1980 ms, which is 61 frames.
    for (int64_t t = 0; t < 2000; t += 33) {
        ASSERT_GE(encoder.writeVideoFrame(frame.data(), t), 0);
        ++framesSent;
        // Sound keeps pace with the pictures, as the drain thread would deliver it.
        while (samples * 1000 < (t + 33) * int64_t{44100}) {
            ASSERT_EQ(encoder.writeAudioFrame(tone.frame), 1);
            samples += audio->frame_size;
        }
    }
    encoder.finish();

    EXPECT_EQ(Probe(file, "-select_streams v -show_entries stream=index,codec_name,width,height,pix_fmt"),
              "index=0\ncodec_name=h264\nwidth=320\nheight=240\npix_fmt=yuv420p\n");
    EXPECT_EQ(Probe(file, "-select_streams a -show_entries stream=index,codec_name,sample_rate,channels"),
              "index=1\ncodec_name=aac\nsample_rate=44100\nchannels=2\n");
    // B-frames still held by the encoder at the end are flushed into the file.
    EXPECT_EQ(Probe(file, "-count_frames -select_streams v -show_entries stream=nb_read_frames"),
              "nb_read_frames=" + std::to_string(framesSent) + "\n");
    // substr(9) removes the nine characters of "duration=".
    const double audioSeconds =
        std::stod(Probe(file, "-select_streams a -show_entries stream=duration").substr(9));
    // 0.05 s is about 2205 samples, roughly two 1024-sample AAC frames of slack.
    EXPECT_NEAR(audioSeconds, static_cast<double>(samples) / 44100, 0.05);

    // A decoded frame shows the colours sent, within the tolerance of YUV 4:2:0.
    const std::string pixels = Shell("ffmpeg -v error -i '" + file +
                                     "' -vf 'select=eq(n\\,30)' -frames:v 1 -f rawvideo -pix_fmt bgra -");
    // One BGRA picture at 320×240 is 307200 bytes. A failed ffmpeg run returns nothing and stops
    // the test here.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight * 4);
    auto expectPixel = [&](int x, int y, int b, int g, int r) {
        const auto* p = reinterpret_cast<const uint8_t*>(&pixels[(static_cast<size_t>(y) * kWidth + x) * 4]);
        EXPECT_NEAR(p[0], b, 6) << x << "," << y;
        EXPECT_NEAR(p[1], g, 6) << x << "," << y;
        EXPECT_NEAR(p[2], r, 6) << x << "," << y;
    };
    // The samples sit at a quarter and three quarters of the width, away from the middle, where
    // 4:2:0 chroma blends the two halves.
    expectPixel(kWidth / 4, kHeight / 2, 200, 60, 20);
    expectPixel(3 * kWidth / 4, kHeight / 2, 30, 180, 90);
}

TEST_F(EncoderTest, OpenFailuresReturnTheirCodesLogAndLeaveNothingOpen) {
    std::ofstream(scratch.File("plain")) << "a regular file";
    struct Case {
        std::string path;
        int code;
        std::string logged;
        bool fileMade;
    };
    // An unknown extension gives no output context. A path under a regular file cannot be created.
    // Neither case leaves a file behind.
    const Case cases[] = {
        {scratch.File("out.xyz"), kEncoderNoOutputContext, "Could not create output context\n", false},
        {scratch.File("plain/out.mp4"), kEncoderCannotOpenFile,
         "Could not open '" + scratch.File("plain/out.mp4") + "'\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Removing the log means each case's searches see only that case's messages.
        std::filesystem::remove(log);
        Encoder encoder;
        EXPECT_EQ(encoder.open(c.path, true, true, 30, 64, 48, 1'000'000, 44100), c.code);
        EXPECT_FALSE(encoder.opened());
        EXPECT_EQ(encoder.audioCodec(), nullptr);
        EXPECT_EQ(std::filesystem::exists(c.path), c.fileMade);
        // Every entry from the encoder carries this tag and line prefix.
        EXPECT_NE(FileText(log).find("[Encoder][line: "), std::string::npos);
        EXPECT_NE(FileText(log).find(c.logged), std::string::npos) << FileText(log);
        // Writing to a failed encoder is refused, not a crash.
        const std::vector<uint8_t> frame(64 * 48 * 4);
        EXPECT_LT(encoder.writeVideoFrame(frame.data(), 0), 0);
        EXPECT_EQ(encoder.writeAudioFrame(nullptr), -1);

        // The recorder may prepare again after a failure.
        const std::string good = scratch.File("again.mp4");
        // Reopens the same object with audio off, so a failed open leaves it reusable.
        ASSERT_EQ(encoder.open(good, true, false, 30, 64, 48, 1'000'000, 44100), 0);
        encoder.resetCounters();
        EXPECT_GE(encoder.writeVideoFrame(frame.data(), 0), 0);
        encoder.finish();
        EXPECT_EQ(Probe(good, "-show_entries stream=codec_name"), "codec_name=h264\n");
        // Each iteration reuses the name again.mp4, so the file is removed first.
        std::filesystem::remove(good);
    }
}

TEST_F(EncoderTest, WithoutSoundTheFileHasOnlyTheVideoStream) {
    const std::string file = scratch.File("silent.mp4");
    Encoder encoder;
    ASSERT_EQ(encoder.open(file, true, false, 24, 64, 48, 1'000'000, 44100), 0);
    EXPECT_EQ(encoder.audioCodec(), nullptr);
    encoder.resetCounters();
    const std::vector<uint8_t> frame(64 * 48 * 4, 128);
    for (int64_t t = 0; t < 500; t += 40) ASSERT_GE(encoder.writeVideoFrame(frame.data(), t), 0);
    encoder.finish();
    EXPECT_EQ(Probe(file, "-show_entries stream=index,codec_type"), "index=0\ncodec_type=video\n");
}

// A rate the codec lists is kept, and anything else becomes 44100. In these cases, 44000 and 0
// fall back. Every iteration overwrites the same rate.mkv.
TEST_F(EncoderTest, SampleRateIsTheRequestedOneWhenListedElse44100) {
    const std::pair<int, int> cases[] = {
        {32000, 32000}, {44000, 44100}, {48000, 48000}, {8000, 8000}, {0, 44100}};
    for (const auto& [requested, chosen] : cases) {
        SCOPED_TRACE(requested);
        const std::string file = scratch.File("rate.mkv");
        Encoder encoder;
        ASSERT_EQ(encoder.open(file, true, true, 30, 64, 48, 1'000'000, requested), 0);
        ASSERT_NE(encoder.audioCodec(), nullptr);
        EXPECT_EQ(encoder.audioCodec()->sample_rate, chosen);
        encoder.resetCounters();
        const std::vector<uint8_t> frame(64 * 48 * 4, 60);
        ASSERT_GE(encoder.writeVideoFrame(frame.data(), 0), 0);
        AudioFrame tone(encoder.audioCodec());
        for (int i = 0; i < 3; ++i) ASSERT_EQ(encoder.writeAudioFrame(tone.frame), 1);
        encoder.finish();
        encoder.finish();  // a second finish is harmless
        EXPECT_EQ(Probe(file, "-select_streams a -show_entries stream=sample_rate"),
                  "sample_rate=" + std::to_string(chosen) + "\n");
    }
}

TEST_F(EncoderTest, FramesTenMillisecondsApartKeepTheirTimesWhereTheContainerAllows) {
    const std::vector<uint8_t> frame(64 * 48 * 4, 90);
    {
        // Matroska's 1/1000: every frame is kept, 10 apart.
        const std::string file = scratch.File("fine.mkv");
        Encoder encoder;
        ASSERT_EQ(encoder.open(file, true, true, 30, 64, 48, 1'000'000, 44100), 0);
        encoder.resetCounters();
        // Twenty frames at 0, 10, …, 190 ms.
        for (int64_t t = 0; t < 200; t += 10) ASSERT_GE(encoder.writeVideoFrame(frame.data(), t), 0);
        AudioFrame tone(encoder.audioCodec());
        for (int i = 0; i < 43; ++i) ASSERT_EQ(encoder.writeAudioFrame(tone.frame), 1);
        encoder.finish();
        std::vector<int64_t> expected;
        for (int64_t t = 0; t < 200; t += 10) expected.push_back(t);
        EXPECT_EQ(VideoPacketTimes(file), expected);
        // The sample count is carried into the container's own time base: ~1 s of sound, not 44.
        const double audioEnd =
            std::stod(Probe(file, "-show_entries format=duration").substr(std::string("duration=").size()));
        // 43 × 1024 = 44032 samples, about 0.998 s. This is longer than the 190 ms of video, so
        // the format duration is set by the audio.
        EXPECT_NEAR(audioEnd, 43 * 1024 / 44100.0, 0.1);
    }
    {
        // AVI's 1/30: frames that fall into the same tick are skipped, none is refused.
        const std::string file = scratch.File("coarse.avi");
        Encoder encoder;
        ASSERT_EQ(encoder.open(file, true, false, 30, 64, 48, 1'000'000, 44100), 0);
        encoder.resetCounters();
        // 100 frames span 0 to 990 ms. Thirty ticks of a 1/30 s time base cover that span, so 30
        // frames remain.
        for (int64_t t = 0; t < 1000; t += 10) ASSERT_GE(encoder.writeVideoFrame(frame.data(), t), 0) << t;
        encoder.finish();
        EXPECT_EQ(Probe(file, "-count_frames -show_entries stream=nb_read_frames"), "nb_read_frames=30\n");
    }
}

}  // namespace
}  // namespace vistrel
