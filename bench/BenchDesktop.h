#pragma once

// A private 1920 x 1080 Xvfb with the window toolkit's desktop on it, for the benchmarks of the
// recorder's windows: one per benchmark program, made on first use and kept for the whole run.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/EventLoop.h"
#include "platform/x11/Display.h"
#include "platform/x11/testing/XvfbServer.h"

namespace bench {

struct BenchDesktop {
    platform::x11::testing::XvfbServer xvfb;
    std::unique_ptr<platform::x11::DisplayConnection> connection;
    std::unique_ptr<platform::toolkit::EventLoop> loop;

    // False, with the reason on standard error, when no server could be started.
    bool Start() {
        std::string error;
        if (!xvfb.Start(&error, "1920x1080x24")) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        connection = platform::x11::DisplayConnection::Open(xvfb.Display().c_str(), &error);
        if (!connection) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        loop = std::make_unique<platform::toolkit::EventLoop>(connection.get());
        return platform::toolkit::Desktop::Init(connection.get(), loop.get());
    }
    // The windows made on it must be gone first.
    ~BenchDesktop() { platform::toolkit::Desktop::Shutdown(); }
};

}  // namespace bench
