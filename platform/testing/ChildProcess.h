#pragma once

// Test support shared by the service fixtures (sound server, X server) and the
// tests that start programs: a child process stopped by its PID, killed with its parent.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

inline bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// A child process whose output goes to a file (its error output to a second file
// when one is named). It is killed when the thread that started it ends, so a
// crashed test leaves no server behind.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Terminate(); }

    // `keepFd`, when not negative, stays open in the child under the same number (a pipe's
    // write end the child reports through, as Xvfb's -displayfd does).
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outputPath, std::string* error, const std::string& errorPath = "",
               int keepFd = -1) {
        // Everything the child needs is prepared before fork: after it only exec-safe calls run.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // A name with a "/" is a path to the program itself (a program of the build); others are looked up.
        std::string program = argv[0].find('/') != std::string::npos ? argv[0] : "";
        const char* path = std::getenv("PATH");
        std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
        for (std::string dir; program.empty() && std::getline(dirs, dir, ':');) {
            if (!dir.empty() && access((dir + "/" + argv[0]).c_str(), X_OK) == 0) {
                program = dir + "/" + argv[0];
                break;
            }
        }
        if (program.empty()) {
            *error = argv[0] + " not found on PATH";
            return false;
        }
        const pid_t parent = getpid();
        status_ = -1;
        pid_ = fork();
        if (pid_ < 0) {
            *error = std::string("fork: ") + std::strerror(errno);
            return false;
        }
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err =
                errorPath.empty() ? out : open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || null < 0) _exit(126);
            dup2(null, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
            execve(program.c_str(), args.data(), envp.data());
            _exit(127);
        }
        return true;
    }

    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = status;
            return false;
        }
        return true;
    }

    pid_t Pid() const { return pid_; }

    // The exit code once the process has ended (128 + N after signal N), -1 before.
    int ExitCode() const {
        if (status_ < 0) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

    void Send(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }

    bool WaitForExit(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (Running()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void Terminate(int sig = SIGTERM) {
        if (!Running()) return;
        kill(pid_, SIGCONT);  // a paused process cannot act on the signal
        kill(pid_, sig);
        if (WaitForExit(std::chrono::seconds(5))) return;
        kill(pid_, SIGKILL);
        WaitForExit(std::chrono::seconds(5));
    }

    void Kill() {
        if (!Running()) return;
        kill(pid_, SIGKILL);
        WaitForExit(std::chrono::seconds(5));
    }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace platform::testing
