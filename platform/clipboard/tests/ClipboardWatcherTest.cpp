#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard/ClipboardWatcher.h"
#include "platform/clipboard/testing/ClipboardOwnerFixture.h"

namespace platform::clipboard {
namespace {

using testing::ClipboardOwnerProcess;

class ClipboardWatcherTest : public testing::ClipboardOwnerTest {
  protected:
    ClipboardWatcher watcher;

    void TearDown() override {
        watcher.Close();
        ClipboardOwnerTest::TearDown();
    }
    void Open() {
        std::string error;
        ASSERT_EQ(watcher.Open("Form1", &error), kClipboardOk) << error;
    }
    ClipboardChange NextChange() {
        ClipboardChange change;
        EXPECT_EQ(watcher.WaitForChange(30000, &change), kClipboardOk);
        return change;
    }
    // Watching from an empty clipboard: the change reported at start is used up.
    void OpenEmpty() {
        Open();
        NextChange();
    }
};

TEST_F(ClipboardWatcherTest, TargetsMapOntoClipboardFormats) {
    OpenEmpty();
    const std::string any = File("any", {'x'});
    const struct {
        std::vector<std::string> targets;
        bool text, png, dib;
    } cases[] = {
        {{"UTF8_STRING"}, true, false, false},
        {{"STRING", "TEXT", "COMPOUND_TEXT"}, true, false, false},
        {{"text/plain;charset=utf-8"}, true, false, false},
        {{"image/png"}, false, true, false},
        {{"image/png", "image/bmp"}, false, true, true},
        {{"image/x-MS-bmp"}, false, false, true},
        {{"image/x-bmp"}, false, false, true},
        {{"application/x-unknown"}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targets.front());
        std::vector<std::string> args;
        for (const std::string& t : c.targets) args.insert(args.end(), {"--serve", t + "=" + any});
        Own(args);
        ClipboardFormats formats;
        ASSERT_EQ(watcher.QueryFormats(NextChange(), &formats), kClipboardOk);
        EXPECT_EQ(formats.text, c.text);
        EXPECT_EQ(formats.oemText, c.text);
        EXPECT_EQ(formats.png, c.png);
        EXPECT_EQ(formats.metafilePict, c.png) << "every picture X programs copy comes as image/png";
        EXPECT_EQ(formats.dib, c.dib);
    }
}

TEST_F(ClipboardWatcherTest, NoOwnerOffersNothing) {
    Open();
    ClipboardFormats formats;
    formats.text = true;
    EXPECT_EQ(watcher.QueryFormats(NextChange(), &formats), kClipboardRefused);
    EXPECT_FALSE(formats.text || formats.png || formats.dib);
}

TEST_F(ClipboardWatcherTest, APictureAlreadyThereIsReadWholeThroughIncr) {
    // About 6 MB of PNG, served in 64 KiB chunks.
    const image::Image picture = testing::Noise(1300, 1200, true);
    const std::vector<uint8_t> png = testing::Png(picture, 0);
    ASSERT_GT(png.size(), size_t{6000000});
    const std::string file = File("big.png", png);
    Own({"--serve", "image/png=" + file, "--incr-above", "100000", "--chunk", "65536"});
    Open();
    const ClipboardChange change = NextChange();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(watcher.Fetch(change, "image/png", &bytes), kClipboardOk);
    EXPECT_TRUE(bytes == png) << "fetched " << bytes.size() << " of " << png.size() << " bytes";
    ClipboardFormats formats;
    ASSERT_EQ(watcher.QueryFormats(change, &formats), kClipboardOk);
    image::Image pasted;
    std::string detail;
    ASSERT_EQ(watcher.PasteImage(change, formats, &pasted, &detail), kClipboardOk) << detail;
    EXPECT_EQ(pasted.width, 1300);
    EXPECT_EQ(pasted.height, 1200);
    EXPECT_TRUE(pasted.rgba == picture.rgba);
}

TEST_F(ClipboardWatcherTest, ThePngThatCannotBeHadGivesWayToTheBitmap) {
    OpenEmpty();
    const image::Image picture = testing::Noise(31, 17, false, 7);
    const std::string bmp = File("p.bmp", testing::Bmp(picture));
    const std::string corrupt = File("corrupt.png", {0x89, 'P', 'N', 'G', 0, 1, 2});
    const struct {
        const char* name;
        std::vector<std::string> args;
        int32_t result;
    } cases[] = {
        {"corrupt PNG", {"--serve", "image/png=" + corrupt, "--serve", "image/bmp=" + bmp}, kClipboardOk},
        {"refused PNG", {"--refuse", "image/png", "--serve", "image/bmp=" + bmp}, kClipboardOk},
        {"corrupt PNG alone", {"--serve", "image/png=" + corrupt}, kClipboardCorrupt},
        {"text only", {"--serve", "UTF8_STRING=" + corrupt}, kClipboardNotOffered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Own(c.args);
        const ClipboardChange change = NextChange();
        ClipboardFormats formats;
        ASSERT_EQ(watcher.QueryFormats(change, &formats), kClipboardOk);
        image::Image pasted;
        std::string detail;
        EXPECT_EQ(watcher.PasteImage(change, formats, &pasted, &detail), c.result) << detail;
        if (c.result == kClipboardOk) {
            EXPECT_TRUE(pasted.rgba == picture.rgba);
        }
    }
}

TEST_F(ClipboardWatcherTest, AStalledOwnerIsGivenUpAndTheNextOneRead) {
    OpenEmpty();
    watcher.SetLimits({300, 30000, int64_t{256} << 20, image::kMaxPixels});
    const std::string png = File("p.png", testing::Png(testing::Noise(20, 10, true)));
    for (const char* stalled : {"TARGETS", "image/png"}) {
        SCOPED_TRACE(stalled);
        Own({"--serve", "image/png=" + png, "--stall", stalled});
        const ClipboardChange change = NextChange();
        ClipboardFormats formats;
        const int32_t listed = watcher.QueryFormats(change, &formats);
        if (std::string(stalled) == "TARGETS") {
            EXPECT_EQ(listed, kClipboardTimedOut);
            continue;
        }
        ASSERT_EQ(listed, kClipboardOk);
        image::Image pasted;
        std::string detail;
        EXPECT_EQ(watcher.PasteImage(change, formats, &pasted, &detail), kClipboardTimedOut) << detail;
    }
    Own({"--serve", "image/png=" + png});
    std::vector<uint8_t> bytes;
    EXPECT_EQ(watcher.Fetch(NextChange(), "image/png", &bytes), kClipboardOk);
    EXPECT_FALSE(bytes.empty());
}

TEST_F(ClipboardWatcherTest, AnEndlessTransferEndsAtTheCapOrTheTotalTime) {
    OpenEmpty();
    Own({"--endless", "image/png", "--chunk", "65536"});
    const ClipboardChange change = NextChange();
    const int64_t cap = int64_t{4} << 20;
    watcher.SetLimits({10000, 60000, cap, image::kMaxPixels});
    std::vector<uint8_t> bytes;
    EXPECT_EQ(watcher.Fetch(change, "image/png", &bytes), kClipboardTooLarge);
    EXPECT_LE(static_cast<int64_t>(bytes.size()), cap);
    EXPECT_LE(static_cast<int64_t>(bytes.capacity()), 2 * cap) << "memory stays bounded by the cap";

    // The owner still serves the first transfer without end; a fresh owner shows the time limit.
    Own({"--endless", "image/png", "--chunk", "4096"});
    watcher.SetLimits({10000, 1000, int64_t{1} << 40, image::kMaxPixels});
    EXPECT_EQ(watcher.Fetch(NextChange(), "image/png", &bytes), kClipboardTimedOut);
}

TEST_F(ClipboardWatcherTest, ANewerCopyEndsAReadInProgressAndIsReportedNext) {
    OpenEmpty();
    const std::string png = File("p.png", testing::Png(testing::Noise(20, 10, false)));
    ClipboardOwnerProcess* first = Own({"--stall", "image/png"});
    const ClipboardChange change = NextChange();
    // A child dies with the thread that started it: this one lives until the test is done.
    std::atomic<bool> done{false};
    std::thread copier([&] {
        if (first->WaitForStall("image/png")) Own({"--serve", "image/png=" + png});
        testing::WaitUntil([&] { return done.load(); }, std::chrono::minutes(5));
    });
    std::vector<uint8_t> bytes;
    EXPECT_EQ(watcher.Fetch(change, "image/png", &bytes), kClipboardSuperseded);
    EXPECT_TRUE(watcher.NewerChangePending());
    EXPECT_EQ(watcher.Fetch(NextChange(), "image/png", &bytes), kClipboardOk);
    EXPECT_EQ(bytes.size(), testing::ReadWholeFile(png).size());
    done = true;
    copier.join();
}

TEST_F(ClipboardWatcherTest, AnOwnerQuittingIsNoChangeAndInterruptEndsAWait) {
    const std::string png = File("p.png", testing::Png(testing::Noise(20, 10, false)));
    ClipboardOwnerProcess* owner = Own({"--serve", "image/png=" + png});
    Open();
    NextChange();
    owner->Process().Terminate();
    ClipboardChange change;
    EXPECT_EQ(watcher.WaitForChange(500, &change), kClipboardTimedOut);
    std::thread closer([&] { watcher.Interrupt(); });
    EXPECT_EQ(watcher.WaitForChange(-1, &change), kClipboardInterrupted);
    closer.join();
}

TEST(ClipboardWatcherNoDisplay, SaysWhatIsMissing) {
    x11::testing::ScopedDisplay none("");
    ClipboardWatcher watcher;
    std::string error;
    EXPECT_EQ(watcher.Open("Form1", &error), kClipboardNoDisplay);
    EXPECT_EQ(error, "cannot open display");
    ClipboardChange change;
    EXPECT_EQ(watcher.WaitForChange(0, &change), kClipboardNotOpen);
}

}  // namespace
}  // namespace platform::clipboard
