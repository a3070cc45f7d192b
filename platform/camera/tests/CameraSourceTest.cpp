#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/camera/CameraDevices.h"
#include "platform/camera/CameraSource.h"

namespace platform::camera {
namespace {

TEST(CameraDevices, TestCamerasFollowTheDevicesInOrderMalformedLinesSkipped) {
    const auto devices = ParseTestCameras(
        "RedBlue=color=c=red:s=640x240:r=30[a];color=c=blue:s=640x240:r=30[b];[a][b]vstack\n"
        "no equals sign\n"
        "=nameless\n"
        "Empty=\n"
        "\n"
        "Bars=testsrc2=s=320x240:r=30\r\n"
        "Last=color=c=green");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "RedBlue");
    EXPECT_EQ(devices[0].format, "lavfi");
    EXPECT_EQ(devices[0].url, "color=c=red:s=640x240:r=30[a];color=c=blue:s=640x240:r=30[b];[a][b]vstack");
    EXPECT_EQ(devices[1].name, "Bars");
    EXPECT_EQ(devices[1].url, "testsrc2=s=320x240:r=30");  // no carriage return
    EXPECT_EQ(devices[2].name, "Last");

    setenv(kTestCamerasVariable, "One=color\nTwo=testsrc2", 1);
    const auto listed = ListCameraDevices();
    unsetenv(kTestCamerasVariable);
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(listed[listed.size() - 2].name, "One");
    EXPECT_EQ(listed.back().name, "Two");
    for (size_t i = 0; i + 2 < listed.size(); ++i) EXPECT_EQ(listed[i].format, "video4linux2");
    const auto none = ListCameraDevices();
    for (const auto& device : none) EXPECT_EQ(device.format, "video4linux2");
}

TEST(CameraSource, FrameRatesAsWholeFramesPerSecond) {
    EXPECT_EQ(CameraSource::FrameRateFrom(30, 1), 30);
    EXPECT_EQ(CameraSource::FrameRateFrom(30000, 1001), 29);
    EXPECT_EQ(CameraSource::FrameRateFrom(25, 1), 25);
    EXPECT_EQ(CameraSource::FrameRateFrom(0, 1), 30);  // unknown
    EXPECT_EQ(CameraSource::FrameRateFrom(1, 0), 30);
    EXPECT_EQ(CameraSource::FrameRateFrom(0, 0), 30);
}

TEST(CameraSource, OpenErrors) {
    CameraSource source;
    ASSERT_EQ(source.Open({"Bad", "lavfi", "color=c=red:s=64x48:r=30,format=nv16"}), 0);
    EXPECT_EQ(source.Prepare(), kCameraNoConversion);
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(source.Open({"Sound", "lavfi", "sine=f=440"}), kCameraNoVideo);
    EXPECT_LT(source.Open({"Broken", "lavfi", "nosuchfilter"}), 0);
    EXPECT_LT(source.Open({"Gone", "video4linux2", "/nonexistent/video0"}), 0);
    EXPECT_FALSE(source.Start([](const uint8_t*, int, int) {}));
    // An odd size is rounded down to even.
    ASSERT_EQ(source.Open({"Odd", "lavfi", "color=c=red:s=65x49:r=25"}), 0);
    EXPECT_FALSE(source.Start([](const uint8_t*, int, int) {}));  // not prepared
    ASSERT_EQ(source.Prepare(), 0);
    EXPECT_EQ(source.Width(), 64);
    EXPECT_EQ(source.Height(), 48);
    EXPECT_EQ(source.FrameRate(), 25);
}

// Waits, with a generous limit, for `count` frames.
struct FrameCounter {
    std::mutex lock;
    std::condition_variable arrived;
    int frames = 0;
    uint8_t top[4] = {};
    uint8_t bottom[4] = {};
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> l(lock);
        return arrived.wait_for(l, std::chrono::seconds(60), [&] { return frames >= count; });
    }
};

TEST(CameraSource, DeliversUprightBgraAtAboutThirtyAFrames) {
    CameraSource source;
    ASSERT_EQ(source.Open({"RedBlue", "lavfi",
                           "color=c=red:s=64x24:r=60[a];color=c=blue:s=64x24:r=60[b];[a][b]vstack"}),
              0);
    ASSERT_EQ(source.Prepare(), 0);
    EXPECT_EQ(source.Width(), 64);
    EXPECT_EQ(source.Height(), 48);
    FrameCounter counter;
    std::chrono::steady_clock::time_point first, last;
    ASSERT_TRUE(source.Start([&](const uint8_t* bgra, int width, int height) {
        std::lock_guard<std::mutex> l(counter.lock);
        if (counter.frames == 0) first = std::chrono::steady_clock::now();
        last = std::chrono::steady_clock::now();
        std::copy(bgra, bgra + 4, counter.top);
        std::copy(bgra + (size_t(height) - 1) * size_t(width) * 4,
                  bgra + size_t(height) * size_t(width) * 4 - 4 * (size_t(width) - 1), counter.bottom);
        ++counter.frames;
        counter.arrived.notify_all();
    }));
    ASSERT_TRUE(counter.WaitFor(16));
    source.Stop();
    std::lock_guard<std::mutex> l(counter.lock);
    // Red on top, blue at the bottom, in B, G, R, A order.
    EXPECT_LE(counter.top[0], 8);
    EXPECT_GE(counter.top[2], 245);
    EXPECT_GE(counter.bottom[0], 245);
    EXPECT_LE(counter.bottom[2], 8);
    // A 60 frames/s source gives no more than one frame per 33 ms.
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(last - first).count();
    EXPECT_GE(span, 33 * (counter.frames - 1) - 33) << counter.frames << " frames in " << span << " ms";
}

TEST(CameraSource, StopsPromptlyWithFramesInFlight) {
    CameraSource source;
    ASSERT_EQ(source.Open({"Bars", "lavfi", "testsrc2=s=320x240:r=30"}), 0);
    ASSERT_EQ(source.Prepare(), 0);
    FrameCounter counter;
    ASSERT_TRUE(source.Start([&](const uint8_t*, int, int) {
        std::lock_guard<std::mutex> l(counter.lock);
        ++counter.frames;
        counter.arrived.notify_all();
    }));
    ASSERT_TRUE(counter.WaitFor(2));
    source.Close();
    const int seen = counter.frames;
    std::this_thread::yield();
    EXPECT_EQ(counter.frames, seen);
    EXPECT_FALSE(source.IsOpen());
}

}  // namespace
}  // namespace platform::camera
