#pragma once

// Test support: a private X server (Xvfb) started and stopped by the test that needs it.
// It picks a free display itself (-displayfd), so tests never assume one.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/ChildProcess.h"

namespace platform::x11::testing {

using platform::testing::ChildProcess;
using platform::testing::OnPath;

class XvfbServer {
  public:
    static bool Installed() { return OnPath("Xvfb"); }

    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer() {
        Stop();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    // Returns once the server accepts clients. `extraArgs` go after the standard ones
    // (e.g. {"-extension", "RECORD"} to run without an extension).
    bool Start(std::string* error, const std::string& screen = "1280x720x24",
               const std::vector<std::string>& extraArgs = {}) {
        char pattern[] = "/tmp/kelvane-xvfb-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            *error = std::string("mkdtemp: ") + std::strerror(errno);
            return false;
        }
        dir_ = pattern;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            *error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        // -noreset: the server keeps its state (root colour, keymap) when the last client goes.
        std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          screen,
                                         "-nolisten", "tcp",        "-noreset"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        const bool started =
            server_.Start(argv, {"PATH=/usr/local/bin:/usr/bin:/bin"}, LogPath(), error, "", fds[1]);
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            return false;
        }
        // The server writes its display number and a newline once it accepts clients.
        std::string number;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (number.empty() || number.back() != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                close(fds[0]);
                *error = "Xvfb did not report a display:\n" + Log();
                server_.Kill();
                return false;
            }
            char c = 0;
            if (read(fds[0], &c, 1) != 1) {
                close(fds[0]);
                *error = "Xvfb ended at start:\n" + Log();
                return false;
            }
            number.push_back(c);
        }
        close(fds[0]);
        number.pop_back();
        display_ = ":" + number;
        // Xvfb's default keymap acts on Ctrl+Alt+F1..F12 itself; tests need those keys to reach clients.
        if (OnPath("setxkbmap")) {
            ChildProcess xkb;
            std::string ignored;
            if (xkb.Start({"setxkbmap", "-option", "srvrkeys:none"}, ClientEnvironment(),
                          dir_ + "/setxkbmap.log", &ignored))
                xkb.WaitForExit(std::chrono::seconds(30));
        }
        return true;
    }

    void Stop() { server_.Terminate(); }
    void Kill() { server_.Kill(); }
    bool Running() { return server_.Running(); }
    pid_t Pid() const { return server_.Pid(); }

    // ":N", for DISPLAY.
    const std::string& Display() const { return display_; }
    const std::string& Dir() const { return dir_; }
    std::string LogPath() const { return dir_ + "/xvfb.log"; }
    std::string Log() const {
        std::ifstream in(LogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // What a client process needs to reach this server.
    std::vector<std::string> ClientEnvironment() const {
        return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir_, "DISPLAY=" + display_};
    }

  private:
    std::string dir_;
    std::string display_;
    ChildProcess server_;
};

// A display number that no X server serves while this object lives: it holds the number's lock
// file (as a server does), so no server started meanwhile can take it. Display() is empty when no
// number could be claimed.
class UnservedDisplay {
  public:
    UnservedDisplay() {
        for (int number = 100; number < 1000 && display_.empty(); ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0) continue;
            char pid[16];
            const int length = snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
            const bool written = write(fd, pid, static_cast<size_t>(length)) == length;
            close(fd);
            if (!written) {
                unlink(lock.c_str());
                continue;
            }
            lock_ = lock;
            display_ = ":" + std::to_string(number);
        }
    }
    ~UnservedDisplay() {
        if (!lock_.empty()) unlink(lock_.c_str());
    }
    UnservedDisplay(const UnservedDisplay&) = delete;
    UnservedDisplay& operator=(const UnservedDisplay&) = delete;

    const std::string& Display() const { return display_; }

  private:
    std::string lock_;
    std::string display_;
};

// Points this process's X clients at a display (or at none, for an empty value) while it lives.
// Changes the environment: create it while no other thread of the test runs.
class ScopedDisplay {
  public:
    explicit ScopedDisplay(const std::string& display) {
        const char* old = std::getenv("DISPLAY");
        if (old != nullptr) saved_ = old;
        if (display.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
    }
    ~ScopedDisplay() {
        if (saved_) {
            setenv("DISPLAY", saved_->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

  private:
    std::optional<std::string> saved_;
};

}  // namespace platform::x11::testing
