#pragma once

// Test support: the clipboard owner helper (testing/ClipboardOwner.cpp) as a child process of a
// test, started against a private X server and waited for until it owns the clipboard.

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/ChildProcess.h"
#include "platform/x11/testing/XvfbServer.h"

namespace platform::clipboard::testing {

// Polls `done` every 10 ms until it holds or `limit` passes.
template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ClipboardOwnerProcess {
  public:
    // `program` is the helper's path; `args` its options (see ClipboardOwner.cpp).
    bool Start(const std::string& program, const platform::x11::testing::XvfbServer& xvfb,
               const std::vector<std::string>& args, std::string* error) {
        static int counter = 0;
        output_ = xvfb.Dir() + "/owner-" + std::to_string(++counter) + ".out";
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!process_.Start(argv, xvfb.ClientEnvironment(), output_, error, output_ + ".err")) return false;
        if (WaitUntil([&] { return Output().find("ready\n") != std::string::npos || !process_.Running(); }) &&
            process_.Running())
            return true;
        *error = "the clipboard owner did not take the clipboard: " + ReadWholeFile(output_ + ".err");
        return false;
    }

    // Waits until the owner has left a request for `target` unanswered.
    bool WaitForStall(const std::string& target) {
        return WaitUntil([&] { return Output().find("stalled " + target + "\n") != std::string::npos; });
    }

    std::string Output() const { return ReadWholeFile(output_); }
    platform::testing::ChildProcess& Process() { return process_; }

  private:
    std::string output_;
    platform::testing::ChildProcess process_;
};

}  // namespace platform::clipboard::testing
