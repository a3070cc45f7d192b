#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/testing/ScratchDir.h"
#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/effect/tests/EffectRig.h"
#include "tonmorph/render/RenderList.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/ShellCommand.h"

namespace {

size_t Entries(const char* directory) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++n;
    return n;
}
size_t OpenDescriptors() {
    return Entries("/proc/self/fd");
}
size_t Threads() {
    return Entries("/proc/self/task");
}

// Sixteen requests on four renderers at once, which replace their effect from job to job:
// effects with background recordings, noise, reverbs, tempo and latency, numbers outside the
// catalogue (no effect), some with play ranges, and one long request cancelled while it
// renders. Every other job finishes, each output as long as the service makes it (its span
// stretched by the tempo factor, plus the latency), and the service leaves no file open and
// no thread running.
TEST(RenderService, SixteenMixedRequestsOnFourRenderersWithACancellation) {
    av_log_set_level(AV_LOG_QUIET);
    platform::testing::ScratchDir scratch("effect-service");
    const std::string speech = effect::testkit::MakeSpeech(scratch);
    const double seconds = kelvane::testkit::ProbeMedia(speech).durationSeconds;
    ASSERT_GT(seconds, 1.0);
    const std::string longInput = scratch.File("long.wav");
    kelvane::testkit::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=220:duration=300 " +
                                 kelvane::testkit::Quoted(longInput));

    struct Case {
        int32_t type;
        std::vector<int32_t> ranges;  // start and end pairs in ms; none: the whole input
    };
    const std::vector<Case> cases = {
        {13, {}},  // the long input, cancelled
        {22, {}},
        {3, {}},
        {9, {}},
        {10, {}},
        {12, {}},
        {15, {}},
        {21, {}},
        {23, {}},
        {0, {}},
        {24, {}},
        {3, {}},
        {7, {200, 900}},
        {9, {0, 300, 500, 900}},
        {18, {100, 800}},
        {0, {250, 950}},
    };
    const size_t descriptorsBefore = OpenDescriptors();
    // ThreadSanitizer's runtime starts a thread of its own along with the process's first one.
    std::thread([] {}).join();
    const size_t threadsBefore = Threads();
    const double gain = 1.0;  // output gain: the first setting of most effects
    std::mutex m;
    std::condition_variable cv;
    std::vector<float> end;
    // Declared last: the list calls back into the above.
    kelvane::render::RenderList list;
    list.SetMaxRenderersRunTogether(4);
    list.SubscribeEnd([&](RenderMessage* msg) {
        std::lock_guard<std::mutex> g(m);
        end.assign(msg->status, msg->status + msg->count);
        cv.notify_all();
    });

    auto output = [&](size_t i) { return scratch.File("out-" + std::to_string(i) + ".wav"); };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Requests are keyed by their input: one copy of the speech each.
        std::string in = longInput;
        if (i > 0) {
            in = scratch.File("in-" + std::to_string(i) + ".wav");
            std::filesystem::copy_file(speech, in);
        }
        const auto& ranges = cases[i].ranges;
        ASSERT_EQ(
            list.AddRequest(in, output(i), cases[i].type, &gain, 1, ranges.empty() ? nullptr : ranges.data(),
                            static_cast<int32_t>(ranges.size()), nullptr, 1.0),
            0);
    }
    list.StartWorker();
    for (int i = 0; i < 1000 && list.StateOf(longInput) != kelvane::render::RenderList::kRendering; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(list.CancelRender(longInput), 0);
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(600), [&] { return !end.empty(); }));
    }
    list.Dispose();
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    EXPECT_EQ(Threads(), threadsBefore);

    ASSERT_EQ(end.size(), cases.size());
    EXPECT_EQ(end[0], -2.0f);
    EXPECT_FALSE(std::filesystem::exists(output(0)));
    for (size_t i = 1; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const char* name = effect::EffectName(c.type);
        SCOPED_TRACE(std::to_string(i) + " " + (name != nullptr ? name : "no effect"));
        EXPECT_EQ(end[i], 1.0f);
        const auto info = kelvane::testkit::ProbeMedia(output(i));
        ASSERT_TRUE(info.opened);
        double span = c.ranges.empty() ? seconds : 0.0;
        for (size_t k = 0; k + 1 < c.ranges.size(); k += 2) span += (c.ranges[k + 1] - c.ranges[k]) / 1000.0;
        const bool aged = c.type == effect::testkit::Numbered("OldMale") ||
                          c.type == effect::testkit::Numbered("OldFemale");
        const double expected = aged ? span * 1.2 + 1.75 : span;
        EXPECT_GE(info.durationSeconds, expected - 0.05);
        EXPECT_LE(info.durationSeconds, expected + 2 * 4096 / 44100.0 + 0.05);
    }
}

}  // namespace
