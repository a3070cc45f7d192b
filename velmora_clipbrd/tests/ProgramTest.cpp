#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard/testing/ClipboardOwnerFixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using platform::clipboard::testing::ClipboardOwnerProcess;
using platform::clipboard::testing::Noise;
using platform::clipboard::testing::ReadWholeFile;
using platform::clipboard::testing::WaitUntil;
using platform::image::Image;
using platform::testing::ChildProcess;

// The program as a user runs it, under a private X server, with a runtime folder of its own
// (so that its instance lock meets only the instances of this test).
class ProgramTest : public platform::clipboard::testing::ClipboardOwnerTest {
  protected:
    std::string work;
    std::string target;
    std::string sizeFile;
    ChildProcess program;
    std::vector<std::unique_ptr<ChildProcess>> copiers;

    void SetUp() override {
        ClipboardOwnerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        work = xvfb.Dir() + "/work";
        fs::create_directories(work);
        fs::create_directories(xvfb.Dir() + "/runtime");
        target = work + "/clip.png";
        sizeFile = work + "/clip.txt";
    }
    void TearDown() override {
        program.Terminate();
        copiers.clear();
        ClipboardOwnerTest::TearDown();
    }

    std::vector<std::string> Environment(bool withDisplay = true) const {
        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + xvfb.Dir(),
                                        "XDG_RUNTIME_DIR=" + xvfb.Dir() + "/runtime"};
        if (withDisplay) env.push_back("DISPLAY=" + xvfb.Display());
        return env;
    }
    // Returns the file that receives the program's error output.
    std::string Start(ChildProcess* process, const std::vector<std::string>& args, bool withDisplay = true) {
        std::vector<std::string> argv = {VELMORA_CLIPBRD};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string error;
        static int counter = 0;
        const std::string log = xvfb.Dir() + "/program-" + std::to_string(++counter);
        EXPECT_TRUE(process->Start(argv, Environment(withDisplay), log + ".out", &error, log + ".err"))
            << error;
        return log + ".err";
    }
    void StartWatching() { Start(&program, {target}); }

    ClipboardOwnerProcess* OwnPng(const Image& picture, const std::string& name) {
        return Own({"--serve", "image/png=" + File(name, platform::clipboard::testing::Png(picture))});
    }
    // Copies with xclip, which stays in the background until something else is copied.
    void Xclip(const std::vector<std::string>& args) {
        copiers.push_back(std::make_unique<ChildProcess>());
        std::vector<std::string> argv = {"xclip", "-selection", "clipboard"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string error;
        ASSERT_TRUE(copiers.back()->Start(argv, xvfb.ClientEnvironment(), xvfb.Dir() + "/xclip.log", &error))
            << error;
        ASSERT_TRUE(copiers.back()->WaitForExit(std::chrono::seconds(30)));
    }

    // Waits until the pair shows `picture` (the size file alone may be left from an earlier one).
    ::testing::AssertionResult Mirrored(const Image& picture) {
        const std::string line =
            std::to_string(picture.width) + "," + std::to_string(picture.height) + "\r\n";
        std::string error;
        const bool shown = WaitUntil([&] {
            Image png;
            return ReadWholeFile(sizeFile) == line && platform::image::ReadPngFile(target, &png, &error) &&
                   png.width == picture.width && png.height == picture.height && png.rgba == picture.rgba;
        });
        if (shown) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "size file '" << ReadWholeFile(sizeFile) << "', PNG: " << error;
    }
    bool Deleted() {
        return WaitUntil([&] { return !fs::exists(target); });
    }
};

TEST_F(ProgramTest, MirrorsThePictureThereAtStartThenFollowsEveryCopy) {
    const Image opaque = Noise(800, 600, false);
    ClipboardOwnerProcess* owner = OwnPng(opaque, "800x600.png");
    StartWatching();
    ASSERT_TRUE(Mirrored(opaque));
    EXPECT_EQ(ReadWholeFile(target)[25], 2) << "an opaque picture is written as RGB";

    Xclip({"-i", File("text.txt", {'h', 'i'})});
    EXPECT_TRUE(Deleted()) << "text";

    const Image translucent = Noise(40, 30, true);
    OwnPng(translucent, "40x30.png");
    ASSERT_TRUE(Mirrored(translucent));
    EXPECT_EQ(ReadWholeFile(target)[25], 6) << "a translucent picture keeps its alpha";

    Own({"--serve", "image/bmp=" + File("only.bmp", platform::clipboard::testing::Bmp(opaque))});
    EXPECT_TRUE(Deleted()) << "a bitmap offered without PNG";

    const Image fromBitmap = Noise(31, 17, false, 3);
    OwnPng(translucent, "again.png");
    ASSERT_TRUE(Mirrored(translucent));
    owner = Own({"--serve", "image/png=" + File("corrupt.png", {0x89, 'P', 'N', 'G', 1, 2, 3}), "--serve",
                 "image/bmp=" + File("fallback.bmp", platform::clipboard::testing::Bmp(fromBitmap))});
    ASSERT_TRUE(Mirrored(fromBitmap)) << "a corrupt PNG gives way to the bitmap";

    // The owner quitting changes nothing: what it copied counts as still there.
    owner->Process().Terminate();
    ASSERT_TRUE(WaitUntil([&] { return !owner->Process().Running(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Mirrored(fromBitmap));
    EXPECT_TRUE(program.Running());

    program.Send(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(program.ExitCode(), 0);
}

TEST_F(ProgramTest, ALargePictureComesWholeThroughIncr) {
    const Image big = Noise(1300, 1200, true);  // about 6 MB of PNG
    Own({"--serve", "image/png=" + File("big.png", platform::clipboard::testing::Png(big, 0)), "--incr-above",
         "1000000", "--chunk", "262144"});
    StartWatching();
    EXPECT_TRUE(Mirrored(big));
}

TEST_F(ProgramTest, TenQuickCopiesLeaveTheLastOne) {
    StartWatching();
    std::vector<Image> pictures;
    for (int i = 0; i < 10; ++i) {
        pictures.push_back(Noise(10 + i, 7, false, static_cast<uint32_t>(i)));
        Xclip(
            {"-t", "image/png", "-i",
             File("quick" + std::to_string(i) + ".png", platform::clipboard::testing::Png(pictures.back()))});
    }
    EXPECT_TRUE(Mirrored(pictures.back()));
}

TEST_F(ProgramTest, AStalledOwnerIsGivenUpAndTheNextCopyMirrored) {
    const Image first = Noise(20, 10, false);
    OwnPng(first, "first.png");
    StartWatching();
    ASSERT_TRUE(Mirrored(first));
    ClipboardOwnerProcess* staller =
        Own({"--serve", "image/png=" + File("stalled.png", {}), "--stall", "image/png"});
    ASSERT_TRUE(staller->WaitForStall("image/png"));
    EXPECT_TRUE(Deleted()) << "a picture that cannot be had counts as anything else";
    const Image next = Noise(30, 10, false);
    Xclip({"-t", "image/png", "-i", File("next.png", platform::clipboard::testing::Png(next))});
    EXPECT_TRUE(Mirrored(next));
}

TEST_F(ProgramTest, ARemovedTargetFolderWritesNothingAndCrashesNothing) {
    fs::create_directories(work + "/sub");
    target = work + "/sub/clip.png";
    sizeFile = work + "/sub/clip.txt";
    const Image picture = Noise(12, 8, false);
    OwnPng(picture, "a.png");
    StartWatching();
    ASSERT_TRUE(Mirrored(picture));
    fs::remove_all(work + "/sub");
    OwnPng(Noise(13, 8, false), "b.png");
    // The text owner is asked only once the picture before it has been dealt with.
    ClipboardOwnerProcess* text = Own({"--serve", "UTF8_STRING=" + File("t.txt", {'t'})});
    ASSERT_TRUE(WaitUntil([&] { return text->Output().find("answered TARGETS") != std::string::npos; }));
    EXPECT_FALSE(fs::exists(work + "/sub"));
    EXPECT_TRUE(program.Running());
    fs::create_directories(work + "/sub");
    const Image later = Noise(14, 8, false);
    OwnPng(later, "c.png");
    EXPECT_TRUE(Mirrored(later));
}

TEST_F(ProgramTest, ASecondInstanceEndsWith10WhileTheFirstKeepsWatching) {
    StartWatching();
    ChildProcess second;
    // The first may still be starting: the lock is its first act, so wait for the lock file.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(xvfb.Dir() + "/runtime/Velmora_Clipbrd.lock"); }));
    Start(&second, {work + "/other.png"});
    ASSERT_TRUE(second.WaitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(second.ExitCode(), 10);
    const Image picture = Noise(16, 9, false);
    OwnPng(picture, "p.png");
    EXPECT_TRUE(Mirrored(picture));
    EXPECT_FALSE(fs::exists(work + "/other.png"));
    program.Send(SIGINT);
    ASSERT_TRUE(program.WaitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(program.ExitCode(), 0);
}

TEST_F(ProgramTest, WithoutAPathItEndsByItselfAfterAboutASecond) {
    const Image picture = Noise(16, 9, false);
    OwnPng(picture, "p.png");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"  \t"}}) {
        SCOPED_TRACE(args.empty() ? "no argument" : "blanks");
        ChildProcess process;
        const auto started = std::chrono::steady_clock::now();
        Start(&process, args);
        ASSERT_TRUE(process.WaitForExit(std::chrono::seconds(30)));
        EXPECT_EQ(process.ExitCode(), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(work), {}), 0) << "nothing is written without a path";
}

TEST_F(ProgramTest, WithoutADisplayOrXFixesItSaysSoAndEndsWith1) {
    ChildProcess process;
    std::string log = Start(&process, {target}, false);
    ASSERT_TRUE(process.WaitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(process.ExitCode(), 1);
    EXPECT_NE(ReadWholeFile(log).find("Velmora_Clipbrd: cannot open display"), std::string::npos)
        << ReadWholeFile(log);

    platform::x11::testing::XvfbServer plain;
    std::string error;
    ASSERT_TRUE(plain.Start(&error, "640x480x24", {"-extension", "XFIXES"})) << error;
    std::vector<std::string> env = Environment(false);
    env.push_back("DISPLAY=" + plain.Display());
    ASSERT_TRUE(process.Start({VELMORA_CLIPBRD, target}, env, log + ".out", &error, log)) << error;
    ASSERT_TRUE(process.WaitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(process.ExitCode(), 1);
    EXPECT_NE(ReadWholeFile(log).find("Velmora_Clipbrd: the display has no XFixes extension"),
              std::string::npos)
        << ReadWholeFile(log);
}

TEST_F(ProgramTest, LosingTheDisplayEndsWith1) {
    const Image picture = Noise(16, 9, false);
    OwnPng(picture, "p.png");
    const std::string log = Start(&program, {target});
    ASSERT_TRUE(Mirrored(picture));
    xvfb.Kill();
    ASSERT_TRUE(program.WaitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(program.ExitCode(), 1);
    EXPECT_NE(ReadWholeFile(log).find("lost the connection to the display"), std::string::npos);
}

}  // namespace
}  // namespace velmora
