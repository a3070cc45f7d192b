// Issue 18, fault 7: a host calls the library from its own callbacks. Render from an end callback
// (the natural way to chain the next file) is taken up by the worker; Dispose from a callback is
// deferred until the callback returns. Neither aborts the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/ScratchDir.h"
#include "tonmorph/include/Tonmorph.h"
#include "tonmorph/tests/support/ShellCommand.h"

namespace {

using namespace std::chrono_literals;

struct Chain {
    std::mutex m;
    std::condition_variable cv;
    std::string secondIn, secondOut;
    int ends = 0;
    std::vector<std::vector<float>> endStatus;
    std::atomic<int> disposals{0};
} chain;

void ChainNext(RenderMessage* msg) {
    std::unique_lock<std::mutex> g(chain.m);
    chain.endStatus.emplace_back(msg->status, msg->status + msg->count);
    if (++chain.ends == 1) {
        const char* inputs[] = {chain.secondIn.c_str()};
        const char* outputs[] = {chain.secondOut.c_str()};
        const int32_t effects[] = {0};
        g.unlock();
        // From inside the end callback, on the library's worker thread.
        Render(inputs, outputs, effects, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        g.lock();
    }
    chain.cv.notify_all();
}

// Counts through the atomic only: the worker that runs it may outlive every wait of the test, so
// it touches nothing the process destroys at exit without synchronisation.
void DisposeFromCallback(RenderMessage*) {
    if (chain.disposals.fetch_add(1) == 0) Dispose();
}

std::string Tone(const platform::testing::ScratchDir& dir, const std::string& name, int seconds) {
    const std::string path = dir.File(name);
    kelvane::testkit::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=" +
                                 std::to_string(seconds) + " " + kelvane::testkit::Quoted(path));
    return path;
}

TEST(CallbacksTest, RenderFromTheEndCallbackRendersTheNextFile) {
    platform::testing::ScratchDir scratch("callbacks");
    const std::string first = Tone(scratch, "first.wav", 2);
    chain.secondIn = Tone(scratch, "second.wav", 3);
    chain.secondOut = scratch.File("second.mp3");
    const std::string firstOut = scratch.File("first.mp3");
    SubscribeRenderListEnd(ChainNext);
    const char* inputs[] = {first.c_str()};
    const char* outputs[] = {firstOut.c_str()};
    const int32_t effects[] = {0};
    ASSERT_EQ(Render(inputs, outputs, effects, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0);
    {
        std::unique_lock<std::mutex> g(chain.m);
        ASSERT_TRUE(chain.cv.wait_for(g, 60s, [] { return chain.ends >= 2; }));
        EXPECT_EQ(chain.endStatus[0], (std::vector<float>{1.0f}));
        EXPECT_EQ(chain.endStatus[1], (std::vector<float>{1.0f, 1.0f}));
    }
    Dispose();
    EXPECT_TRUE(std::filesystem::exists(firstOut));
    EXPECT_TRUE(std::filesystem::exists(chain.secondOut));
}

TEST(CallbacksTest, DisposeFromAProgressOrEndCallbackIsDeferredAndDoesNotAbort) {
    platform::testing::ScratchDir scratch("callbacks-dispose");
    const std::string input = Tone(scratch, "long.wav", 20);
    const std::string output = scratch.File("long.mp3");
    const char* inputs[] = {input.c_str()};
    const char* outputs[] = {output.c_str()};
    const int32_t effects[] = {0};

    // From a progress callback while the file renders: the render stops, its partial file goes.
    chain.disposals = 0;
    SubscribeRenderListProgress(DisposeFromCallback);
    ASSERT_EQ(Render(inputs, outputs, effects, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (chain.disposals == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_GE(chain.disposals.load(), 1);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(chain.disposals.load(), 1);  // the disposed list calls no one any more
    EXPECT_FALSE(std::filesystem::exists(output));

    // From an end callback: a new list (the next export makes one) ends, and is disposed there.
    chain.disposals = 0;
    SubscribeRenderListEnd(DisposeFromCallback);
    ASSERT_EQ(Render(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    const auto again = std::chrono::steady_clock::now() + 30s;
    while (chain.disposals == 0 && std::chrono::steady_clock::now() < again) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(chain.disposals.load(), 1);

    // The library is usable afterwards.
    ASSERT_EQ(SetMaxRenderersRunTogether(1), 0);
    Dispose();
}

}  // namespace
