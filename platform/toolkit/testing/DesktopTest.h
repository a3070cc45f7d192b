#pragma once

// Test support: a private Xvfb with the toolkit's desktop on it, a loop to pump until something
// happened, and xdotool to act as the user.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/ChildProcess.h"
#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/EventLoop.h"
#include "platform/x11/Display.h"
#include "platform/x11/testing/XvfbFixture.h"

// Xlib's macros (None, Bool, ...) clash with GoogleTest's names: it comes after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::toolkit::testing {

class DesktopTest : public x11::testing::XvfbTest {
  protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        connection = x11::DisplayConnection::Open(xvfb.Display().c_str(), &error);
        ASSERT_TRUE(connection) << error;
        loop = std::make_unique<EventLoop>(connection.get());
        ASSERT_TRUE(Desktop::Init(connection.get(), loop.get()));
    }
    void TearDown() override {
        Desktop::Shutdown();
        loop.reset();
        connection.reset();
        XvfbTest::TearDown();
    }

    // Pumps the loop until `done` holds (checked every 10 ms) or `limit` passes; false on time-out.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        if (done()) return true;
        bool met = false;
        TimerId check = loop->SetTimer(std::chrono::milliseconds(10), true, [&] {
            if (done()) {
                met = true;
                loop->Quit(0);
            }
        });
        TimerId give = loop->SetTimer(limit, false, [&] { loop->Quit(1); });
        loop->Run();
        loop->KillTimer(check);
        loop->KillTimer(give);
        return met;
    }

    // Runs xdotool with `args` and pumps the loop until it has ended and every event it caused has
    // been handled.
    bool Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::testing::ChildProcess tool;
        std::string error;
        if (!tool.Start(argv, xvfb.ClientEnvironment(), xvfb.Dir() + "/xdotool.log", &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        bool ended = RunUntil([&] { return tool.WaitForExit(std::chrono::milliseconds(0)); });
        // The server has delivered everything xdotool made once our own round trip returns.
        XSync(connection->Get(), False);
        RunUntil([] { return false; }, std::chrono::milliseconds(50));  // handles what Xlib has queued
        return ended && tool.ExitCode() == 0;
    }

    // The colour of a screen pixel (0xRRGGBB).
    uint32_t ScreenPixel(int x, int y) {
        Display* dpy = connection->Get();
        XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFF;
        uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

    std::unique_ptr<x11::DisplayConnection> connection;
    std::unique_ptr<EventLoop> loop;
};

}  // namespace platform::toolkit::testing
