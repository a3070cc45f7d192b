// Background jobs: order on the same pixels, side by side across bitmaps, the events each job
// sends, and synchronous calls waiting for them.
#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <set>

#include "platform/pictavo/tests/LibraryTestKit.h"

namespace pictavotest {
namespace {

TEST(JobsTest, FortyJobsOnFourBitmapsRunInCallOrderPerBitmap) {
    // Inverting and shifting do not commute, so any reordering shows in the result.
    const std::vector<uint32_t> picture = Picture(64, 48, false);
    // Four bitmaps whose layouts are set by their index, with every other one passed true as the
    // fourth argument, all starting from the same picture.
    std::vector<std::unique_ptr<TestBitmap>> bitmaps;
    for (int i = 0; i < 4; ++i) {
        bitmaps.push_back(std::make_unique<TestBitmap>(64, 48, static_cast<uint32_t>(i), i % 2 == 1));
        bitmaps.back()->SetPixels(picture);
    }
    // Ten steps on each bitmap, alternating inverting with a channel shift, queue 40 jobs before
    // any is waited for.
    for (int step = 0; step < 10; ++step) {
        for (auto& bitmap : bitmaps) {
            if (step % 2 == 0) {
                image_asyn_inverting(bitmap->Handle());
            } else {
                image_asyn_adjust_color(bitmap->Handle(), 7 * step, -3 * step, step);
            }
        }
    }
    // A synchronous call waits for the jobs queued on its pixels, then runs.
    image_set_lightness(bitmaps[0]->Handle(), 0, 0);

    TestBitmap expected(64, 48);
    expected.SetPixels(picture);
    for (int step = 0; step < 10; ++step) {
        if (step % 2 == 0) {
            image_set_HSL(expected.Handle(), 0, 0, 0, 0);  // a no-op that shows nothing is pending
            std::vector<uint32_t> p = expected.Pixels();
            // Inverting by hand: colour bits flipped, alpha kept at 255.
            for (uint32_t& v : p) v = 0xFF000000u | (~v & 0xFFFFFFu);
            expected.SetPixels(p);
        } else {
            std::vector<uint32_t> p = expected.Pixels();
            for (uint32_t& v : p) {
                // Clamped shift: step 1 adds 7 to red, -3 to green and 1 to blue, so green 2
                // becomes 0.
                auto shift = [](uint32_t c, int by) {
                    return static_cast<uint32_t>(std::clamp(static_cast<int>(c) + by, 0, 255));
                };
                v = 0xFF000000u | shift(v >> 16 & 0xFF, 7 * step) << 16 |
                    shift(v >> 8 & 0xFF, -3 * step) << 8 | shift(v & 0xFF, step);
            }
            expected.SetPixels(p);
        }
    }
    // Read before any event is awaited, so only the synchronous call's wait can make this hold.
    EXPECT_EQ(bitmaps[0]->Pixels(), expected.Pixels()) << "the synchronous call ran before the jobs ended";

    // Job ids collected over all four bitmaps must not repeat.
    std::set<int64_t> ids;
    for (auto& bitmap : bitmaps) {
        // Collects events until ten job ends arrive.
        const std::vector<Event> events = bitmap->WaitEnds(10);
        EXPECT_EQ(bitmap->Pixels(), expected.Pixels());
        int ends = 0;
        for (const Event& e : events) {
            EXPECT_GT(e.id, 0);
            if (e.type == "progress") {
                // Progress carries one or two digits only; 100 appears only in the completion.
                EXPECT_TRUE(std::regex_match(e.data, std::regex(R"(\{"progress":[0-9]{1,2}\})"))) << e.data;
                continue;
            }
            ++ends;
            EXPECT_EQ(e.type, "complete");
            EXPECT_EQ(e.data, "{\"progress\":100}");
            EXPECT_TRUE(e.code == "inverting" || e.code == "adjust_color") << e.code;
            EXPECT_TRUE(ids.insert(e.id).second) << "one end per job";
        }
        // Exactly one completion per queued job, ten per bitmap.
        EXPECT_EQ(ends, 10);
        EXPECT_TRUE(bitmap->PaddingUntouched());
    }
}

TEST(JobsTest, ALongJobReportsProgressAtMostTenTimesASecond) {
    TestBitmap bitmap(600, 400);
    bitmap.SetPixels(Picture(600, 400));
    const auto start = std::chrono::steady_clock::now();
    image_asyn_gauss_blur(bitmap.Handle(), 12);
    const std::vector<Event> events = bitmap.WaitEnds(1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, "complete");
    size_t progress = 0;
    int last = -1;
    for (const Event& e : events) {
        if (e.type != "progress") continue;
        ++progress;
        // Skips the 12 characters of {"progress": and stoi stops at the closing brace.
        const int percent = std::stoi(e.data.substr(12));
        EXPECT_GE(percent, last);
        last = percent;
        EXPECT_EQ(e.code, "gauss_blur");
        // Progress belongs to the same job as the final event.
        EXPECT_EQ(e.id, events.back().id);
    }
    // The +1 allows one report in a run shorter than a tenth of a second.
    EXPECT_LE(static_cast<double>(progress), seconds * 10 + 1);
}

TEST(JobsTest, RefusedArgumentsEndTheJobWithAnError) {
    const struct {
        std::function<void(PictavoBitmapHandle*)> start;
        const char* code;
        const char* error;
    } cases[] = {
        {[](auto h) { image_asyn_theme_select(h, 99); }, "theme_select", "theme must be 1..6"},
        {[](auto h) { image_asyn_curves(h, nullptr, 0, 0); }, "curves",
         "curves need two points with different x"},
        {[](auto h) { image_asyn_channel_mixer(h, 3, 0, 0, 0, 0); }, "channel_mixer",
         "output channel must be 0..2"},
        {[](auto h) { image_asyn_color_exposure_offset_gamma(h, 0, 0, 0); }, "exposure_offset_gamma",
         "exposure, offset and gamma must be finite and gamma > 0"},
        {[](auto h) { image_asyn_overlay(h, nullptr, 0); }, "overlay", "no cover bitmap"},
        {[](auto h) {
             // Allocated with calloc like the overlay cover above; "1,2,x" is not a valid
             // placement list.
             auto* cover = static_cast<PictavoBitmapHandle*>(std::calloc(1, sizeof(PictavoBitmapHandle)));
             cover->width = cover->height = cover->lineStride32 = 1;
             cover->pixels = static_cast<uint32_t*>(std::calloc(1, 4));
             image_asyn_many_overlay(h, cover, "1,2,x", 50);
         },
         "many_overlay", "placements must read \\\"x,y,w,h[,mode];...\\\""},
    };
    for (const auto& c : cases) {
        TestBitmap bitmap(2, 2);
        bitmap.SetPixels({1, 2, 3, 4});
        // Each refused call ends with a single error event, no progress, and leaves the pixels as
        // set.
        c.start(bitmap.Handle());
        const std::vector<Event> events = bitmap.WaitEnds(1);
        ASSERT_EQ(events.size(), 1u) << c.code;
        EXPECT_EQ(events[0].code, c.code);
        EXPECT_EQ(events[0].type, "error");
        // The expected message for placements carries escaped quotes, as JSON inside the data
        // string.
        EXPECT_EQ(events[0].data, std::string("{\"error\":\"") + c.error + "\"}");
        EXPECT_EQ(bitmap.Pixels(), (std::vector<uint32_t>{1, 2, 3, 4}));
    }
}

}  // namespace
}  // namespace pictavotest

namespace pictavotest {
namespace {

TEST(JobsTest, EndingJobsCancelsQueuedAndRunningOnesAndLaterJobsStillRun) {
    TestBitmap bitmap(800, 600);
    bitmap.SetPixels(Picture(800, 600));
    // Six long blurs queue on one bitmap before the end request.
    for (int i = 0; i < 6; ++i) image_asyn_gauss_blur(bitmap.Handle(), 40);
    image_jobs_end();
    // Every job still sends an end, cancelled or not.
    const std::vector<Event> events = bitmap.WaitEnds(6);
    int ends = 0, cancelled = 0;
    for (const Event& e : events) {
        if (e.type == "progress") continue;
        ++ends;
        // Cancellation is reported as an error whose data reads cancelled.
        cancelled += e.type == "error" && e.data == "{\"error\":\"cancelled\"}";
    }
    EXPECT_EQ(ends, 6);
    EXPECT_GE(cancelled, 5);  // the first may have finished before the end came

    // A job started after the end request runs normally: opaque black inverts to opaque white.
    TestBitmap later(1, 1);
    later.SetPixels({0xFF000000u});
    image_asyn_inverting(later.Handle());
    const std::vector<Event> after = later.WaitEnds(1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].type, "complete");
    EXPECT_EQ(later.Pixels()[0], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace pictavotest
