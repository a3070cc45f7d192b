// The command-line tool as a person uses it: the real binary, real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/ScratchDir.h"
#include "tonmorph/tests/support/ShellCommand.h"

namespace fs = std::filesystem;
using kelvane::testkit::Quoted;
using kelvane::testkit::RunCommand;

namespace {

using Result = kelvane::testkit::CommandResult;

// Runs the tool with a shell command line, capturing standard output and error together.
Result Tool(const std::string& arguments) {
    // Sending stderr into stdout lets each check search one string for messages from either
    // stream.
    return kelvane::testkit::Captured(Quoted(TONMORPH_CLI) + " " + arguments + " 2>&1");
}

// Asks ffprobe for the container duration, printed as a bare number of seconds such as 2.04;
// returns -1 when the pipe cannot be opened or prints nothing.
double Duration(const std::string& path) {
    FILE* pipe =
        popen(("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(path)).c_str(), "r");
    char text[64] = {};
    const bool got = pipe != nullptr && fgets(text, sizeof text, pipe) != nullptr;
    if (pipe != nullptr) pclose(pipe);
    return got ? std::atof(text) : -1.0;
}

class CliTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"cli"};
    // The space in the file name checks that quoting holds through the tool, and its stem "my
    // voice" reappears in the output names the later tests expect.
    std::string Speech() {
        const std::string path = scratch.File("my voice.wav");
        RunCommand("espeak-ng -w " + Quoted(path) + " 'Testing the command line tool, one, two, three.'");
        return path;
    }
};

TEST_F(CliTest, RendersASpeechFileWithEffectRangeAndEqualiser) {
    const std::string out = scratch.File("child voice.mp3");
    const Result r = Tool("render " + Quoted(Speech()) + " -o " + Quoted(out) +
                          " --effect Child --range 500-2500 --eq 0,0,0,2,2,2,0,0,0,0 -q");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("done"), std::string::npos) << r.out;
    EXPECT_NEAR(Duration(out), 2.0, 0.3);  // two seconds of range, whole blocks, the encoder's padding
}

TEST_F(CliTest, OutdirNamesOutputsAfterInputAndEffect) {
    // An effect chosen by number still names the output after the effect's name, here Cave, joined
    // to the input stem.
    const Result r = Tool("render " + Quoted(Speech()) + " -d " + Quoted(scratch.File("out")) + " -e 13 -q");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(scratch.File("out/my voice-Cave.mp3"))) << r.out;
}

TEST_F(CliTest, MissingInputFailsClearlyAndWritesNothing) {
    const std::string out = scratch.File("nothing.mp3");
    const Result r = Tool("render " + Quoted(scratch.File("absent.wav")) + " -o " + Quoted(out));
    // Exit 1 marks a run that failed; bad usage gets exit 2 in the next test.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("absent.wav"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No such file"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliTest, BadUsageExitsWith2AndNamesTheArgument) {
    struct Case {
        std::string arguments;
        std::string said;
    };
    const std::string in = Quoted(Speech());
    // Each case must exit 2, quote the offending word back and print a usage line.
    for (const Case& c :
         {Case{"", "no command"}, Case{"frobnicate", "frobnicate"},
          Case{"render " + in, "-o OUTPUT or -d OUTDIR"},
          Case{"render " + in + " -o x.mp3 --effect Wizard", "Wizard"},
          Case{"render " + in + " -o x.mp3 --range 9-3", "9-3"},
          Case{"render " + in + " -o x.mp3 --eq 1,2,3", "--eq"},
          Case{"render " + in + " -o x.mp3 --jobs 9", "--jobs"},
          Case{"render " + in + " -o x.mp3 --bogus", "--bogus"},
          Case{"render " + in + " " + in + " -d out", "would both be written"},
          Case{"effects extra", "extra"}, Case{"demo one two", "'two'"},
          Case{"play " + in + " --effect Wizard", "Wizard"}, Case{"play " + in + " --range 7", "'7'"}}) {
        const Result r = Tool(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.arguments << "\n" << r.out;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << c.arguments;
    }
    // The complaint about an unknown effect also lists known names, Robot4 among them.
    EXPECT_NE(Tool("render " + in + " -o x.mp3 --effect Wizard").out.find("Robot4"), std::string::npos);
    const Result help = Tool("render --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--range"), std::string::npos);
}

// Only seven names are checked here; the count of twenty-three is checked by the demo test's 23
// files.
TEST_F(CliTest, EffectsListsAllTwentyThree) {
    const Result r = Tool("effects");
    EXPECT_EQ(r.status, 0);
    for (const char* name : {"Alien", "Child", "OldMale", "Balrog", "Cave", "Telephone", "Robot4"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
    EXPECT_NE(r.out.find("pitch factor [0.5..2] 1.5"), std::string::npos);
}

TEST_F(CliTest, DemoRendersEveryEffect) {
    const std::string dir = scratch.File("demo");
    const Result r = Tool("demo " + Quoted(dir) + " -q");
    EXPECT_EQ(r.status, 0) << r.out;
    // Counts only .mp3 files, since the demo also writes the untouched sample as 00-original.wav.
    int mp3 = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".mp3") continue;
        ++mp3;
        EXPECT_GT(Duration(entry.path().string()), 3.0) << entry.path();
    }
    EXPECT_EQ(mp3, 23);
    EXPECT_TRUE(fs::exists(dir + "/00-original.wav"));
}

// Starts the tool with these arguments, its standard error going to `errors`.
pid_t Spawn(std::vector<std::string> arguments, const std::string& errors) {
    // argv points into `arguments`, this function's own copy, so the pointers stay valid up to
    // execv.
    arguments.insert(arguments.begin(), TONMORPH_CLI);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // If the file cannot be opened, the tool keeps the inherited stderr.
        if (fd >= 0) dup2(fd, STDERR_FILENO);
        execv(TONMORPH_CLI, argv.data());
        // Reached only when execv fails; _exit skips the atexit handlers and stream flushes that
        // the forked copy shares with the parent.
        _exit(127);
    }
    return child;
}

std::string LongInput(const platform::testing::ScratchDir& scratch) {
    const std::string in = scratch.File("long.wav");
    // Ten minutes of tone, so a render is still running when the signal arrives.
    kelvane::testkit::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=300:duration=600 " +
                                 Quoted(in));
    return in;
}

TEST_F(CliTest, InterruptCancelsAndLeavesNoPartialOutput) {
    const std::string in = LongInput(scratch);
    const std::string out = scratch.File("long.mp3");
    const pid_t child = Spawn({"render", in, "-o", out, "-q"}, scratch.File("errors.txt"));
    ASSERT_GE(child, 0);
    // Waits up to 200 × 25 ms = 5 s for the output file to appear.
    for (int i = 0; i < 200 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_TRUE(fs::exists(out));  // it was being written
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus SIGINT's number 2, the shell convention for a Ctrl-C, here returned by the
    // tool as an ordinary exit status.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliTest, InterruptKeepsTheFilesAlreadyFinished) {
    const std::string shortInput = Speech();
    const std::string longInput = LongInput(scratch);
    const std::string dir = scratch.File("out");
    const std::string errors = scratch.File("errors.txt");
    const pid_t child = Spawn({"render", longInput, shortInput, "-d", dir, "--jobs", "2"}, errors);
    ASSERT_GE(child, 0);
    // Progress goes to a file, so it comes as plain lines; wait until the short one is reported done.
    bool shortDone = false;
    // Polls the error file every 50 ms for up to 60 s.
    for (int i = 0; i < 1200 && !shortDone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        shortDone = text.str().find("my voice-plain.mp3: done") != std::string::npos;
    }
    EXPECT_TRUE(shortDone);
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The short speech file finished whole, so it lasts about three seconds.
    EXPECT_NEAR(Duration(dir + "/my voice-plain.mp3"), 3.0, 1.5);
    // The long render was cut off, so its output is gone.
    EXPECT_FALSE(fs::exists(dir + "/long-plain.mp3"));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1);  // nothing left under a temporary name either
}

}  // namespace
