#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/image/Png.h"
#include "platform/toolkit/EventLoop.h"
#include "vistrel/ui/GDIBitmap.h"
#include "vistrel/ui/Magnifier.h"
#include "vistrel/ui/Popup.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;

TEST(PopupPlacement, UnderTheButtonRightAlignedAtTheEdgeAboveAtTheBottomCentredWithout) {
    const SIZE screen{1280, 720};
    const RECT button{64, 32, 128, 96};  // the toolbar's second button
    struct Case {
        const char* name;
        RECT owner;
        SIZE popup;
        const RECT* anchor;
        POINT expected;
    } cases[] = {
        {"normal", {100, 100, 484, 196}, {164, 172}, &button, {164, 206}},
        {"right edge", {1000, 100, 1384, 196}, {388, 400}, &button, {1000 + 128 - 388, 206}},
        {"bottom edge", {100, 500, 484, 596}, {164, 172}, &button, {164, 500 - 172 - 10}},
        {"no anchor", {100, 100, 484, 196}, {164, 172}, nullptr, {640 - 82, 360 - 86}},
        // Room neither below nor above: moved onto the screen, over the toolbar.
        {"too tall mid-screen", {448, 312, 832, 408}, {388, 400}, &button, {448 + 64, 0}},
        {"taller than the room above", {448, 600, 832, 696}, {388, 700}, &button, {448 + 64, 0}},
        {"wider than the room left of the button", {0, 100, 384, 196}, {1300, 172}, &button, {0, 206}},
    };
    for (const Case& c : cases) {
        POINT p = PlacePopup(c.owner, c.popup, screen, c.anchor);
        EXPECT_EQ(p, c.expected) << c.name;
    }
}

TEST(GDIBitmapEx, LoadsRealPngsAndRefusesTheRest) {
    platform::image::Image picture;
    picture.width = 3;
    picture.height = 2;
    picture.rgba.assign(3 * 2 * 4, 0x80);
    std::vector<uint8_t> png, corrupt;
    std::string error;
    ASSERT_TRUE(platform::image::EncodePng(picture, &png, &error)) << error;
    corrupt.assign(png.begin(), png.begin() + long(png.size() / 2));
    const unsigned char none[1] = {0};
    std::vector<platform::resources::Resource> entries = {
        {"PNG", 1, png.data(), png.size()}, {"PNG", 2, none, 0}, {"PNG", 3, corrupt.data(), corrupt.size()}};
    platform::resources::Table table{entries.data(), entries.size()};
    GDIBitmapEx bitmap;
    EXPECT_TRUE(bitmap.LoadFromResource(1, table));
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.Bytes().size(), png.size());
    for (int missing : {2, 3, 99}) {
        EXPECT_FALSE(bitmap.LoadFromResource(missing, table)) << missing;
        EXPECT_EQ(bitmap.Get(), nullptr) << missing;  // the earlier picture is dropped too
        EXPECT_TRUE(bitmap.Bytes().empty());
    }
}

// The worker follows a fake pointer and posts its descriptions to a loop without a display.
TEST(MagnifierWorker, PostsAboutThirtyDescriptionsASecondAndStopsPromptly) {
    EventLoop loop(nullptr);
    ASSERT_TRUE(loop.Ready());
    Magnifier glass;
    glass.SetFixedWidth(200);
    glass.SetFixedHeight(200);
    glass.SetLoop(&loop);
    std::atomic<int> reads{0};
    glass.SetPointerSource([&](POINT* p) {
        int n = ++reads;
        *p = POINT{100 + n, 100};
        return true;
    });
    std::vector<std::string> seen;
    // Sample the control's description on the loop thread every 100 ms for one second.
    loop.SetTimer(std::chrono::milliseconds(100), true, [&] {
        seen.push_back(glass.GetBkImage());
        if (seen.size() == 10) loop.Quit(0);
    });
    glass.SetVisible(true);
    auto start = std::chrono::steady_clock::now();
    loop.Run();
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto stopAt = std::chrono::steady_clock::now();
    glass.Stop();
    double stopMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopAt).count();
    EXPECT_FALSE(glass.WorkerRunning());
    double rate = reads.load() / elapsed;
    EXPECT_GT(rate, 10.0);  // about 30 a second; a busy machine may be slower, never faster
    EXPECT_LT(rate, 31.0);
    EXPECT_LT(stopMs, 1000.0);  // the worker is woken from its sleep, not waited out
    EXPECT_NE(seen.back(), seen.front());
    EXPECT_EQ(seen.back().rfind("file='desktopImage-0' source='", 0), 0u);
    // Asleep: no more reads.
    glass.SetVisible(true);
    glass.SetVisible(false);
    int before = reads.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_LE(reads.load(), before + 1);
    // A quick stop and restart leaves one worker.
    glass.Stop();
    glass.SetVisible(true);
    glass.Stop();
    glass.SetVisible(true);
    EXPECT_TRUE(glass.WorkerRunning());
}

}  // namespace
}  // namespace vistrel::ui
