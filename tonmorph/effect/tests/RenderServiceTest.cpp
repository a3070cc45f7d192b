#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/effect/CreateEffect.h"
#include "tonmorph/effect/tests/EffectRig.h"
#include "tonmorph/render/RenderList.h"
#include "tonmorph/tests/support/MediaProbe.h"
#include "tonmorph/tests/support/ScratchDir.h"

namespace {

// Effects through the render service on four renderers at once, which replace their effect from
// job to job: those with background recordings, noise, reverbs, tempo and latency, and numbers
// outside the catalogue (no effect). Each job finishes, and each output is as long as the
// service makes it: the input stretched by the tempo factor, plus the latency.
TEST(RenderService, RendersSpeechWithEffectsOnFourRenderers) {
    av_log_set_level(AV_LOG_QUIET);
    kelvane::testkit::ScratchDir scratch("effect-service");
    const std::string speech = effect::testkit::MakeSpeech(scratch);
    const double seconds = kelvane::testkit::ProbeMedia(speech).durationSeconds;
    ASSERT_GT(seconds, 1.0);

    const std::vector<int32_t> types = {22, 3, 9, 10, 12, 15, 21, 23, 0, 24, 13, 3};
    const double gain = 1.0;  // output gain: the first setting of most effects
    std::mutex m;
    std::condition_variable cv;
    std::vector<float> end;
    // Declared last: the list keeps pointers to the settings and calls back into the above.
    kelvane::render::RenderList list;
    list.SetMaxRenderersRunTogether(4);
    list.SubscribeEnd([&](RenderMessage* msg) {
        std::lock_guard<std::mutex> g(m);
        end.assign(msg->status, msg->status + msg->count);
        cv.notify_all();
    });

    auto output = [&](size_t i) { return scratch.File("out-" + std::to_string(i) + ".wav"); };
    for (size_t i = 0; i < types.size(); ++i) {
        // Requests are keyed by their input: one copy of the speech each.
        const std::string in = scratch.File("in-" + std::to_string(i) + ".wav");
        std::filesystem::copy_file(speech, in);
        ASSERT_EQ(list.AddRequest(in, output(i), types[i], &gain, 1, nullptr, 0, nullptr, 1.0), 0);
    }
    list.StartWorker();
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(110), [&] { return !end.empty(); }));
    }
    list.Dispose();

    ASSERT_EQ(end.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        const int32_t t = types[i];
        const char* name = effect::EffectName(t);
        SCOPED_TRACE(name != nullptr ? name : "no effect");
        EXPECT_EQ(end[i], 1.0f);
        const auto info = kelvane::testkit::ProbeMedia(output(i));
        ASSERT_TRUE(info.opened);
        const double expected = t == 9 || t == 10 ? seconds * 1.2 + 1.75 : seconds;
        EXPECT_GE(info.durationSeconds, expected - 0.05);
        EXPECT_LE(info.durationSeconds, expected + 2 * 4096 / 44100.0 + 0.05);
    }
}

}  // namespace
