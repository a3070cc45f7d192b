// Issue 18: the render service under failing outputs, blocking inputs, reuse after long jobs and
// calls from its own callbacks. No crash, no hang, no failure reported as success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/render/RenderList.h"
#include "tonmorph/render/Resources.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/ShellCommand.h"

using namespace kelvane::render;
using kelvane::testkit::ProbeMedia;
using kelvane::testkit::Quoted;
using kelvane::testkit::RunCommand;
using platform::testing::ScratchDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class HostileInput : public ::testing::Test {
  protected:
    static inline ScratchDir* scratch = nullptr;
    static inline std::string tone;  // four seconds, stereo

    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_QUIET);
        scratch = new ScratchDir("hostile");
        tone = scratch->File("tone.wav");
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=330:duration=4 -ac 2 " +
                   Quoted(tone));
    }
    static void TearDownTestSuite() { delete scratch; }

    std::string Copy(const std::string& name) {
        const std::string path = scratch->File(name);
        fs::copy_file(tone, path, fs::copy_options::overwrite_existing);
        return path;
    }

    RenderList list;
    std::mutex m;
    std::condition_variable cv;
    std::vector<float> end;
    int ends = 0;

    void SetUp() override {
        list.SubscribeEnd([this](RenderMessage* msg) {
            std::lock_guard<std::mutex> g(m);
            end.assign(msg->status, msg->status + msg->count);
            ++ends;
            cv.notify_all();
        });
    }
    void TearDown() override { list.Dispose(); }

    bool WaitForEnds(int count, std::chrono::seconds limit = 120s) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, limit, [&] { return ends >= count; });
    }
    void Add(const std::string& in, const std::string& out) {
        ASSERT_EQ(list.AddRequest(in, out, 0, nullptr, 0, nullptr, 0, nullptr, 1.0), 0);
    }
};

// Faults 1 and 2: an output that cannot take the data fails its job (-1); the others finish.
TEST_F(HostileInput, AnOutputThatCannotBeWrittenFailsOnlyItsJob) {
    const std::string full = scratch->File("full.mp3");
    fs::create_symlink("/dev/full", full);
    const std::string fullWav = scratch->File("full.wav");
    fs::create_symlink("/dev/full", fullWav);
    Add(Copy("a.wav"), full);
    Add(Copy("b.wav"), scratch->File("b.mp3"));
    Add(Copy("c.wav"), fullWav);
    ::testing::internal::CaptureStdout();
    list.StartWorker();
    ASSERT_TRUE(WaitForEnds(1));
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(end, (std::vector<float>{-1.0f, 1.0f, -1.0f}));
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_symlink(full));  // never removed: it is no file the job created
    EXPECT_GT(ProbeMedia(scratch->File("b.mp3")).durationSeconds, 3.9);
}

// Fault 5: each job starts from its own state. After a long job on the same renderer, an empty
// file fails and a one-sample file renders its one block, exactly as they do alone.
TEST_F(HostileInput, NothingOfAnEarlierJobLeaksIntoTheNext) {
    const std::string empty = scratch->File("empty.wav");
    std::ofstream(empty).close();
    const std::string one = scratch->File("one-sample.wav");
    RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=330:duration=4 -ac 1 -frames:a 1 "
        "-af atrim=end_sample=1 " +
        Quoted(one));
    ASSERT_EQ(list.SetMaxRenderersRunTogether(1), 0);
    Add(Copy("long-first.wav"), scratch->File("long-first.wav.mp3"));
    Add(empty, scratch->File("empty-out.wav"));
    Add(one, scratch->File("one-out.wav"));
    list.StartWorker();
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(end, (std::vector<float>{1.0f, -1.0f, 1.0f}));
    EXPECT_FALSE(fs::exists(scratch->File("empty-out.wav")));
    const auto after = ProbeMedia(scratch->File("one-out.wav"));
    EXPECT_LE(after.Frames(), 4096);  // one block, not the four seconds of the job before

    // The same two alone, on a fresh list.
    RenderList alone;
    std::mutex am;
    std::condition_variable acv;
    std::vector<float> aloneEnd;
    alone.SubscribeEnd([&](RenderMessage* msg) {
        std::lock_guard<std::mutex> g(am);
        aloneEnd.assign(msg->status, msg->status + msg->count);
        acv.notify_all();
    });
    alone.AddRequest(empty, scratch->File("empty-alone.wav"), 0, nullptr, 0, nullptr, 0, nullptr, 1.0);
    alone.AddRequest(one, scratch->File("one-alone.wav"), 0, nullptr, 0, nullptr, 0, nullptr, 1.0);
    alone.StartWorker();
    {
        std::unique_lock<std::mutex> g(am);
        ASSERT_TRUE(acv.wait_for(g, 60s, [&] { return !aloneEnd.empty(); }));
    }
    alone.Dispose();
    EXPECT_EQ(aloneEnd, (std::vector<float>{-1.0f, 1.0f}));
    EXPECT_EQ(ProbeMedia(scratch->File("one-alone.wav")).Frames(), after.Frames());
}

// Fault 8: an effect that cannot get its sound files fails its job instead of rendering dry.
TEST_F(HostileInput, AnUnusableTemporaryFolderFailsTheEffectsThatNeedIt) {
    const std::string blocker = scratch->File("a-file-not-a-folder");
    std::ofstream(blocker) << "x";
    ASSERT_EQ(kelvane::render::SetExtractTempPath((blocker + "/temp").c_str()),
              kelvane::render::kDirectoryNotCreated);
    kelvane::render::DisposeAllTemps();
    const std::vector<std::pair<int, std::string>> effects = {
        {13, "cave"}, {12, "balrog"}, {15, "underwater"}, {21, "oldradio"}, {7, "child"}};
    for (const auto& [number, name] : effects) {
        ASSERT_EQ(list.AddRequest(Copy(name + ".wav"), scratch->File(name + ".mp3"), number, nullptr, 0,
                                  nullptr, 0, nullptr, 1.0),
                  0);
    }
    ::testing::internal::CaptureStdout();
    list.StartWorker();
    ASSERT_TRUE(WaitForEnds(1));
    const std::string said = ::testing::internal::GetCapturedStdout();
    kelvane::render::SetExtractTempPath("");
    // Child needs no sound file: it renders. The others fail, and say why.
    EXPECT_EQ(end, (std::vector<float>{-1.0f, -1.0f, -1.0f, -1.0f, 1.0f}));
    EXPECT_NE(said.find("temporary folder"), std::string::npos) << said;
    for (const char* name : {"cave", "balrog", "underwater", "oldradio"}) {
        EXPECT_FALSE(fs::exists(scratch->File(std::string(name) + ".mp3"))) << name;
    }
    // With a usable folder again the same effect renders on the same renderers.
    list.ClearRenderList();
    ASSERT_EQ(list.AddRequest(Copy("cave-again.wav"), scratch->File("cave-again.mp3"), 13, nullptr, 0,
                              nullptr, 0, nullptr, 1.0),
              0);
    list.StartWorker();
    ASSERT_TRUE(WaitForEnds(2));
    EXPECT_EQ(end, (std::vector<float>{1.0f}));
    kelvane::render::DisposeAllTemps();
}

// Fault 11: NaN and infinite settings become the setting's default; no render turns to silence
// or full-scale noise from one bad number.
TEST_F(HostileInput, NaNAndInfiniteSettingsBecomeDefaults) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> badEq = {nan, inf, -inf, 0, 0, 0, 0, 0, 0, 1e300};
    const std::vector<double> childParams = {nan, inf, -inf, nan, inf, nan};  // Child: all six
    struct Job {
        std::string name;
        int effect;
        const std::vector<double>* params;
        const std::vector<double>* eq;
        double volume;
    };
    const std::vector<Job> jobs = {{"volume-nan", 0, nullptr, nullptr, nan},
                                   {"volume-inf", 0, nullptr, nullptr, inf},
                                   {"eq-bad", 0, nullptr, &badEq, 1.0},
                                   {"child-bad", 7, &childParams, nullptr, 1.0}};
    for (const Job& j : jobs) {
        ASSERT_EQ(list.AddRequest(Copy(j.name + ".wav"), scratch->File(j.name + ".wav.out.wav"), j.effect,
                                  j.params ? j.params->data() : nullptr,
                                  j.params ? static_cast<int32_t>(j.params->size()) : 0, nullptr, 0,
                                  j.eq ? j.eq->data() : nullptr, j.volume),
                  0);
    }
    list.StartWorker();
    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(end, std::vector<float>(jobs.size(), 1.0f));
    for (const Job& j : jobs) {
        const auto out = ProbeMedia(scratch->File(j.name + ".wav.out.wav"));
        ASSERT_GT(out.Frames(), 44100) << j.name;
        double sum = 0.0;
        int clipped = 0;
        for (const int16_t v : out.samples) {
            sum += static_cast<double>(v) * v;
            clipped += v == 32767 || v == -32768 ? 1 : 0;
        }
        const double rms = std::sqrt(sum / static_cast<double>(out.samples.size())) / 32768.0;
        EXPECT_GT(rms, 0.01) << j.name << ": silent";
        EXPECT_LT(clipped, static_cast<int>(out.samples.size() / 100)) << j.name << ": full-scale";
    }
}

// Fault 4: an input that never delivers (a pipe without a writer) is opened off the list's lock:
// the other jobs go on, and cancel and dispose return at once.
TEST_F(HostileInput, APipeWithoutAWriterNeitherBlocksTheOthersNorCancel) {
    const std::string pipe = scratch->File("pipe-without-writer.wav");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Add(pipe, scratch->File("from-pipe.mp3"));
    Add(Copy("beside-the-pipe.wav"), scratch->File("beside-the-pipe.mp3"));
    list.StartWorker();
    // The other job finishes while the pipe's open waits.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (list.StateOf(scratch->File("beside-the-pipe.wav")) != RenderList::kDone &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(list.StateOf(scratch->File("beside-the-pipe.wav")), RenderList::kDone);
    EXPECT_EQ(list.StateOf(pipe), RenderList::kWaiting);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(list.CancelRender(pipe), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    ASSERT_TRUE(WaitForEnds(1, 10s));
    EXPECT_EQ(end, (std::vector<float>{-2.0f, 1.0f}));
    EXPECT_FALSE(fs::exists(scratch->File("from-pipe.mp3")));
    // Let the abandoned open end before the program does.
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

TEST_F(HostileInput, CancelAllAndDisposeReturnWhateverAnInputDoes) {
    const std::string pipe = scratch->File("another-pipe.wav");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Add(pipe, scratch->File("from-another-pipe.mp3"));
    list.StartWorker();
    std::this_thread::sleep_for(200ms);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(list.CancelRenderAll(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    ASSERT_TRUE(WaitForEnds(1, 10s));
    EXPECT_EQ(end, (std::vector<float>{-2.0f}));

    // Again, and this time the list is disposed while the open waits.
    const std::string third = scratch->File("third-pipe.wav");
    ASSERT_EQ(::mkfifo(third.c_str(), 0600), 0);
    list.ClearRenderList();
    Add(third, scratch->File("from-third-pipe.mp3"));
    list.StartWorker();
    std::this_thread::sleep_for(200ms);
    before = std::chrono::steady_clock::now();
    list.Dispose();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    // Unblock the abandoned opens, so that their threads end before the program does.
    for (const std::string& p : {pipe, third}) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace
