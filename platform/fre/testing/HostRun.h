#pragma once

// An extension's host program run as a user runs it, from a shell command line.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace fre::testing {

struct HostRun {
    int status;  // the exit status; -1 when the program did not exit normally
    std::string output;
};

// Runs `command` (its standard error joined to the output) and waits for it.
inline HostRun RunHostCommand(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[4096];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    return HostRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace fre::testing
