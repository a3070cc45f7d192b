#pragma once

// Driving the hooks in tests: xdotool against a private Xvfb, and running a loop until what a test
// waits for has happened (generous limits, never a fixed sleep).

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/EventLoop.h"
#include "platform/x11/testing/XvfbServer.h"

namespace platform::input::testing {

// Runs xdotool with `args` to its end; true when it ended with 0.
inline bool Xdotool(const x11::testing::XvfbServer& xvfb, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::testing::ChildProcess child;
    std::string error;
    if (!child.Start(argv, xvfb.ClientEnvironment(), xvfb.Dir() + "/xdotool.log", &error)) return false;
    return child.WaitForExit(std::chrono::seconds(60)) && child.ExitCode() == 0;
}

// Runs the loop until `done` holds (checked every few milliseconds) or `limit` passes; true when
// it held.
inline bool RunLoopUntil(toolkit::EventLoop& loop, const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (done()) return true;
    const toolkit::TimerId check = loop.SetTimer(std::chrono::milliseconds(5), true, [&] {
        if (done()) loop.Quit(1);
    });
    const toolkit::TimerId giveUp = loop.SetTimer(limit, false, [&] { loop.Quit(0); });
    const int result = loop.Run();
    loop.KillTimer(check);
    loop.KillTimer(giveUp);
    return result == 1;
}

// Moves the pointer as a program warping it does (not a device motion).
inline bool WarpPointer(const std::string& display, int x, int y) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

// Presses (true) and releases (false) keys by keysym, each exactly as given: xdotool presses the
// left Shift along with the right one.
inline bool FakeKeys(const std::string& display, const std::vector<std::pair<unsigned long, bool>>& keys) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    for (const auto& [keysym, press] : keys)
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), press ? True : False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

}  // namespace platform::input::testing
