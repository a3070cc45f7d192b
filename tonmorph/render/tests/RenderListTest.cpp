/*
 * Runs a RenderList end to end against two sine tones that the suite writes once with the ffmpeg
 * command line: 4 s stereo at 330 Hz, and 120 s mono at 220 Hz, long enough to still be rendering
 * when a test cancels it. Each test queues requests keyed by input path, starts the worker and
 * blocks on a Recorder, which copies every progress and end status array under its own mutex and
 * condition variable. A StateLog samples StateOf for chosen inputs at each progress notification,
 * which is how the tests count renderers working at once. End arrays hold one value per accepted
 * request in order added: 1 finished, -1 failed, -2 cancelled. Written files are then probed for
 * rate, channels, length or signal content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tonmorph/render/RenderList.h"

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/ShellCommand.h"
#include "tonmorph/tests/support/ToneAnalysis.h"

using namespace kelvane::render;
using kelvane::testkit::ProbeMedia;
using kelvane::testkit::Quoted;
using kelvane::testkit::RunCommand;
using platform::testing::ScratchDir;
namespace fs = std::filesystem;

namespace {

// Records every notification; waits for the end one.
class Recorder {
  public:
    std::mutex m;
    std::condition_variable cv;
    // One entry per progress notification, each a copy of the message's count floats, so the test
    // thread can read them after the callback has returned.
    std::vector<std::vector<float>> progress;
    // Only the latest end notification; each one overwrites the last.
    std::vector<float> end;
    // Counts end notifications over the fixture's life, so a second run of the same list waits for
    // 2, not 1.
    int ends = 0;

    void Attach(RenderList& list) {
        // Both callbacks run on the list's side, so every write happens under m and wakes all
        // waiters.
        list.SubscribeProgress([this](RenderMessage* msg) {
            std::lock_guard<std::mutex> g(m);
            progress.emplace_back(msg->status, msg->status + msg->count);
            cv.notify_all();
        });
        list.SubscribeEnd([this](RenderMessage* msg) {
            std::lock_guard<std::mutex> g(m);
            end.assign(msg->status, msg->status + msg->count);
            ++ends;
            cv.notify_all();
        });
    }
    // Returns false on timeout instead of hanging; the predicate also guards against spurious
    // wakeups.
    bool WaitForEnd(int count = 1, std::chrono::seconds timeout = std::chrono::seconds(120)) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, timeout, [&] { return ends >= count; });
    }
    // Waits, notification by notification, until `done` holds (it is checked under no lock of the list).
    template <typename Done>
    bool WaitUntil(Done done, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> g(m);
        // The predicate is tested once at once and again at each wakeup; m is released while
        // done() runs because done may itself lock m (LastProgress, or the lambda in the
        // renderer-count test), and std::mutex would deadlock on a second lock. It is locked again
        // because wait_for needs it held on return.
        return cv.wait_for(g, timeout, [&] {
            g.unlock();
            const bool met = done();
            g.lock();
            return met;
        });
    }
    std::vector<float> LastProgress() {
        std::lock_guard<std::mutex> g(m);
        // Empty before the first notification, so callers test for empty before reading element 0.
        return progress.empty() ? std::vector<float>{} : progress.back();
    }
};

// The states of some inputs as every progress notification finds them (the list's lock is free
// while subscribers run, so they may ask).
class StateLog {
  public:
    StateLog(RenderList& list, std::vector<std::string> inputs) : inputs_(std::move(inputs)) {
        // Captures the list by reference, so this StateLog must be destroyed no earlier than the
        // list's last notification; the fixture keeps it in stateLogs for that.
        list.SubscribeProgress([this, &list](RenderMessage*) {
            std::vector<int32_t> now;
            // All states are read before m_ is taken, so the log's own lock is never held across a
            // call into the list.
            for (const std::string& input : inputs_) now.push_back(list.StateOf(input));
            std::lock_guard<std::mutex> g(m_);
            log_.push_back(std::move(now));
        });
    }
    std::vector<std::vector<int32_t>> Log() {
        std::lock_guard<std::mutex> g(m_);
        return log_;
    }
    // Number of watched inputs currently in the given state, e.g. 2 for {kRendering, kRendering,
    // kWaiting} and kRendering.
    static int Count(const std::vector<int32_t>& states, int32_t state) {
        return static_cast<int>(std::count(states.begin(), states.end(), state));
    }

  private:
    std::vector<std::string> inputs_;
    std::mutex m_;
    std::vector<std::vector<int32_t>> log_;
};

class RenderListTest : public ::testing::Test {
  protected:
    // Shared by every test of the suite so the tones are generated once; created in SetUpTestSuite
    // and deleted in TearDownTestSuite.
    static inline ScratchDir* scratch = nullptr;
    static inline std::string shortInput, longInput;

    static void SetUpTestSuite() {
        // Silences the library's console logging for the whole suite.
        av_log_set_level(AV_LOG_QUIET);
        scratch = new ScratchDir("render-list");
        shortInput = scratch->File("short tone.wav");
        longInput = scratch->File("long tone.wav");
        // The quoted paths contain spaces, which the shell would otherwise split.
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=330:duration=4 -ac 2 " +
                   Quoted(shortInput));
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=220:duration=120 -ac 1 " +
                   Quoted(longInput));
    }
    static void TearDownTestSuite() { delete scratch; }

    // A copy of the short input under a new name (requests are keyed by input path).
    std::string ShortCopy(const std::string& name) {
        const std::string path = scratch->File(name);
        fs::copy_file(shortInput, path, fs::copy_options::overwrite_existing);
        return path;
    }
    // Outputs go to the same scratch directory, so the suite teardown removes them too.
    std::string Out(const std::string& name) { return scratch->File(name); }

    // Declared before recorder and stateLogs, so it is destroyed after them; their callbacks hold
    // this or the list, hence the Dispose in TearDown.
    RenderList list;
    Recorder recorder;
    std::vector<std::unique_ptr<StateLog>> stateLogs;  // kept until the list is disposed
    // Attached before any request or worker start, so no notification is missed.
    void SetUp() override { recorder.Attach(list); }

    StateLog& WatchStates(std::vector<std::string> inputs) {
        stateLogs.push_back(std::make_unique<StateLog>(list, std::move(inputs)));
        return *stateLogs.back();
    }
    // Runs before the fixture's members are destroyed (stateLogs first, then recorder, then list).
    void TearDown() override { list.Dispose(); }

    // Effect type 0, no settings, no gains, last argument 1.0; ranges, when given, is a pointer to
    // count int32 values. A nonzero return fails the test.
    void Add(const std::string& in, const std::string& out, const int32_t* ranges = nullptr,
             int32_t count = 0) {
        ASSERT_EQ(list.AddRequest(in, out, 0, nullptr, 0, ranges, count, nullptr, 1.0), 0);
    }
};

TEST_F(RenderListTest, ThreeRequestsOnTwoRenderersAllFinish) {
    // The default of two renderers meets three requests, so one has to wait.
    const std::string a = ShortCopy("a.wav"), b = ShortCopy("b.wav"), c = ShortCopy("c.wav");
    Add(a, Out("a.mp3"));
    Add(b, Out("b.m4a"));
    Add(c, Out("c-out.wav"));
    // Watched after the requests are queued but before the worker starts, so the first log entry
    // is the first progress the worker sends.
    StateLog& states = WatchStates({a, b, c});
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitForEnd());
    // One end value per request, in the order they were added.
    EXPECT_EQ(recorder.end, (std::vector<float>{1.0f, 1.0f, 1.0f}));
    const auto log = states.Log();
    ASSERT_FALSE(log.empty());
    // The first two start together; the third waits until one of them is done.
    EXPECT_EQ(log.front(),
              (std::vector<int32_t>{RenderList::kRendering, RenderList::kRendering, RenderList::kWaiting}));
    // The first snapshot in which c has left kWaiting must already show a done request, proving it
    // took a freed renderer.
    bool thirdStarted = false;
    for (const auto& now : log) {
        EXPECT_LE(StateLog::Count(now, RenderList::kRendering), 2);
        if (now[2] != RenderList::kWaiting && !thirdStarted) {
            thirdStarted = true;
            EXPECT_GE(StateLog::Count(now, RenderList::kDone), 1);
        }
    }
    // Three containers (MP3, M4A, WAV) from a stereo 44100 input all come out at 44100 Hz with 2
    // channels.
    for (const char* name : {"a.mp3", "b.m4a", "c-out.wav"}) {
        const auto info = ProbeMedia(Out(name));
        ASSERT_TRUE(info.opened) << name;
        EXPECT_EQ(info.sampleRate, 44100) << name;
        EXPECT_EQ(info.channels, 2) << name;
        // Four seconds of tone, and no long tail of silence after it.
        EXPECT_GE(info.durationSeconds, 3.99) << name;
        // Upper bound 4.0 + 2 × 4096 / 44100 + 0.06 ≈ 4.246 s: two 4096-frame spans of padding
        // plus a small margin.
        EXPECT_LE(info.durationSeconds, 4.0 + 2 * 4096 / 44100.0 + 0.06) << name;
    }
}

TEST_F(RenderListTest, MissingInputFailsWithoutBlockingTheOthers) {
    const std::string a = ShortCopy("ok.wav");
    // Four cases: a file that does not exist, the scratch directory itself, a real input and a
    // name that was never created.
    Add(scratch->File("missing.wav"), Out("missing.mp3"));
    Add(scratch->Path().string(), Out("directory.mp3"));
    Add(a, Out("ok.mp3"));
    Add(a + ".copy", Out("also-missing.mp3"));
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitForEnd());
    // A failure marks only its own entry with -1; the good request between the failures still
    // reaches 1.
    EXPECT_EQ(recorder.end, (std::vector<float>{-1.0f, -1.0f, 1.0f, -1.0f}));
    EXPECT_FALSE(fs::exists(Out("missing.mp3")));
}

TEST_F(RenderListTest, UnwritableOutputAndOutputOverInputFail) {
    const std::string a = ShortCopy("in-place.wav");
    const std::string b = ShortCopy("to-nowhere.wav");
    const std::string c = ShortCopy("to-missing-dir.wav");
    // Three ways to fail on the output side: output equals input, output under a regular file,
    // output in a directory that does not exist.
    Add(a, a);  // would overwrite the input while reading it
    Add(b, (fs::path(b) / "under-a-file.mp3").string());
    Add(c, scratch->File("no-such-dir/out.mp3"));
    ::testing::internal::CaptureStdout();
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitForEnd());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(recorder.end, (std::vector<float>{-1.0f, -1.0f, -1.0f}));
    // The in-place request left its input at full length, so it was not truncated before failing.
    EXPECT_EQ(fs::file_size(a), fs::file_size(shortInput));
}

TEST_F(RenderListTest, RangesRenderOnlyTheirSpanAndProgressStartsAtTheirStart) {
    const std::string a = ShortCopy("ranged.wav");
    {
        // The test expects the span 1000..3000 to give 88200 frames, i.e. 2 s at 44100, so the
        // range values are read as milliseconds.
        int32_t ranges[] = {1000, 3000};
        Add(a, Out("ranged-out.wav"), ranges, 2);
        ranges[0] = ranges[1] = -7;  // the list keeps its own copy
    }
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.end, (std::vector<float>{1.0f}));
    const auto info = ProbeMedia(Out("ranged-out.wav"));
    EXPECT_GE(info.Frames(), 88200);
    EXPECT_LE(info.Frames(), 88200 + 4096);
    // Held while the progress list is read, since it is written under this lock from the list's
    // side.
    std::lock_guard<std::mutex> g(recorder.m);
    float previous = 0.0f;
    bool sawRendering = false;
    for (const auto& p : recorder.progress) {
        if (p[0] > 0.0f && p[0] < 1.0f && !sawRendering) {
            EXPECT_GE(p[0], 0.3f);  // measured against the range end: starts near 1000 / 3000
            sawRendering = true;
        }
        EXPECT_GE(p[0], previous);  // only grows
        previous = p[0];
    }
}

TEST_F(RenderListTest, CancelOneRemovesItsOutputAndLetsTheOthersFinish) {
    const std::string a = ShortCopy("keep.wav");
    // The long input is added first, so it takes a renderer straight away and status index 0
    // belongs to it.
    Add(longInput, Out("cancelled.mp3"));
    Add(a, Out("kept.mp3"));
    list.StartWorker();
    // Wait until the long one has written something.
    ASSERT_TRUE(recorder.WaitUntil([&] {
        const auto p = recorder.LastProgress();
        return !p.empty() && p[0] > 0.0f;
    }));
    ASSERT_EQ(list.StateOf(longInput), RenderList::kRendering);
    // The output is checked right after the call returns, so cancellation removes the partial file
    // before CancelRender returns.
    ASSERT_EQ(list.CancelRender(longInput), 0);
    EXPECT_FALSE(fs::exists(Out("cancelled.mp3")));
    ASSERT_TRUE(recorder.WaitForEnd());
    // -2 marks the cancelled request; the other request is unaffected and still finishes.
    EXPECT_EQ(recorder.end, (std::vector<float>{-2.0f, 1.0f}));
    EXPECT_TRUE(fs::exists(Out("kept.mp3")));
}

TEST_F(RenderListTest, CancelAllReportsEveryRequestCancelled) {
    Add(longInput, Out("x.mp3"));
    Add(ShortCopy("y.wav"), Out("y.mp3"));
    Add(ShortCopy("z.wav"), Out("z.mp3"));
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitUntil([&] { return list.StateOf(longInput) == RenderList::kRendering; }));
    // Cancels the rendering request and both queued ones; all three end as -2.
    ASSERT_EQ(list.CancelRenderAll(), 0);
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.end, (std::vector<float>{-2.0f, -2.0f, -2.0f}));
    EXPECT_FALSE(fs::exists(Out("x.mp3")));
}

TEST_F(RenderListTest, ClearStopsRunningRenderersAndRemovesTheirOutputs) {
    Add(longInput, Out("cleared.mp3"));
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitUntil([&] { return list.StateOf(longInput) == RenderList::kRendering; }));
    // No end is waited for: ClearRenderList itself stops the renderer, deletes the partial output
    // and empties the list, so StateOf no longer knows the input and returns -1.
    ASSERT_EQ(list.ClearRenderList(), 0);
    EXPECT_FALSE(fs::exists(Out("cleared.mp3")));
    for (const auto& r : list.renderers) EXPECT_EQ(r->state.load(), Renderer::kIdle);
    EXPECT_EQ(list.StateOf(longInput), -1);
}

TEST_F(RenderListTest, DuplicateInputRendersOnce) {
    const std::string a = ShortCopy("twice.wav");
    Add(a, Out("first.mp3"));
    // AddRequest still returns 0 for the second request, but it is not queued: the end array has
    // one entry and second.mp3 never appears.
    Add(a, Out("second.mp3"));
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.end, (std::vector<float>{1.0f}));
    EXPECT_TRUE(fs::exists(Out("first.mp3")));
    EXPECT_FALSE(fs::exists(Out("second.mp3")));
}

TEST_F(RenderListTest, RendererCountIsClampedAndRefusedWhileRunning) {
    EXPECT_EQ(list.rendererCount, 2);
    // 7 is clamped to 4, and the renderers vector is resized to match.
    EXPECT_EQ(list.SetMaxRenderersRunTogether(7), 0);
    EXPECT_EQ(list.rendererCount, 4);
    EXPECT_EQ(list.renderers.size(), 4u);
    // Negative counts clamp to 0: the worker runs, but no request can start.
    EXPECT_EQ(list.SetMaxRenderersRunTogether(-1), 0);
    EXPECT_EQ(list.rendererCount, 0);
    Add(ShortCopy("waits.wav"), Out("waits.mp3"));
    list.StartWorker();
    // Still reported every 30 ms, and nobody renders it.
    ASSERT_TRUE(recorder.WaitUntil([&] {
        std::lock_guard<std::mutex> g(recorder.m);
        return recorder.progress.size() >= 3;
    }));
    // While the worker runs, the count cannot change: kRunning is returned and rendererCount stays
    // 0.
    EXPECT_EQ(list.SetMaxRenderersRunTogether(1), RenderList::kRunning);
    EXPECT_EQ(list.rendererCount, 0);
    {
        std::lock_guard<std::mutex> g(recorder.m);
        // With no renderer, every progress array is the single untouched 0.
        for (const auto& p : recorder.progress) EXPECT_EQ(p, (std::vector<float>{0.0f}));
    }
    // Cancelling is the only way to end this worker, since nothing will ever finish.
    list.CancelRenderAll();
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.end, (std::vector<float>{-2.0f}));
    // Once the end has arrived the worker has stopped, so the count can be set again.
    EXPECT_EQ(list.SetMaxRenderersRunTogether(2), 0);  // the worker has ended
}

TEST_F(RenderListTest, SevenRenderersMeanFourAtOnce) {
    ASSERT_EQ(list.SetMaxRenderersRunTogether(7), 0);
    std::vector<std::string> inputs;
    // Five inputs for four renderers leave exactly one waiting at the start.
    for (int i = 0; i < 5; ++i) {
        inputs.push_back(ShortCopy("four-" + std::to_string(i) + ".wav"));
        Add(inputs.back(), Out("four-" + std::to_string(i) + "-out.wav"));
    }
    StateLog& states = WatchStates(inputs);
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.end, std::vector<float>(5, 1.0f));
    const auto log = states.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(StateLog::Count(log.front(), RenderList::kRendering), 4);
    EXPECT_EQ(log.front()[4], RenderList::kWaiting);
    for (const auto& now : log) EXPECT_LE(StateLog::Count(now, RenderList::kRendering), 4);
}

// Host threads that render at the same moment each restart the one worker; none of them may
// lose or double it.
TEST_F(RenderListTest, WorkersStartedFromSeveralThreadsAtOnce) {
    const std::string a = ShortCopy("together.wav");
    Add(a, Out("together-out.wav"));
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([this] {
            for (int i = 0; i < 10; ++i) list.StartWorker();
        });
    }
    // A cancel by a path that is not in the list races with the 40 start calls.
    std::thread canceller([this] { list.CancelRender("not in the list"); });
    for (auto& caller : callers) caller.join();
    canceller.join();
    // Waits on the request's state rather than an end count.
    ASSERT_TRUE(recorder.WaitUntil([&] { return list.StateOf(a) == RenderList::kDone; }));
    list.StopWorker();
    // After StopWorker the running flag must be clear, showing the racing starts left no worker
    // running.
    EXPECT_FALSE(list.running.load());
    EXPECT_GE(ProbeMedia(Out("together-out.wav")).durationSeconds, 3.99);
}

TEST_F(RenderListTest, RenderersAreReusedAcrossLists) {
    const std::string a = ShortCopy("reuse.wav");
    Add(a, Out("reuse-1.wav"));
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitForEnd());
    list.ClearRenderList();
    // The recorder's end count carries over, so this second run waits for 2.
    Add(a, Out("reuse-2.wav"));  // the same input: the reader keeps it open and seeks back
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitForEnd(2));
    EXPECT_EQ(recorder.end, (std::vector<float>{1.0f}));
    const auto first = ProbeMedia(Out("reuse-1.wav"));
    const auto second = ProbeMedia(Out("reuse-2.wav"));
    ASSERT_GE(second.Frames(), 4 * 44100);
    // The equaliser's filters keep their history across jobs, which leaves a trace of a few
    // steps of 1/32767 in the first milliseconds.
    for (int64_t i = 0; i < 4 * 44100 * 2; i += 997) ASSERT_NEAR(first.samples[i], second.samples[i], 8) << i;
}

// Settings are copied into one array of 500 values shared by every renderer: more values than
// that are cut, not written past its end (a sanitized build shows the overflow).
TEST_F(RenderListTest, MoreThanFiveHundredEffectSettingsAreCut) {
    // 600 values, 100 past the shared array's 500, with effect type 7.
    const std::vector<double> settings(600, 1.0);
    const std::string a = ShortCopy("many settings.wav");
    ASSERT_EQ(
        list.AddRequest(a, Out("many settings out.wav"), 7, settings.data(), 600, nullptr, 0, nullptr, 1.0),
        0);
    list.StartWorker();
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.end, (std::vector<float>{1.0f}));

    // A renderer built directly, with no effect set, is given the same 600 values; the test passes
    // if this returns without fault.
    Renderer r;
    r.SetEffectParams(settings.data(), 600);  // also without an effect
}

// Channel 0 of a written file from `from` to `to` seconds, as floats.
std::vector<float> Channel0(const kelvane::testkit::MediaInfo& info, double from, double to) {
    // Reads every info.channels-th interleaved sample from frame from up to frame to (clamped to
    // the file's length) and scales the 16-bit values by 1/32768; 1.0 to 3.0 s at 44100 gives
    // frames 44100 to 132299, 88200 values.
    std::vector<float> x;
    const auto first = static_cast<int64_t>(from * info.sampleRate);
    const auto last = std::min<int64_t>(static_cast<int64_t>(to * info.sampleRate), info.Frames());
    for (int64_t i = first; i < last; ++i)
        x.push_back(info.samples[static_cast<size_t>(i * info.channels)] / 32768.0f);
    return x;
}

double Rms(const std::vector<float>& x) {
    // An empty input yields 0 instead of dividing by zero.
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// One renderer works off four lists in turn: with an effect and a cut of every band, then
// with no effect and no gains, then with a new effect type. The equaliser keeps the cut of the
// last request that gave gains; the effect is replaced, or removed, from job to job. A renderer
// of another list, never given gains, renders the references.
TEST_F(RenderListTest, AReusedRendererKeepsItsGainsAndChangesItsEffect) {
    const std::string in = ShortCopy("reused renderer.wav");
    // With one renderer, each of the three requests below goes to the same renderer in turn.
    ASSERT_EQ(list.SetMaxRenderersRunTogether(1), 0);
    const std::vector<double> cut(10, -12.0);
    int ends = 0;
    // Each call queues one request, runs the worker, waits for the next cumulative end and clears
    // the list for the next call; ends counts runs for WaitForEnd.
    auto render = [&](const std::string& out, int32_t effectType, const double* gains) {
        ASSERT_EQ(list.AddRequest(in, Out(out), effectType, nullptr, 0, nullptr, 0, gains, 1.0), 0);
        list.StartWorker();
        ASSERT_TRUE(recorder.WaitForEnd(++ends));
        EXPECT_EQ(recorder.end, (std::vector<float>{1.0f})) << out;
        list.ClearRenderList();
    };
    // Effect type 18 with ten gains of -12.0; the next two calls pass null gains.
    render("telephone cut.wav", 18, cut.data());
    render("plain kept.wav", 0, nullptr);
    render("child kept.wav", 7, nullptr);
    {
        // A separate list with its own renderers, never given gains, renders the reference outputs
        // for both effect settings.
        RenderList fresh;
        Recorder freshRecorder;
        freshRecorder.Attach(fresh);
        ASSERT_EQ(fresh.AddRequest(in, Out("plain fresh.wav"), 0, nullptr, 0, nullptr, 0, nullptr, 1.0), 0);
        ASSERT_EQ(fresh.AddRequest(ShortCopy("child fresh input.wav"), Out("child fresh.wav"), 7, nullptr, 0,
                                   nullptr, 0, nullptr, 1.0),
                  0);
        fresh.StartWorker();
        ASSERT_TRUE(freshRecorder.WaitForEnd());
        fresh.Dispose();
    }
    // The 1 to 3 s window skips the start of each file.
    const auto plainFresh = Channel0(ProbeMedia(Out("plain fresh.wav")), 1.0, 3.0);
    const auto plainKept = Channel0(ProbeMedia(Out("plain kept.wav")), 1.0, 3.0);
    const auto childKept = Channel0(ProbeMedia(Out("child kept.wav")), 1.0, 3.0);
    const auto childFresh = Channel0(ProbeMedia(Out("child fresh.wav")), 1.0, 3.0);
    ASSERT_FALSE(plainFresh.empty());
    ASSERT_EQ(plainKept.size(), plainFresh.size());
    ASSERT_FALSE(childKept.empty());
    // The cut from the first call still lowers the level well below the fresh reference, though
    // this request passed no gains.
    EXPECT_LT(Rms(plainKept), 0.4 * Rms(plainFresh));  // the cut of the first request stays
    using kelvane::testkit::DominantFrequency;
    // Still the input's 330 Hz: nothing from effect type 18 shapes the pitch here.
    EXPECT_NEAR(DominantFrequency(plainKept.data(), plainKept.size(), 44100), 330.0, 3.0);  // no effect left
    // Effect type 7 moves the peak to 1.5 × 330 = 495 Hz, within 12 Hz, on the reused renderer
    // too.
    EXPECT_NEAR(DominantFrequency(childKept.data(), childKept.size(), 44100), 330.0 * 1.5, 12.0);
    EXPECT_LT(Rms(childKept), 0.4 * Rms(childFresh));
}

}  // namespace
