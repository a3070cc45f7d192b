/*
 * Covers how embedded resources are extracted to disk and decoded: SetExtractTempPath chooses and
 * creates the directory, ExtractResource writes resource id as "<dir>/<id>.<type>" once and
 * records it in ExtractedFiles until DisposeAllTemps deletes everything, and LoadResourceIntoBus
 * and DecodeFileToPcm turn the files into 16-bit stereo PCM at 44100 Hz in a shared scratch
 * buffer. Each fixture test points extraction at a new scratch subdirectory and disposes the
 * temporaries afterwards, since the extraction state is kept between calls to these free
 * functions. Tests check naming, reuse, permissions, refusal of paths that leave the directory,
 * and not writing through planted links. Two tests without the fixture check the sound of the
 * embedded loops and impulse responses.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "tonmorph/render/Resources.h"

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/dsp/Fft.h"
#include "tonmorph/render/EmbeddedResources.h"
#include "tonmorph/tests/support/MediaProbe.h"

namespace kelvane::render {
namespace {

using platform::testing::ScratchDir;
using testkit::MediaInfo;
using testkit::ProbeMedia;

// Whole file as bytes; an unreadable path gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The raw embedded bytes, or an empty string when no resource has this id and type.
std::string Embedded(int32_t id, const wchar_t* type) {
    const EmbeddedResource* r = FindEmbeddedResource(id, type);
    return r != nullptr ? std::string(reinterpret_cast<const char*>(r->data), r->size) : std::string();
}

// Uses lstat, so a symbolic link is reported as itself, not its target; a failure is recorded as a
// test failure and a zeroed struct is returned.
struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// True for any entry at the path, a dangling link included.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class ResourcesTest : public ::testing::Test {
  protected:
    ScratchDir scratch{"resources"};
    std::string dir;

    void SetUp() override {
        av_log_set_level(AV_LOG_QUIET);
        dir = scratch.File("extracted");
        // The "extracted" directory does not exist yet; SetExtractTempPath must create it.
        ASSERT_EQ(SetExtractTempPath(dir.c_str()), 0);
    }
    // Removes the files of this test so no extraction stays recorded for the next one.
    void TearDown() override { DisposeAllTemps(); }
};

TEST_F(ResourcesTest, SetExtractTempPathCreatesEveryLevelOrReportsWhyItCannot) {
    const std::string nested = scratch.File("a/b/c");
    EXPECT_EQ(SetExtractTempPath(nested.c_str()), 0);
    for (const char* level : {"a", "a/b", "a/b/c"})
        EXPECT_TRUE(S_ISDIR(Stat(scratch.File(level)).st_mode)) << level;
    // The path is kept as a wide string built from the narrow bytes.
    EXPECT_EQ(ExtractionDirectory(), std::wstring(nested.begin(), nested.end()));
    EXPECT_EQ(SetExtractTempPath((nested + "/").c_str()), 0);  // existing, with a trailing separator
    EXPECT_EQ(SetExtractTempPath(nested.c_str()), 0);

    // Running as root, only an impossible path cannot be created: a file used as a directory.
    const std::string file = scratch.File("plain file");
    std::ofstream(file) << "x";
    const std::string below = file + "/sub/dir";
    EXPECT_EQ(SetExtractTempPath(below.c_str()), kDirectoryNotCreated);
    EXPECT_EQ(ExtractionDirectory(), std::wstring(below.begin(), below.end()));  // still stored
    // With the stored directory unusable, extraction fails and nothing is recorded.
    EXPECT_EQ(ExtractResource(104, L"wav"), kNotExistResource);
    EXPECT_TRUE(ExtractedFiles().empty());
    // A file at the path itself is no directory either.
    EXPECT_EQ(SetExtractTempPath(file.c_str()), kDirectoryNotCreated);
}

TEST_F(ResourcesTest, AResourceIsWrittenOnceUntilTheTemporaryFilesAreDisposed) {
    const std::string path = dir + "/104.wav";
    AudioBus bus(2, 1024, 44100);
    ASSERT_GT(LoadResourceIntoBus(104, &bus), 0);
    const struct stat first = Stat(path);
    EXPECT_EQ(ReadFile(path), Embedded(104, L"WAV"));
    ASSERT_GT(LoadResourceIntoBus(104, &bus), 0);
    const struct stat second = Stat(path);
    // Same inode and same modification time to the nanosecond: the second load reused the file
    // rather than rewriting it.
    EXPECT_EQ(first.st_ino, second.st_ino);  // written once: the second load used the same file
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
    EXPECT_EQ(ExtractedFiles().size(), 1u);

    // Disposal removes the file and the record, and the next load writes it again.
    EXPECT_EQ(DisposeAllTemps(), 0);
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(ExtractedFiles().empty());
    ASSERT_GT(LoadResourceIntoBus(104, &bus), 0);
    EXPECT_TRUE(Exists(path));
}

TEST_F(ResourcesTest, FilesAreNamedByIdAndTheTypeAsAsked) {
    // The type is used as given, so "mp3" and "MP3" give different extensions.
    EXPECT_EQ(ExtractResource(112, L"mp3"), dir + "/112.mp3");
    EXPECT_EQ(ExtractResource(113, L"MP3"), dir + "/113.MP3");
    EXPECT_EQ(ExtractResource(104, L"wav"), dir + "/104.wav");
    EXPECT_EQ(ReadFile(dir + "/113.MP3"), Embedded(113, L"mp3"));
    EXPECT_EQ(ExtractResource(112, L"MP3"), dir + "/112.mp3");  // the first extraction fixed the name
    const auto files = ExtractedFiles();
    ASSERT_EQ(files.size(), 3u);
    // ExtractedFiles maps each id to its full wide path.
    EXPECT_EQ(files.at(113), std::wstring(dir.begin(), dir.end()) + L"/113.MP3");
    // The file holds nothing private but is still not offered to other users.
    EXPECT_EQ(Stat(dir + "/104.wav").st_mode & 0077, 0u);
}

TEST_F(ResourcesTest, EveryResourceIsEmbeddedAndDecodes) {
    const struct {
        int32_t id;
        const wchar_t* type;
        const char* codec;
        int sampleRate;
        double seconds;
    } expected[] = {
        {102, L"wav", "pcm_s24le", 44100, 1.877}, {104, L"wav", "pcm_s16le", 44100, 4.004},
        {105, L"wav", "pcm_s16le", 44100, 4.004}, {106, L"wav", "pcm_s16le", 44100, 1.697},
        {108, L"wav", "pcm_s16le", 44100, 1.708}, {110, L"wav", "pcm_s16le", 44100, 4.000},
        {111, L"wav", "pcm_s16le", 44100, 1.640}, {114, L"wav", "pcm_s24le", 44100, 0.139},
        {112, L"mp3", "mp3", 48000, 14.0},        {113, L"MP3", "mp3", 44100, 68.0},
    };
    // The table must list every embedded resource: ten entries.
    size_t count = 0;
    EmbeddedResources(&count);
    EXPECT_EQ(count, std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const std::string path = ExtractResource(e.id, e.type);
        const MediaInfo info = ProbeMedia(path);
        ASSERT_TRUE(info.opened);
        EXPECT_EQ(info.codec, e.codec);
        EXPECT_EQ(info.sampleRate, e.sampleRate);
        EXPECT_EQ(info.channels, 2);

        const int64_t before = PcmScratchBytes();
        const int64_t bytes = DecodeFileToPcm(path.c_str());
        // The decoder appends to a shared scratch buffer, so its size grows by exactly the bytes
        // returned.
        EXPECT_EQ(PcmScratchBytes() - before, bytes);
        const io::PcmFormat format = PcmScratchFormat();
        // Whatever the source (24-bit WAV or 48000 Hz MP3), the scratch buffer is 16-bit stereo at
        // 44100.
        EXPECT_EQ(format.sampleRate, 44100);
        EXPECT_EQ(format.bitsPerSample, 16);
        EXPECT_EQ(format.channels, 2);
        EXPECT_EQ(format.bytesPerFrame, 4);
        // Four bytes per frame, so bytes / 4 / 44100 is seconds; 4.004 s is about 706,306 bytes,
        // and 0.002 s allows about 88 frames.
        EXPECT_NEAR(static_cast<double>(bytes) / 4.0 / 44100.0, e.seconds, 0.002);
    }
}

TEST_F(ResourcesTest, A24BitResourceArrivesAsTwoChannelsAt44100) {
    AudioBus bus(2, 1024, 44100);
    const int32_t bytes = LoadResourceIntoBus(102, &bus);
    EXPECT_EQ(bus.channels, 2);
    EXPECT_EQ(bus.sampleRate, 44100);
    // The byte count is that of 16-bit stereo frames, not of the 24-bit source.
    EXPECT_EQ(bytes, bus.Frames() * 4);
    EXPECT_NEAR(static_cast<double>(bus.Frames()) / 44100.0, 1.877, 0.001);
    const io::PcmFormat format = PcmScratchFormat();
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.bitsPerSample, 16);
    // The file's first sample is the direct sound at full height (0.89 of 24-bit full scale).
    EXPECT_NEAR(bus.Samples(0)[0], 0.89f, 0.001f);
}

TEST_F(ResourcesTest, UnknownIdsAndUnreadableFilesLeaveAnEmptyBus) {
    AudioBus bus(2, 1024, 44100);
    ASSERT_GT(LoadResourceIntoBus(104, &bus), 0);
    ASSERT_GT(bus.Frames(), 0);
    // Not embedded: an empty file is written, which the reader refuses.
    EXPECT_EQ(LoadResourceIntoBus(999, &bus), 0);
    EXPECT_EQ(bus.Frames(), 0);
    // The written file for the unknown id has zero bytes.
    EXPECT_EQ(Stat(dir + "/999.wav").st_size, 0);
    // Both the empty file and a missing file give a negative result.
    EXPECT_LT(DecodeFileToPcm((dir + "/999.wav").c_str()), 0);
    EXPECT_LT(DecodeFileToPcm(scratch.File("missing.wav").c_str()), 0);
    // A type that would lead out of the directory is never written.
    EXPECT_EQ(ExtractResource(105, L"/../../escaped"), kNotExistResource);
    EXPECT_FALSE(Exists(scratch.File("escaped")));
}

TEST_F(ResourcesTest, NothingPlantedAtTheFileNameIsWrittenThrough) {
    const std::string victim = scratch.File("victim");
    std::ofstream(victim) << "keep me";
    // A link to another file is placed where resource 104 would be written.
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/104.wav").c_str()), 0);
    ASSERT_EQ(ExtractResource(104, L"wav"), dir + "/104.wav");
    // The link's target keeps its content.
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_TRUE(S_ISREG(Stat(dir + "/104.wav").st_mode));  // the link was replaced, not followed
    EXPECT_EQ(ReadFile(dir + "/104.wav"), Embedded(104, L"wav"));

    // A directory in the way cannot be replaced: the extraction fails and is not recorded.
    ASSERT_EQ(mkdir((dir + "/105.wav").c_str(), 0700), 0);
    EXPECT_EQ(ExtractResource(105, L"wav"), kNotExistResource);
    EXPECT_EQ(ExtractedFiles().count(105), 0u);
    // No half-written temporary is left behind.
    const auto entries =
        std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 2);  // 104.wav and the directory
}

TEST_F(ResourcesTest, WithoutADirectoryFilesGoToAPrivateTemporaryDirectory) {
    // TMPDIR is saved so it can be put back before any assertion could end the test early.
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    const std::string base = scratch.File("tmp");
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    setenv("TMPDIR", base.c_str(), 1);
    // An empty path asks for a directory under TMPDIR.
    ASSERT_EQ(SetExtractTempPath(""), 0);
    const std::string path = ExtractResource(104, L"wav");
    if (saved != nullptr) {
        setenv("TMPDIR", savedValue.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    // The file lies in a directory named with the "tonmorph-" prefix directly under the given
    // TMPDIR.
    ASSERT_EQ(path.rfind(base + "/tonmorph-", 0), 0u) << path;
    const std::string privateDir = path.substr(0, path.rfind('/'));
    // The private directory is readable only by its owner.
    EXPECT_EQ(Stat(privateDir).st_mode & 0777, 0700u);
    EXPECT_EQ(ReadFile(path), Embedded(104, L"wav"));
    DisposeAllTemps();
    EXPECT_FALSE(Exists(path));
    // Disposal removes the private directory as well as the file.
    EXPECT_FALSE(Exists(privateDir));
}

// The two background loops are played looped: the step across the join must look like any other.
TEST(EmbeddedLoops, JoinWithoutAClick) {
    av_log_set_level(AV_LOG_QUIET);
    ScratchDir scratch("loops");
    ASSERT_EQ(SetExtractTempPath(scratch.Path().c_str()), 0);
    // Each entry is resource id, expected sample rate and loop length in seconds.
    for (const auto& [id, rate, seconds] : {std::tuple{112, 48000, 14.0}, std::tuple{113, 44100, 68.0}}) {
        SCOPED_TRACE(id);
        const MediaInfo info = ProbeMedia(ExtractResource(id, L"mp3"));
        ASSERT_EQ(info.sampleRate, rate);
        // The encoder's delay and padding are recorded, so the decoder returns the loop exactly.
        EXPECT_EQ(info.Frames(), static_cast<int64_t>(seconds * rate));
        const int64_t n = info.Frames();
        for (int c = 0; c < info.channels; ++c) {
            auto at = [&](int64_t f) {
                // Wraps the frame index modulo n, so at(-1) is the last frame; the index f × 2 + c
                // assumes interleaved stereo.
                return static_cast<int>(info.samples[static_cast<size_t>(((f + n) % n) * 2 + c)]);
            };
            int neighbours = 0;
            // Largest step between adjacent frames within 24 frames on each side of the join,
            // leaving out the join step itself (f = -1).
            for (int64_t f = -24; f < 24; ++f) {
                if (f != -1) neighbours = std::max(neighbours, std::abs(at(f + 1) - at(f)));
            }
            // The join step may be at most twice that largest nearby step plus 64.
            EXPECT_LE(std::abs(at(0) - at(-1)), 2 * neighbours + 64) << "channel " << c;
        }
    }
    DisposeAllTemps();
}

// The impulse responses sound like what their effects are named for: long decays for the cave and
// the broad room, a shorter one for the hall, a dull muffler and band-limited radios.
TEST(EmbeddedImpulses, HaveTheCharacterOfTheirRooms) {
    ScratchDir scratch("impulses");
    ASSERT_EQ(SetExtractTempPath(scratch.Path().c_str()), 0);
    struct Character {
        int32_t id;
        double minDecay, maxDecay;  // seconds to fall by 60 dB (from the energy decay from -5 to -25 dB)
        double maxLow, maxHigh;     // energy shares below 200 Hz and above 5 kHz
        double maxAbove1k;
    };
    // A limit of 1 means that energy share is not limited for that room.
    const Character rooms[] = {
        {104, 2.5, 6.0, 1, 1, 1},       {105, 2.0, 5.0, 1, 1, 1},       {102, 0.7, 2.0, 1, 1, 1},
        {106, 0.0, 1.0, 1, 0.01, 0.03}, {108, 0.0, 0.5, 0.02, 0.05, 1}, {114, 0.0, 0.5, 0.02, 0.02, 1},
    };
    for (const Character& k : rooms) {
        SCOPED_TRACE(k.id);
        AudioBus bus(2, 1024, 44100);
        ASSERT_GT(LoadResourceIntoBus(k.id, &bus), 0);
        const int64_t frames = bus.Frames();
        const float* x = bus.Samples(0);

        // Energy decay curve (backward integration); time from -5 dB to -25 dB, scaled to 60 dB.
        std::vector<double> tail(static_cast<size_t>(frames) + 1, 0.0);
        // tail[i] is the energy from frame i to the end; tail[frames] stays 0 so the sum starts
        // cleanly.
        for (int64_t i = frames - 1; i >= 0; --i) tail[i] = tail[i + 1] + static_cast<double>(x[i]) * x[i];
        auto reach = [&](double db) {
            for (int64_t i = 0; i < frames; ++i) {
                // First time at which the remaining energy falls below db relative to the total;
                // the clip's length if it never does.
                if (10.0 * std::log10(tail[i] / tail[0]) < db) return static_cast<double>(i) / 44100.0;
            }
            return static_cast<double>(frames) / 44100.0;
        };
        // The 20 dB span times 3 gives the 60 dB time, e.g. 0.5 s from -5 to -25 dB gives 1.5 s.
        const double decay = (reach(-25.0) - reach(-5.0)) * 3.0;
        EXPECT_GE(decay, k.minDecay);
        EXPECT_LE(decay, k.maxDecay);

        // Smallest power of two not below the frame count; the rest of re is zero padding.
        int32_t n = 1;
        while (n < frames) n <<= 1;
        std::vector<float> re(static_cast<size_t>(n), 0.0f), im(static_cast<size_t>(n), 0.0f);
        std::copy(x, x + frames, re.begin());
        ASSERT_TRUE(dsp::Fft(re.data(), im.data(), n, dsp::kFftForward));
        double total = 0, low = 0, high = 0, above1k = 0;
        // Bin 0 (DC) is skipped and bins stop below n / 2; bin b lies at 44100 × b / n Hz.
        for (int32_t b = 1; b < n / 2; ++b) {
            const double f = 44100.0 * b / n;
            const double e = static_cast<double>(re[b]) * re[b] + static_cast<double>(im[b]) * im[b];
            total += e;
            low += f < 200 ? e : 0;
            high += f > 5000 ? e : 0;
            above1k += f > 1000 ? e : 0;
        }
        EXPECT_LE(low / total, k.maxLow);
        EXPECT_LE(high / total, k.maxHigh);
        EXPECT_LE(above1k / total, k.maxAbove1k);
    }
    DisposeAllTemps();
}

}  // namespace
}  // namespace kelvane::render
