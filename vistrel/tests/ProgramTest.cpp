// The program as a user's process: its options, its folders, its log, its exit status.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/ScratchDir.h"
#include "platform/x11/testing/XvfbFixture.h"
#include "vistrel/tests/ProgramTestSupport.h"

namespace vistrel {
namespace {

using platform::testing::ChildProcess;
using platform::x11::testing::XvfbServer;
namespace fs = std::filesystem;
using testing::kLimit;
using testing::Read;
using testing::WaitFor;

// True once the process holds an eventfd: its event loop exists, so the display is open and no
// entry it writes can come after the loop sees the server go.
bool HasEventLoop(pid_t pid) {
    std::error_code ignored;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        std::error_code e;
        if (fs::read_symlink(fd.path(), e).string() == "anon_inode:[eventfd]") return true;
    }
    return false;
}

class ProgramTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"vistrel"};
    std::string home = scratch.Path().string();  // the user's folder (USERPROFILE) and scratch space
    ChildProcess program;

    void SetUp() override { ASSERT_FALSE(home.empty()); }
    void TearDown() override { program.Kill(); }

    // `display` empty: no DISPLAY at all. Sound goes nowhere: no server answers that address.
    std::vector<std::string> Environment(const std::string& display) const {
        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home + "/h",
                                        "USERPROFILE=" + home, "PULSE_SERVER=unix:" + home + "/no-pulse"};
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        return env;
    }

    void Start(const std::vector<std::string>& args, const std::string& display) {
        std::vector<std::string> argv = {VISTREL_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string error;
        ASSERT_TRUE(program.Start(argv, Environment(display), home + "/stdout", &error, home + "/stderr"))
            << error;
    }

    int Finish() {
        if (!program.WaitForExit(kLimit)) return -1;
        return program.ExitCode();
    }
};

TEST_F(ProgramTest, WithoutAVideoPathItPrintsTheUsageAndEndsWithZero) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"-video"}, {"-video", "none"}, {"-video", "-lang", "1"}, {"-camera", "c.mp4", "-lang", "1"}};
    for (const auto& args : cases) {
        Start(args, "");
        EXPECT_EQ(Finish(), 0);
        EXPECT_EQ(Read(home + "/stdout"), "Please set video or camera path\n");
        EXPECT_FALSE(fs::exists(home + "/log.txt"));
    }
}

TEST_F(ProgramTest, WithoutADisplayItEndsWith255AfterMakingTheFoldersAndLogsNothing) {
    Start({"-video", home + "/rec/a/b/out.mp4", "-camera", home + "/cam/c.mp4", "-log",
           home + "/logs/x/log.txt"},
          "");
    EXPECT_EQ(Finish(), 255) << Read(home + "/stderr");
    EXPECT_TRUE(fs::is_directory(home + "/rec/a/b"));
    EXPECT_TRUE(fs::is_directory(home + "/cam"));
    EXPECT_TRUE(fs::is_directory(home + "/logs/x"));
    EXPECT_FALSE(fs::exists(home + "/logs/x/log.txt"));
    EXPECT_FALSE(fs::exists(home + "/rec/a/b/out.mp4"));
    EXPECT_EQ(Read(home + "/stdout"), "");

    const platform::x11::testing::UnservedDisplay unserved;
    ASSERT_FALSE(unserved.Display().empty());
    const std::string display = unserved.Display();
    Start({"-video", home + "/v/out.mp4"}, display);
    EXPECT_EQ(Finish(), 255) << Read(home + "/stderr");
    EXPECT_TRUE(fs::is_directory(home + "/v"));
    EXPECT_FALSE(fs::exists(home + "/log.txt"));
}

class ProgramOnDisplayTest : public ProgramTest {
  protected:
    XvfbServer xvfb;
    void SetUp() override {
        if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is missing (Debian package xvfb)";
        ProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(xvfb.Start(&error)) << error;
    }
};

TEST_F(ProgramOnDisplayTest, LogsTheStartUpStepsInOrderWaitsAndEndsWithZeroWhenTheServerGoes) {
    Start({"-video", home + "/rec/a/b/out.mp4", "-lang", "1"}, xvfb.Display());
    const std::string log = home + "/log.txt";  // the default: in the user's folder
    ASSERT_TRUE(WaitFor([&] { return Read(log).find("Start\n") != std::string::npos || !program.Running(); }))
        << Read(log);
    ASSERT_TRUE(program.Running()) << "ended early with " << program.ExitCode() << ": "
                                   << Read(home + "/stderr");
    EXPECT_TRUE(fs::is_directory(home + "/rec/a/b"));

    std::vector<std::string> messages;
    std::istringstream lines(Read(log));
    // The entry's own steps; the devices it opens log theirs in between.
    const std::regex entry(R"(\[\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\] \[(\w+)\]\[line: \d+\] (.*))");
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;  // a device's message may end with its own line break
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        if (m[1] == "App") messages.push_back(m[2]);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Instance gui", "Add action-bindings", "Initialize gui",
                                                  "Instance store", "Initialize store", "Start"}));

    // Still waiting in its loop; the server's end is a normal end, not a finished recording (1).
    EXPECT_TRUE(program.Running());
    xvfb.Kill();
    EXPECT_EQ(Finish(), 0) << Read(home + "/stderr");
}

TEST_F(ProgramOnDisplayTest, LogNoneWritesNoFile) {
    const fs::path before = fs::current_path();
    Start({"-video", home + "/out.mp4", "-log", "none"}, xvfb.Display());
    ASSERT_TRUE(WaitFor([&] { return HasEventLoop(program.Pid()) || !program.Running(); }));
    ASSERT_TRUE(program.Running()) << Read(home + "/stderr");
    xvfb.Kill();
    EXPECT_EQ(Finish(), 0) << Read(home + "/stderr");
    EXPECT_FALSE(fs::exists(home + "/log.txt"));
    EXPECT_FALSE(fs::exists(before / "none"));
    EXPECT_FALSE(fs::exists(home + "/none"));
}

}  // namespace
}  // namespace vistrel
