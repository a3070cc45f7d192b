// Issue 18 through the command line: full disks, Ctrl-C and SIGHUP, failure reasons, nonsense
// settings, ranges out of order or past the end, quiet FFmpeg.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// Runs a shell command line whose `TOOL` stands for the tool, capturing both output streams.
Result Shell(const std::string& line) {
    std::string command = line;
    for (size_t at = command.find("TOOL"); at != std::string::npos; at = command.find("TOOL"))
        command.replace(at, 4, Quoted(TONMORPH_CLI));
    return kelvane::testkit::Captured("bash -c " + Quoted(command + " 2>&1"));
}

class CliRobustness : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"cli-robust"};
    std::string Tone(const std::string& name, int seconds) {
        const std::string path = scratch.File(name);
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=" +
                   std::to_string(seconds) + " -ac 2 " + Quoted(path));
        return path;
    }
};

// Faults 1, 2 and 10: a render to a full disk says so, exits 1 and leaves no file, in every
// container the tool writes. (A file-size limit makes writes fail after some bytes, as a full
// disk does; /dev/full fails every one.)
TEST_F(CliRobustness, AFullDiskSaysSoExitsOneAndLeavesNoFile) {
    const std::string in = Tone("tone.wav", 10);
    for (const char* ext : {"mp3", "wav", "m4a", "ogg", "flac", "mka"}) {
        for (const char* limit : {"1", "40"}) {  // blocks of 1 KiB
            const std::string out = scratch.File(std::string("out-") + limit + "." + ext);
            const Result r = Shell("trap \"\" XFSZ; ulimit -f " + std::string(limit) +
                                   "; exec TOOL render -q " + Quoted(in) + " -o " + Quoted(out));
            EXPECT_EQ(r.status, 1) << ext << " " << limit << "\n" << r.out;
            EXPECT_FALSE(fs::exists(out)) << ext << " " << limit;
            EXPECT_NE(r.out.find("failed"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out;  // the writer's reason
        }
        const std::string full = scratch.File(std::string("full.") + ext);
        fs::create_symlink("/dev/full", full);
        const Result r = Shell("TOOL render -q " + Quoted(in) + " -o " + Quoted(full));
        EXPECT_EQ(r.status, 1) << ext << "\n" << r.out;
        EXPECT_TRUE(fs::is_symlink(full));
        EXPECT_NE(r.out.find("could not be written"), std::string::npos) << ext << "\n" << r.out;
    }
}

// Fault 10: every failure message names its reason.
TEST_F(CliRobustness, EveryFailureNamesItsReason) {
    const std::string in = Tone("reasons.wav", 1);
    const std::string video = scratch.File("video.mp4");
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=5:duration=1 -an " +
               Quoted(video));
    const std::string garbage = scratch.File("garbage.mp3");
    std::ofstream(garbage) << "not a sound at all";
    struct Case {
        std::string arguments;
        std::string reason;
    };
    for (const Case& c :
         {Case{Quoted(in) + " -o " + Quoted(in), "is the input itself"},
          Case{Quoted(in) + " -o " + Quoted(scratch.File("missing/out.mp3")), "does not exist"},
          Case{Quoted(video) + " -o " + Quoted(scratch.File("v.mp3")), "no audio stream"},
          Case{Quoted(garbage) + " -o " + Quoted(scratch.File("g.mp3")), "can be decoded"},
          Case{Quoted(scratch.File("absent.wav")) + " -o " + Quoted(scratch.File("a.mp3")),
               "No such file"}}) {
        const Result r = Shell("TOOL render -q " + c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.arguments << "\n" << r.out;
        EXPECT_EQ(r.out.find("could not be decoded, or the output could not be written"), std::string::npos)
            << r.out;
    }
}

// Fault 11 and the ranges: nonsense is refused with exit 2, naming the value.
TEST_F(CliRobustness, NonsenseSettingsAndRangesAreRefused) {
    const std::string in = Quoted(Tone("settings.wav", 2));
    const std::string out = Quoted(scratch.File("settings.mp3"));
    struct Case {
        std::string arguments;
        std::string said;
    };
    for (const Case& c :
         {Case{"--volume nan", "nan"}, Case{"--volume inf", "inf"}, Case{"--volume 1e9", "1e9"},
          Case{"--eq 0,0,0,0,0,0,0,0,0,1e6", "1e+06"}, Case{"--eq 0,0,0,0,nan,0,0,0,0,0", "nan"},
          Case{"-e Child -p 50,1,-7,-10,40", "40"}, Case{"-e Child -p 50,1,-7,-10,inf", "inf"},
          Case{"-e Alien -p 1e30", "1e+30"}, Case{"-e Robot1 -p 1,2", "1 setting"},
          Case{"-p 1", "needs an --effect"}, Case{"-r 2000-3000 -r 1000-1500", "in order"}}) {
        const Result r = Shell("TOOL render -q " + in + " -o " + out + " " + c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.arguments << "\n" << r.out;
    }
    // A range wholly past the end is reported.
    const Result past = Shell("TOOL render -q " + in + " -o " + out + " -r 5000-6000");
    EXPECT_NE(past.out.find("past the end"), std::string::npos) << past.out;
    // Values inside the ranges render.
    const Result fine =
        Shell("TOOL render -q " + in + " -o " + out + " -e Child -p 50,1,-7,-10,2 --volume 2");
    EXPECT_EQ(fine.status, 0) << fine.out;
}

// Fault 9: unusable output folders are reported, never an uncaught exception.
TEST_F(CliRobustness, UnusableOutputFoldersAreReported) {
    const std::string in = Quoted(Tone("folders.wav", 1));
    const std::string loop = scratch.File("loop");
    fs::create_symlink(loop, loop);  // a link to itself
    const std::string longName(5000, 'x');
    for (const std::string& target :
         {loop, loop + "/inside", scratch.File(longName), scratch.File("f/" + longName)}) {
        for (const std::string& how : {std::string("-d "), std::string("-o ")}) {
            const std::string out = how == "-o " ? target + "/out.mp3" : target;
            const Result r = Shell("TOOL render -q " + in + " " + how + Quoted(out));
            EXPECT_TRUE(r.status == 1 || r.status == 2) << how << target.substr(0, 80) << "\n" << r.out;
            EXPECT_EQ(r.out.find("terminate"), std::string::npos) << r.out;
            EXPECT_TRUE(r.out.find("Too many levels of symbolic links") != std::string::npos ||
                        r.out.find("File name too long") != std::string::npos)
                << how << target.substr(0, 80) << "\n"
                << r.out.substr(0, 400);
        }
    }
    const Result demo = Shell("TOOL demo -q " + Quoted(loop + "/demo"));
    EXPECT_EQ(demo.status, 2) << demo.out;
    EXPECT_NE(demo.out.find("Too many levels of symbolic links"), std::string::npos) << demo.out;
}

// FFmpeg's own lines stay quiet unless -v is given.
TEST_F(CliRobustness, FFmpegIsQuietUnlessAskedFor) {
    const std::string a = Tone("a.mp3", 2), b = Tone("b.mp3", 2);
    const std::string joined = scratch.File("joined.mp3");
    RunCommand("cat " + Quoted(a) + " " + Quoted(b) + " > " + Quoted(joined));
    const Result quiet = Shell("TOOL render " + Quoted(joined) + " -o " + Quoted(scratch.File("j.wav")));
    EXPECT_EQ(quiet.status, 0) << quiet.out;
    EXPECT_EQ(quiet.out.find("[mp3"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("Output #0"), std::string::npos) << quiet.out;
    const Result verbose =
        Shell("TOOL render -v " + Quoted(joined) + " -o " + Quoted(scratch.File("j2.wav")));
    EXPECT_NE(verbose.out.find("Output #0"), std::string::npos) << verbose.out;
}

// The fault was a tool that never ended after the signal (an input opened under the list's lock),
// so a limit far above the second a user waits on an idle machine still catches it, and a busy
// machine or a sanitizer's slower teardown cannot fail the test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kPromptly = std::chrono::seconds(60);
#else
constexpr auto kPromptly = std::chrono::seconds(20);
#endif

pid_t Spawn(std::vector<std::string> arguments, const std::string& errors) {
    arguments.insert(arguments.begin(), TONMORPH_CLI);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (FILE* f = std::freopen(errors.c_str(), "w", stderr); f == nullptr) _exit(126);
        if (FILE* f = std::freopen("/dev/null", "w", stdout); f == nullptr) _exit(126);
        execv(TONMORPH_CLI, argv.data());
        _exit(127);
    }
    return child;
}

// Faults 6 and 4, SIGHUP: an earlier run's finished file survives a Ctrl-C of jobs that never
// started; every render ends after the signal, even one reading a pipe that never delivers;
// SIGHUP behaves like SIGINT.
TEST_F(CliRobustness, InterruptEndsEverythingAtOnceAndKeepsFilesItNeverWrote) {
    const std::string longA = Tone("long-a.wav", 300);
    const std::string pipe = scratch.File("never.wav");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string earlier = scratch.File("earlier.wav");
    const std::string dir = scratch.File("out");
    fs::create_directories(dir);
    // A finished file of an earlier run, under the name a job of this run that never starts writes.
    RunCommand("cp " + Quoted(Tone("earlier-source.wav", 1)) + " " + Quoted(dir + "/earlier-plain.mp3"));
    const auto before = fs::file_size(dir + "/earlier-plain.mp3");
    fs::copy_file(longA, earlier);
    for (const int signal : {SIGINT, SIGHUP}) {
        const pid_t child = Spawn({"render", longA, pipe, earlier, "-d", dir, "--jobs", "2", "-q"},
                                  scratch.File("errors.txt"));
        ASSERT_GE(child, 0);
        for (int i = 0; i < 200 && !fs::exists(dir + "/long-a-plain.mp3"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto sent = std::chrono::steady_clock::now();
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, kPromptly) << "signal " << signal;
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
        EXPECT_FALSE(fs::exists(dir + "/long-a-plain.mp3"));  // its partial file goes
        ASSERT_TRUE(fs::exists(dir + "/earlier-plain.mp3"));  // never touched: it stays
        EXPECT_EQ(fs::file_size(dir + "/earlier-plain.mp3"), before);
    }
    // Let the abandoned open of the pipe end.
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

}  // namespace
