#pragma once

// Test support: running the command-line tools that make fixtures (ffmpeg, sox, espeak-ng).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvane::testkit {

// The path in single quotes, for a shell command (test paths hold no quote).
inline std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// Runs a shell command (a fixture generator such as ffmpeg or sox); fails the test when it fails.
inline void RunCommand(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct CommandResult {
    int status;       // the exit status; -1 when the command did not end by exiting
    std::string out;  // its standard output (and standard error, when the line sends it there)
};

// Runs a shell command line and captures what it writes on standard output.
inline CommandResult Captured(const std::string& command) {
    CommandResult r{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace kelvane::testkit
