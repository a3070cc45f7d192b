// Issue 32 and fault 3 of issue 18: the full range of a file is what decodes. Every input that
// FFmpeg decodes renders to the length FFmpeg itself decodes, whatever its container says about
// its duration (exact, estimated too short or too long, or timestamps that restart).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/render/RenderList.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/ShellCommand.h"

using namespace kelvane::render;
using kelvane::testkit::MediaInfo;
using kelvane::testkit::ProbeMedia;
using kelvane::testkit::Quoted;
using kelvane::testkit::RunCommand;
using platform::testing::ScratchDir;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kBlock = 4096;
constexpr int kOldMale = 9;  // an effect with a latency (and, with tempo 1, no change of length)

ScratchDir& Scratch() {
    static ScratchDir dir("full-length");
    return dir;
}

// One render list outcome: every request's end status and every progress value seen on the way.
struct Outcome {
    std::vector<float> end;
    std::vector<std::vector<float>> progress;
};

Outcome RenderAll(const std::vector<std::pair<std::string, std::string>>& jobs, int effect = 0,
                  const std::vector<double>& params = {}, const std::vector<int32_t>& ranges = {}) {
    av_log_set_level(AV_LOG_QUIET);
    RenderList list;
    std::mutex m;
    std::condition_variable cv;
    Outcome run;
    bool ended = false;
    list.SubscribeProgress([&](RenderMessage* msg) {
        std::lock_guard<std::mutex> g(m);
        run.progress.emplace_back(msg->status, msg->status + msg->count);
    });
    list.SubscribeEnd([&](RenderMessage* msg) {
        std::lock_guard<std::mutex> g(m);
        run.end.assign(msg->status, msg->status + msg->count);
        ended = true;
        cv.notify_all();
    });
    for (const auto& [in, out] : jobs) {
        list.AddRequest(in, out, effect, params.empty() ? nullptr : params.data(),
                        static_cast<int32_t>(params.size()), ranges.empty() ? nullptr : ranges.data(),
                        static_cast<int32_t>(ranges.size()), nullptr, 1.0);
    }
    list.StartWorker();
    {
        std::unique_lock<std::mutex> g(m);
        EXPECT_TRUE(cv.wait_for(g, std::chrono::minutes(5), [&] { return ended; }));
    }
    list.Dispose();
    return run;
}

// Progress of each job stays within [0, 1), never goes back, and reaches 1 only in the end.
void ExpectOrderlyProgress(const Outcome& run) {
    ASSERT_FALSE(run.end.empty());
    std::vector<float> last(run.end.size(), 0.0f);
    for (const auto& values : run.progress) {
        for (size_t i = 0; i < values.size() && i < last.size(); ++i) {
            if (values[i] == 1.0f || values[i] < 0.0f) continue;  // done (or failed): checked below
            EXPECT_GE(values[i], 0.0f);
            EXPECT_LT(values[i], 1.0f);
            EXPECT_GE(values[i], last[i]) << "progress went back for job " << i;
            last[i] = values[i];
        }
    }
}

// Root mean square of the 16-bit samples in frames [from, to), as a fraction of full scale.
double Rms(const MediaInfo& info, int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, info.Frames());
    if (to <= from) return 0.0;
    double sum = 0.0;
    for (int64_t i = from * info.channels; i < to * info.channels; ++i) {
        const double s = info.samples[static_cast<size_t>(i)] / 32768.0;
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>((to - from) * info.channels));
}

struct Row {
    const char* name;
    const char* extension;
    const char* options;  // FFmpeg's output options
    int rate;
    int channels;
    const char* source = "sine";  // "sine" or "speech"
    bool withVideo = false;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name << " " << row.rate << " Hz " << row.channels << " ch";
}

// Three seconds of tone (or the espeak-ng voice) at the row's rate and channel count.
std::string MakeInput(const Row& row) {
    const std::string path = Scratch().File(std::string(row.name) + "-" + std::to_string(row.rate) + "-" +
                                            std::to_string(row.channels) + "." + row.extension);
    if (fs::exists(path)) return path;
    std::string input;
    if (std::string(row.source) == "speech") {
        const std::string voice = Scratch().File("voice.wav");
        if (!fs::exists(voice)) {
            RunCommand("espeak-ng -w " + Quoted(voice) +
                       " 'The quick brown fox jumps over the lazy dog, and the last word is here.'");
        }
        input = "-i " + Quoted(voice);
    } else {
        input = "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(row.rate) + ":duration=3";
    }
    std::string video;
    if (row.withVideo) video = " -f lavfi -i testsrc=size=160x120:rate=10:duration=3 -c:v mpeg4";
    RunCommand("ffmpeg -nostdin -v error -y " + input + video + " -ar " + std::to_string(row.rate) + " -ac " +
               std::to_string(row.channels) + " " + row.options + " " + Quoted(path));
    return path;
}

class FullLength : public ::testing::TestWithParam<Row> {};

TEST_P(FullLength, RendersToTheLengthFFmpegDecodes) {
    const Row& row = GetParam();
    const std::string input = MakeInput(row);
    const MediaInfo source = ProbeMedia(input);
    ASSERT_TRUE(source.opened);
    ASSERT_GT(source.Frames(), 0);
    // The length FFmpeg itself decodes, at the output's 44100 Hz.
    const int64_t expected = source.Frames() * 44100 / source.sampleRate;

    // The same input twice (requests are keyed by path): once plain, once through an effect.
    const std::string effectInput = input + ".effect." + row.extension;
    fs::copy_file(input, effectInput, fs::copy_options::overwrite_existing);
    const std::string plain = Scratch().File(std::string(row.name) + "-plain.wav");
    const std::string effected = Scratch().File(std::string(row.name) + "-effect.wav");
    const Outcome first = RenderAll({{input, plain}});
    ASSERT_EQ(first.end, std::vector<float>{1.0f});
    ExpectOrderlyProgress(first);
    // OldMale at tempo 1: pitch 0.8, tempo 1, the rest as listed.
    const Outcome second =
        RenderAll({{effectInput, effected}}, kOldMale, {0.8, 1.0, 8000, 3.5, 0.03, 0.002, 1.0});
    ASSERT_EQ(second.end, std::vector<float>{1.0f});
    ExpectOrderlyProgress(second);

    const MediaInfo out = ProbeMedia(plain);
    ASSERT_TRUE(out.opened);
    EXPECT_EQ(out.sampleRate, 44100);
    // Whole blocks are written: the length is the decoded length rounded up to a block (one
    // more when the material ends right at a block's end).
    EXPECT_GE(out.Frames(), expected);
    EXPECT_LE(out.Frames(), expected + kBlock);
    // The material's end is there: the last 0.2 s before it are not silent.
    if (std::string(row.source) == "sine") {
        EXPECT_GT(Rms(out, expected - 8820, expected - 441), 0.03);  // the tone is at 1/8 of full scale
    }

    const MediaInfo withEffect = ProbeMedia(effected);
    ASSERT_TRUE(withEffect.opened);
    const int64_t latency = static_cast<int64_t>(1.75 * 44100);  // what OldMale reports
    EXPECT_GE(withEffect.Frames(), expected);
    // The source's blocks, then the effect's latency in blocks.
    EXPECT_LE(withEffect.Frames(), expected + latency + 2 * kBlock);
}

// Rates 8000..96000, mono and stereo, spread over the containers (each container takes the
// rates it can hold).
INSTANTIATE_TEST_SUITE_P(
    Table, FullLength,
    ::testing::Values(
        Row{"wav16", "wav", "-c:a pcm_s16le", 8000, 1}, Row{"wav16", "wav", "-c:a pcm_s16le", 96000, 2},
        Row{"wav24", "wav", "-c:a pcm_s24le", 22050, 2}, Row{"wavfloat", "wav", "-c:a pcm_f32le", 48000, 1},
        Row{"flac", "flac", "-c:a flac", 96000, 2}, Row{"flac", "flac", "-c:a flac", 8000, 1},
        Row{"mp3cbr", "mp3", "-c:a libmp3lame -b:a 128k", 44100, 2},
        Row{"mp3cbr", "mp3", "-c:a libmp3lame -b:a 64k", 22050, 1},
        Row{"mp3vbr", "mp3", "-c:a libmp3lame -q:a 4", 48000, 2},
        Row{"mp3vbrnoindex", "mp3", "-c:a libmp3lame -q:a 4 -write_xing 0", 44100, 2, "speech"},
        Row{"mp3vbrnoindex", "mp3", "-c:a libmp3lame -q:a 4 -write_xing 0", 8000, 1},
        Row{"vorbis", "ogg", "-c:a libvorbis", 44100, 2}, Row{"vorbis", "ogg", "-c:a libvorbis", 22050, 1},
        Row{"vorbis", "ogg", "-c:a libvorbis", 96000, 2},
        Row{"vorbisspeech", "ogg", "-c:a libvorbis", 22050, 1, "speech"},
        Row{"opus", "opus", "-c:a libopus", 48000, 2}, Row{"opus", "opus", "-c:a libopus", 8000, 1},
        Row{"opusspeech", "opus", "-c:a libopus", 48000, 1, "speech"},
        Row{"opuswebm", "webm", "-c:a libopus", 48000, 1}, Row{"aacm4a", "m4a", "-c:a aac", 44100, 2},
        Row{"aacm4a", "m4a", "-c:a aac", 22050, 1},
        Row{"aacmp4video", "mp4", "-c:a aac", 48000, 2, "sine", true},
        Row{"matroska", "mka", "-c:a libvorbis", 96000, 2}, Row{"mpegts", "ts", "-c:a mp2", 44100, 2},
        Row{"mpegts", "ts", "-c:a mp2", 48000, 1}),
    [](const ::testing::TestParamInfo<Row>& info) {
        return std::string(info.param.name) + "_" + std::to_string(info.param.rate) + "_" +
               std::to_string(info.param.channels);
    });

// A job without ranges renders the whole input: `endMs` and the reported duration hold the
// container's figure while it renders, and the decoded length once it has reached the end.
class EstimatedDuration : public ::testing::Test {
  protected:
    static std::string Make(const std::string& name, const std::string& filter, const std::string& options) {
        const std::string path = Scratch().File(name);
        if (!fs::exists(path)) {
            RunCommand("ffmpeg -nostdin -v error -y " + filter + " " + options + " " + Quoted(path));
        }
        return path;
    }
    static void ExpectWhole(const std::string& input) {
        const MediaInfo source = ProbeMedia(input);
        ASSERT_TRUE(source.opened);
        const int64_t expected = source.Frames() * 44100 / source.sampleRate;
        const std::string out = input + ".out.wav";
        const Outcome run = RenderAll({{input, out}});
        ASSERT_EQ(run.end, std::vector<float>{1.0f});
        ExpectOrderlyProgress(run);
        const MediaInfo rendered = ProbeMedia(out);
        EXPECT_GE(rendered.Frames(), expected) << input;
        EXPECT_LE(rendered.Frames(), expected + kBlock) << input;
        // The last second of the material is there (noise, tone or speech: not silence).
        EXPECT_GT(Rms(rendered, expected - 44100, expected - 441), 0.01) << input;
    }
};

TEST_F(EstimatedDuration, VariableBitRateWithoutIndexEstimatedFarTooShort) {
    // Loud noise first (big frames), then quiet tone (small frames): the bit rate of the first
    // frames makes FFmpeg's estimate about half the real length.
    const std::string input = Make(
        "too-short.mp3",
        "-f lavfi -i anoisesrc=d=1.5:a=0.5:r=44100 -f lavfi -i "
        "sine=frequency=300:duration=8.5:sample_rate=44100",
        "-filter_complex '[1]volume=0.5[t];[0][t]concat=n=2:v=0:a=1' -c:a libmp3lame -q:a 4 -write_xing 0");
    const MediaInfo probe = ProbeMedia(input);
    ASSERT_LT(probe.durationSeconds, 0.8 * probe.Frames() / probe.sampleRate) << "the estimate is not short";
    ExpectWhole(input);
}

TEST_F(EstimatedDuration, VariableBitRateWithoutIndexEstimatedFarTooLong) {
    // Quiet tone first (small frames), then loud noise: the estimate is far longer than the file.
    const std::string input = Make(
        "too-long.mp3",
        "-f lavfi -i sine=frequency=300:duration=1.5:sample_rate=44100 -f lavfi -i "
        "anoisesrc=d=8.5:a=0.5:r=44100",
        "-filter_complex '[0]volume=0.02[t];[t][1]concat=n=2:v=0:a=1' -c:a libmp3lame -q:a 4 -write_xing 0");
    const MediaInfo probe = ProbeMedia(input);
    ASSERT_GT(probe.durationSeconds, 1.2 * probe.Frames() / probe.sampleRate) << "the estimate is not long";
    ExpectWhole(input);
}

TEST_F(EstimatedDuration, StreamsJoinedBytewise) {
    for (const char* ext : {"mp3", "ogg"}) {
        const std::string a =
            Make(std::string("joined-a.") + ext, "-f lavfi -i sine=frequency=440:duration=3", "");
        const std::string b =
            Make(std::string("joined-b.") + ext, "-f lavfi -i sine=frequency=660:duration=4", "");
        const std::string joined = Scratch().File(std::string("joined.") + ext);
        RunCommand("cat " + Quoted(a) + " " + Quoted(b) + " > " + Quoted(joined));
        ExpectWhole(joined);
    }
}

// Ranges inside an Ogg file cut where asked, to the sample, as they do for WAV: the rendered
// samples are those FFmpeg decodes at the ranges' frames (a sweep: any offset would show).
TEST(OggRanges, CutToTheSampleAsInWav) {
    for (const char* options : {"-c:a pcm_s16le", "-c:a libvorbis"}) {
        const bool ogg = std::string(options).find("vorbis") != std::string::npos;
        const std::string input = Scratch().File(ogg ? "sweep.ogg" : "sweep.wav");
        RunCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*(200+300*t)*t):s=44100:d=6' -ac "
            "2 " +
            std::string(options) + " " + Quoted(input));
        const std::string output = input + ".ranges.wav";
        const Outcome run = RenderAll({{input, output}}, 0, {}, {1000, 1500, 2000, 2600, 4321, 5001});
        ASSERT_EQ(run.end, std::vector<float>{1.0f});
        const MediaInfo source = ProbeMedia(input);
        const MediaInfo out = ProbeMedia(output);
        ASSERT_EQ(source.sampleRate, 44100);
        std::vector<int16_t> expected;
        for (const auto& [from, to] : std::vector<std::pair<int64_t, int64_t>>{
                 {44100, 66150}, {88200, 114660}, {4321 * 441 / 10, 5001 * 441 / 10}}) {
            expected.insert(expected.end(), source.samples.begin() + from * 2,
                            source.samples.begin() + to * 2);
        }
        ASSERT_GE(out.samples.size(), expected.size()) << options;
        ASSERT_LT(out.samples.size(), expected.size() + 2 * kBlock) << options;
        int worst = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(out.samples[i] - expected[i]));
        EXPECT_LE(worst, 1) << options;  // the float path rounds to within one step
        // After the last range only the block's padding follows.
        for (size_t i = expected.size(); i < out.samples.size(); ++i) ASSERT_EQ(out.samples[i], 0) << options;
    }
}

}  // namespace
