/*
 * Exercises EventLoop from several sides: callbacks posted from other threads, timers that kill
 * themselves, SIGINT and SIGTERM routed through SignalWatch, descriptors watched with WatchFd, and
 * an X display connection on a private server from the XvfbTest fixture. Each test arms QuitAfter
 * as a deadline, then checks that Run returned the code its own Quit call passed. A loop that
 * ended the wrong way therefore shows up as a wrong return value rather than a hang.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/toolkit/EventLoop.h"
#include "platform/toolkit/SignalWatch.h"
#include "platform/x11/Display.h"
#include "platform/x11/testing/XvfbFixture.h"

// Xlib last: its macros (None, Bool) would clash with names in the test framework.
#include <X11/Xlib.h>

namespace platform::toolkit {
namespace {

using std::chrono::milliseconds;

// A safety net only: a test that works ends long before; a broken loop fails instead of hanging.
void QuitAfter(EventLoop& loop, std::chrono::seconds limit, bool* timedOut) {
    // The callback keeps the loop by reference and the flag by pointer, so both must outlive Run;
    // -1 is a code no test expects, so a timeout also fails the check on Run's result.
    loop.SetTimer(limit, false, [&loop, timedOut] {
        *timedOut = true;
        loop.Quit(-1);
    });
}

TEST(EventLoopTest, PostsFromFourThreadsRunOnTheLoopEachThreadInOrder) {
    EventLoop loop(nullptr);
    ASSERT_TRUE(loop.Ready());
    // 4 threads × 2000 posts make 8000 callbacks; the one that brings total to 8000 quits with 7.
    constexpr int kThreads = 4, kPosts = 2000;
    const std::thread::id loopThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);
    // seen, total and offThread are written only inside posted callbacks, which are meant to run
    // on the loop thread, so they take no lock; offThread records any callback that ran elsewhere.
    int total = 0;
    bool offThread = false, timedOut = false;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                loop.Post([&, t, i] {
                    if (std::this_thread::get_id() != loopThread) offThread = true;
                    seen[t].push_back(i);
                    if (++total == kThreads * kPosts) loop.Quit(7);
                });
            }
        });
    }
    QuitAfter(loop, std::chrono::seconds(120), &timedOut);
    EXPECT_EQ(loop.Run(), 7);
    // Run returns only after the last of the 8000 callbacks ran, so every Post call has already
    // been made; joining here just reaps the threads.
    for (auto& p : posters) p.join();
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(offThread);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPosts)) << "thread " << t;
        // Only order within one thread is checked; posts of different threads may interleave in
        // any way.
        for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(EventLoopTest, TimersFireAndMayKillThemselvesWhileQuitEndsRun) {
    EventLoop loop(nullptr);
    int ticks = 0;
    bool oneShot = false, timedOut = false;
    TimerId periodic = 0;
    periodic = loop.SetTimer(milliseconds(1), true, [&] {
        if (++ticks == 3) {
            // Killed from inside its own callback: ticks must stay at 3, so the timer may not fire
            // again after this.
            EXPECT_TRUE(loop.KillTimer(periodic));
            loop.SetTimer(milliseconds(0), false, [&] {
                oneShot = true;
                loop.Quit(3);
            });
        }
    });
    QuitAfter(loop, std::chrono::seconds(120), &timedOut);
    EXPECT_EQ(loop.Run(), 3);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(oneShot);
}

// On a thread of its own, so the signals it blocks stay blocked only there; raise() aims them at it.
TEST(EventLoopTest, TermAndIntArriveOnTheLoopInsteadOfEndingTheProcess) {
    std::vector<int> received;
    bool timedOut = false;
    std::thread([&] {
        EventLoop loop(nullptr);
        SignalWatch watch;
        // Start comes before raise, so both signals are already watched when they are sent; raised
        // earlier, their default action would end the process.
        ASSERT_TRUE(watch.Start(loop, {SIGINT, SIGTERM}, [&](int sig) {
            received.push_back(sig);
            if (received.size() == 2) loop.Quit(0);
        }));
        raise(SIGTERM);
        raise(SIGINT);
        QuitAfter(loop, std::chrono::seconds(30), &timedOut);
        loop.Run();
    }).join();
    EXPECT_FALSE(timedOut);
    ASSERT_EQ(received.size(), 2u);
    // Compared as sets: the order in which the two pending signals are delivered is not checked.
    EXPECT_EQ(std::set<int>(received.begin(), received.end()), (std::set<int>{SIGINT, SIGTERM}));
}

TEST(EventLoopTest, WatchedDescriptorsCallBackUntilUnwatched) {
    EventLoop loop(nullptr);
    // The counter starts at 0, so the descriptor is not readable until the posted write;
    // non-blocking, so a read never waits.
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    int calls = 0;
    bool timedOut = false;
    WatchId id = 0;
    // Each call reads the counter back to zero and writes 1 again, making the descriptor readable
    // once more, so the callback keeps running until the second call unwatches it.
    id = loop.WatchFd(fd, POLLIN, [&](short revents) {
        EXPECT_TRUE(revents & POLLIN);
        uint64_t value = 0;
        ASSERT_EQ(read(fd, &value, sizeof value), static_cast<ssize_t>(sizeof value));
        if (++calls == 2) {
            EXPECT_TRUE(loop.UnwatchFd(id));
            // Still readable, but no longer watched: only the post below ends the loop.
            const uint64_t one = 1;
            ASSERT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
            // The 20 ms give the loop time to poll the still-readable descriptor: had the watch
            // stayed, calls would reach 3.
            loop.SetTimer(milliseconds(20), false, [&] { loop.Quit(0); });
            return;
        }
        const uint64_t one = 1;
        ASSERT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    });
    loop.Post([fd] {
        const uint64_t one = 1;
        ASSERT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    });
    QuitAfter(loop, std::chrono::seconds(120), &timedOut);
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(loop.UnwatchFd(id));
    close(fd);
}

using EventLoopDisplayTest = x11::testing::XvfbTest;

TEST_F(EventLoopDisplayTest, AnEventAlreadyInXlibsQueueIsHandledWithoutNewTraffic) {
    auto display = x11::DisplayConnection::Open();
    ASSERT_NE(display, nullptr);
    Display* d = display->Get();
    // A client message to ourselves, read into Xlib's queue before the loop runs: the socket is
    // then empty, and a loop that only polled would wait for ever.
    Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 4242;
    // XSync waits for the server's reply, which brings the sent event back into Xlib's queue;
    // XPending then confirms it is there.
    XSendEvent(d, window, False, NoEventMask, &message);
    XSync(d, False);
    ASSERT_GT(XPending(d), 0);

    EventLoop loop(display.get());
    bool timedOut = false;
    long got = 0;
    loop.SetEventHook([&](const XEvent& event) {
        if (event.type == ClientMessage) {
            got = event.xclient.data.l[0];
            loop.Quit(1);
        }
    });
    QuitAfter(loop, std::chrono::seconds(120), &timedOut);
    EXPECT_EQ(loop.Run(), 1);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(got, 4242);
    XDestroyWindow(d, window);
}

TEST_F(EventLoopDisplayTest, KillingTheServerEndsRun) {
    auto display = x11::DisplayConnection::Open();
    ASSERT_NE(display, nullptr);
    EventLoop loop(display.get());
    bool timedOut = false;
    // Nothing calls Quit here: Run must end with 0 on its own once the server goes, and report the
    // loss.
    loop.Post([this] { xvfb.Kill(); });
    QuitAfter(loop, std::chrono::seconds(120), &timedOut);
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(loop.DisplayLost());
    EXPECT_TRUE(display->Lost());
}

}  // namespace
}  // namespace platform::toolkit
