/*
 * Tests camera objects through the library's single entry function: listing devices, opening
 * test-pattern devices, copying frames, resizing from another thread, and unloading the library
 * while cameras run. Helpers pack arguments into Slots as a caller would, with the object in p[0],
 * a pointer or text in p[1], a number in v[0], and results read from r. Each camera is adopted by
 * an Events collector before it is opened, so every status event arrives as a "camera status
 * {...}" text the tests can wait for and count.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/gnosta/lib/Camera.h"
#include "platform/gnosta/tests/GnostaTestKit.h"
#include "platform/testing/ScratchDir.h"

namespace {

using namespace gnostatest;
using Entry = int32_t (*)(int32_t, void* [10], int64_t[10], void* [10]);

// p[1] takes the pointer when one is given and the text otherwise, so one helper serves both frame
// copies and text commands.
int32_t Send(Entry entry, int32_t command, void* object, int64_t value = 0, void* second = nullptr,
             const char* text = nullptr) {
    Slots s;
    s.p[0] = object;
    s.p[1] = second != nullptr ? second : const_cast<char*>(text);
    s.v[0] = value;
    return entry(command, s.p, s.v, s.r);
}

// Always goes through the linked FWGnostaFunction, so it suits only cameras made by the linked
// library.
int32_t SetText(void* object, const char* name, const char* value) {
    Slots s;
    s.p[0] = object;
    s.p[1] = const_cast<char*>(name);
    s.p[2] = const_cast<char*>(value);
    return FWGnostaFunction(gnosta::kCameraSet, s.p, s.v, s.r);
}

// On a failed allocation r[0] stays null and nothing is adopted; the null is returned for the
// caller to check.
void* NewCamera(Entry entry, Events* events) {
    Slots s;
    entry(gnosta::kCameraAlloc, s.p, s.v, s.r);
    if (s.r[0] != nullptr) events->Adopt(s.r[0]);
    return s.r[0];
}

// Matches the text Events::Collect builds: StatusText(2, 640, 480) gives camera status
// {"status":2,"width":640,"height":480}.
std::string StatusText(int status, int width, int height) {
    return "camera status {\"status\":" + std::to_string(status) + ",\"width\":" + std::to_string(width) +
           ",\"height\":" + std::to_string(height) + "}";
}

TEST(Camera, DevicesAreListedInMallocedNames) {
    Slots s;
    // Names come back in r as separate malloc'ed strings, followed by a null entry; the test frees
    // each one.
    ASSERT_EQ(FWGnostaFunction(gnosta::kCameraDevices, s.p, s.v, s.r), 2);
    EXPECT_STREQ(static_cast<char*>(s.r[0]), "Test pattern 1");
    EXPECT_STREQ(static_cast<char*>(s.r[1]), "Test pattern 2");
    EXPECT_EQ(s.r[2], nullptr);
    std::free(s.r[0]);
    std::free(s.r[1]);
}

TEST(Camera, OpenRunsMovingBarsWithStatusEventsAndFreeStopsIt) {
    Events events;
    void* camera = NewCamera(FWGnostaFunction, &events);
    ASSERT_NE(camera, nullptr);
    auto* head = static_cast<GnostaObjectHead*>(camera);
    EXPECT_EQ(head->frameState, 0);
    EXPECT_EQ(Send(FWGnostaFunction, gnosta::kCameraStatus, camera), gnosta::kCameraClosed);
    EXPECT_EQ(Send(FWGnostaFunction, gnosta::kCameraOpen, camera, 2), -1);
    EXPECT_TRUE(events.WaitFor(StatusText(-1, 0, 0)));
    // Texts()[1] is checked because the failed open of device 2 already put the status -1 text at
    // index 0.
    EXPECT_EQ(Send(FWGnostaFunction, gnosta::kCameraOpen, camera, 1), 1);
    ASSERT_TRUE(events.WaitFor(StatusText(2, 640, 480)));
    EXPECT_EQ(events.Texts()[1], StatusText(1, 0, 0));
    EXPECT_EQ(Send(FWGnostaFunction, gnosta::kCameraStatus, camera), gnosta::kCameraRunning);
    EXPECT_EQ(__atomic_load_n(&head->frameState, __ATOMIC_ACQUIRE), 1);

    std::vector<uint32_t> first(640 * 480), second(640 * 480);
    ASSERT_EQ(Send(FWGnostaFunction, gnosta::kCameraFrame, camera, 640 * 480 * 4, first.data()), 1);
    // A byte count four bytes short of 640 x 480 x 4 copies nothing and returns 0.
    EXPECT_EQ(Send(FWGnostaFunction, gnosta::kCameraFrame, camera, 640 * 480 * 4 - 4, second.data()), 0);
    // A later frame differs: the stripe moved.
    const int32_t seen = Send(FWGnostaFunction, gnosta::kCameraCount, camera);
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    // Waits until kCameraCount has grown by 2 or kEventWait has passed, so the next copy comes
    // from a later frame.
    while (Send(FWGnostaFunction, gnosta::kCameraCount, camera) < seen + 2 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(Send(FWGnostaFunction, gnosta::kCameraFrame, camera, 640 * 480 * 4, second.data()), 1);
    EXPECT_NE(first, second);
    for (const uint32_t pixel : first) ASSERT_EQ(pixel >> 24, 0xFFu);

    // Freeing a running camera sends a last status 0 carrying the size it ran at.
    Send(FWGnostaFunction, gnosta::kCameraFree, camera);
    EXPECT_EQ(events.Texts().back(), StatusText(0, 640, 480));
}

TEST(Camera, FramesAreCopiedWholeWhileAnotherThreadResizes) {
    Events events;
    void* camera = NewCamera(FWGnostaFunction, &events);
    // "120" is taken, while a zero rate and an unknown name are both refused with 0.
    ASSERT_EQ(SetText(camera, "fps", "120"), 1);
    EXPECT_EQ(SetText(camera, "fps", "0"), 0);
    EXPECT_EQ(SetText(camera, "zoom", "2"), 0);
    ASSERT_EQ(Send(FWGnostaFunction, gnosta::kCameraOpen, camera, 0), 1);
    ASSERT_TRUE(events.WaitFor(StatusText(2, 640, 480)));
    std::atomic<bool> done{false};
    std::thread resizer([&] {
        for (int i = 0; !done.load(); ++i) {
            // Both sizes the resizer alternates between, 32 x 24 and 48 x 16, are 768 pixels; even
            // a mixed read such as 48 x 24 is 1152, which still fits the 1152-pixel buffer.
            SetText(camera, "width", i % 2 == 0 ? "32" : "48");
            SetText(camera, "height", i % 2 == 0 ? "24" : "16");
            std::this_thread::yield();
        }
    });
    auto* head = static_cast<GnostaObjectHead*>(camera);
    int copied = 0;
    std::vector<uint32_t> pixels(48 * 24, 0);
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    while (copied < 20 && std::chrono::steady_clock::now() < until) {
        const int32_t w = __atomic_load_n(&head->width, __ATOMIC_ACQUIRE);
        const int32_t h = __atomic_load_n(&head->height, __ATOMIC_ACQUIRE);
        // Width and height are read separately, so a stale pair may not match the camera; the copy
        // then returns other than 1 and the loop simply tries again.
        if (int64_t(w) * h > int64_t(pixels.size())) continue;
        // Clearing to 0 first means a partly written frame would leave an alpha of 0 and fail the
        // check below.
        std::fill(pixels.begin(), pixels.end(), 0);
        if (Send(FWGnostaFunction, gnosta::kCameraFrame, camera, int64_t(w) * h * 4, pixels.data()) == 1) {
            ++copied;
            // A whole frame of that size: the first row is the bars, every pixel opaque.
            for (int64_t i = 0; i < int64_t(w) * h; ++i) ASSERT_EQ(pixels[size_t(i)] >> 24, 0xFFu);
        }
    }
    done = true;
    resizer.join();
    EXPECT_EQ(copied, 20);
    Send(FWGnostaFunction, gnosta::kCameraFree, camera);
}

TEST(Camera, UnloadingStopsRunningCameras) {
    // A private copy: the test's own linked library stays.
    platform::testing::ScratchDir folder{"gnosta-unload"};
    // A copy has its own path, so dlclose can really unmap it while the linked library stays
    // loaded.
    const std::filesystem::path copy = folder.Path() / "libgnosta-copy.so";
    std::filesystem::copy_file(GNOSTA_LIBRARY, copy);
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry>(dlsym(library, "FWGnostaFunction"));
    ASSERT_NE(entry, nullptr);
    Events events;
    void* first = NewCamera(entry, &events);
    void* second = NewCamera(entry, &events);
    ASSERT_EQ(Send(entry, gnosta::kCameraOpen, first, 0), 1);
    ASSERT_EQ(Send(entry, gnosta::kCameraOpen, second, 1), 1);
    // Both running, so that both have a thread for the unload to stop.
    ASSERT_TRUE(events.WaitFor(StatusText(2, 640, 480), 2));
    ASSERT_EQ(dlclose(library), 0);
    // Gone from the process, and its threads with it (a running one would fault in unmapped code).
    EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // Counts the status-0 texts; each of the two cameras must have sent one while being stopped.
    const size_t closed = [&] {
        size_t n = 0;
        for (const std::string& text : events.Texts()) n += text == StatusText(0, 640, 480) ? 1 : 0;
        return n;
    }();
    EXPECT_EQ(closed, 2u);
}

}  // namespace
