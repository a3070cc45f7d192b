// The library as a host sees it: only the public header and the shared library.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/ScratchDir.h"
#include "tonmorph/include/Tonmorph.h"
#include "tonmorph/tests/support/ExportedSymbols.h"
#include "tonmorph/tests/support/ShellCommand.h"

namespace {

// Shared between the library's callbacks and the test thread, always under m. lastProgress holds
// only the most recent progress status, end holds the status of the latest end, and ends counts
// every end since the process started, so a test compares it with a value taken at its own start.
struct Events {
    std::mutex m;
    std::condition_variable cv;
    std::vector<float> lastProgress;
    std::vector<float> end;
    int ends = 0;
} events;

// Replaces the previous status with this message's count floats.
void OnProgress(RenderMessage* msg) {
    std::lock_guard<std::mutex> g(events.m);
    events.lastProgress.assign(msg->status, msg->status + msg->count);
}

// The count rises under the lock before the notify, so a waiter in WaitForEnd sees the new value
// when its predicate is checked.
void OnEnd(RenderMessage* msg) {
    std::lock_guard<std::mutex> g(events.m);
    events.end.assign(msg->status, msg->status + msg->count);
    ++events.ends;
    events.cv.notify_all();
}

class ExportsTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"exports"};
    int endsBefore = 0;

    // Subscribes both listeners first, then snapshots ends under the lock, so WaitForEnd only
    // accepts an end that came after this test began and not one left over from an earlier test.
    void SetUp() override {
        SubscribeRenderListProgress(OnProgress);
        SubscribeRenderListEnd(OnEnd);
        std::lock_guard<std::mutex> g(events.m);
        endsBefore = events.ends;
    }
    // Dispose runs after every test, so the next test starts its own list.
    void TearDown() override { Dispose(); }

    // True as soon as ends passes the snapshot; false after 60 seconds without a new end.
    bool WaitForEnd() {
        std::unique_lock<std::mutex> g(events.m);
        return events.cv.wait_for(g, std::chrono::seconds(60), [&] { return events.ends > endsBefore; });
    }
    std::string Tone(const std::string& name, int seconds) {
        const std::string path = scratch.File(name);
        kelvane::testkit::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=" +
                                     std::to_string(seconds) + " " + kelvane::testkit::Quoted(path));
        return path;
    }
    // Returns the container duration that ffprobe prints on its first line, or -1 when the pipe
    // cannot be opened or prints nothing.
    double Seconds(const std::string& path) {
        const std::string command =
            "ffprobe -v error -show_entries format=duration -of csv=p=0 " + kelvane::testkit::Quoted(path);
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return -1.0;
        char text[64] = {};
        const bool got = fgets(text, sizeof text, pipe) != nullptr;
        pclose(pipe);
        return got ? std::atof(text) : -1.0;
    }
};

TEST_F(ExportsTest, ReleaseFlag) {
    EXPECT_EQ(isRelease32(), 1);
}

// The library shows its eleven C functions and nothing of its C++ inside.
TEST(ExportsLibraryTest, ExportsOnlyItsElevenFunctions) {
    // nm failing gives an empty set, which also fails this comparison.
    EXPECT_EQ(kelvane::testkit::ExportedSymbols(TONMORPH_LIBRARY),
              (std::set<std::string>{"Render", "CancelRender", "CancelRenderAll", "ClearRenderList",
                                     "SetMaxRenderersRunTogether", "SubscribeRenderListProgress",
                                     "SubscribeRenderListEnd", "SetExtractTempPath", "DisposeAllTemps",
                                     "Dispose", "isRelease32"}));
}

// Zero items still produce one end callback, with a status of no entries.
TEST_F(ExportsTest, EmptyRenderEndsAtOnceWithAnEmptyStatus) {
    EXPECT_EQ(Render(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(WaitForEnd());
    std::lock_guard<std::mutex> g(events.m);
    EXPECT_TRUE(events.end.empty());
}

// rangeCounts tells how many range values each item takes from ranges, in order: a takes {0,
// 1000}, one span of 1.0 s; b takes {1000, 2000, 2500, 3000}, two spans of 1.0 s and 0.5 s, 1.5 s
// in all.
TEST_F(ExportsTest, RangeCountsSliceTheRangesPerItem) {
    const std::string a = Tone("a.wav", 4), b = Tone("b.wav", 4);
    const std::string outA = scratch.File("a.wav.mp3"), outB = scratch.File("b.wav.wav");
    const char* inputs[] = {a.c_str(), b.c_str()};
    const char* outputs[] = {outA.c_str(), outB.c_str()};
    const int32_t effects[] = {0, 0};  // outside the catalogue: no effect
    const int32_t ranges[] = {0, 1000, 1000, 2000, 2500, 3000};
    const int32_t rangeCounts[] = {2, 4};
    ASSERT_EQ(Render(inputs, outputs, effects, nullptr, nullptr, ranges, rangeCounts, nullptr, nullptr, 2),
              0);
    ASSERT_TRUE(WaitForEnd());
    {
        std::lock_guard<std::mutex> g(events.m);
        // One status entry per item, 1.0 for each finished file.
        EXPECT_EQ(events.end, (std::vector<float>{1.0f, 1.0f}));
    }
    // The mp3 output gets the wider tolerance.
    EXPECT_NEAR(Seconds(outA), 1.0, 0.15);
    EXPECT_NEAR(Seconds(outB), 1.5, 0.1);
}

// A 60-second tone keeps the render busy while the renderer count is changed.
TEST_F(ExportsTest, RendererCountIsRefusedWhileRendering) {
    const std::string a = Tone("long.wav", 60);
    const std::string out = scratch.File("long.mp3");
    const char* inputs[] = {a.c_str()};
    const char* outputs[] = {out.c_str()};
    const int32_t effects[] = {0};
    ASSERT_EQ(Render(inputs, outputs, effects, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0);
    // Refused with -1026 while the render runs; the same call returns 0 once the cancelled item
    // has ended.
    EXPECT_EQ(SetMaxRenderersRunTogether(3), -1026);
    EXPECT_EQ(CancelRender(a.c_str()), 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(SetMaxRenderersRunTogether(3), 0);
    std::lock_guard<std::mutex> g(events.m);
    // The cancelled item ends with status -2.
    EXPECT_EQ(events.end, (std::vector<float>{-2.0f}));
}

// Null arrays or null entries are refused before anything is added: the next render of
// nothing ends with an empty status.
TEST_F(ExportsTest, NullArraysAndEntriesAreRefusedAndAddNothing) {
    const std::string out = scratch.File("x.mp3");
    const char* inputs[] = {"a.wav", "b.wav"};
    const char* outputs[] = {out.c_str(), out.c_str()};
    const char* secondInputNull[] = {"a.wav", nullptr};
    const char* secondOutputNull[] = {out.c_str(), nullptr};
    const int32_t effects[] = {0, 0};
    // Each case passes a count of 2 with one array missing or one entry null.
    struct Case {
        const char* what;
        const char** inputs;
        const char** outputs;
        const int32_t* effects;
    } cases[] = {
        {"no inputs", nullptr, outputs, effects},
        {"no outputs", inputs, nullptr, effects},
        {"no effect numbers", inputs, outputs, nullptr},
        {"a null input", secondInputNull, outputs, effects},
        {"a null output", inputs, secondOutputNull, effects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(
            Render(c.inputs, c.outputs, c.effects, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 2),
            0);
    }
    // If any refused call had queued an item, this render would carry it and the end status would
    // not be empty.
    ASSERT_EQ(Render(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(WaitForEnd());
    std::lock_guard<std::mutex> g(events.m);
    EXPECT_TRUE(events.end.empty());
}

TEST_F(ExportsTest, TempPath) {
    // Accepted although the x and y folders under the scratch folder do not exist yet.
    EXPECT_EQ(SetExtractTempPath(scratch.File("x/y/z").c_str()), 0);
    const std::string blocked = scratch.File("plain");
    {
        FILE* f = fopen(blocked.c_str(), "w");
        fclose(f);
    }
    // A path below a regular file cannot become a folder, and the call returns -510.
    EXPECT_EQ(SetExtractTempPath((blocked + "/below").c_str()), -510);
    EXPECT_EQ(DisposeAllTemps(), 0);
}

}  // namespace
