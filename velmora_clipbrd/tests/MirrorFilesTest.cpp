#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clipboard/testing/ClipboardOwnerProcess.h"
#include "platform/clipboard/testing/TestPictures.h"
#include "velmora_clipbrd/MirrorFiles.h"
#include "velmora_clipbrd/Unit1.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using platform::clipboard::testing::ReadWholeFile;

TEST(SizeFile, NameDropsTheLastExtensionOfTheFileNameOnly) {
    const struct {
        const char* target;
        const char* sizeFile;
    } cases[] = {
        {"a/b.png", "a/b.txt"}, {"a/b.tar.png", "a/b.tar.txt"},
        {"a/b", "a/b.txt"},     {"a.d/b", "a.d/b.txt"},
        {"b.png", "b.txt"},     {"/x/y.z/clip.PNG", "/x/y.z/clip.txt"},
        {"a/b.txt", "a/b.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(SizeFilePath(c.target), c.sizeFile) << c.target;
    EXPECT_EQ(SizeLine(800, 600), "800,600\r\n");
}

TEST(SizeFile, BlanksAreTrimmedFromBothEnds) {
    EXPECT_EQ(TrimBlanks(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimBlanks("   "), "");
}

class MirrorFilesTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        const std::string base = tmp != nullptr ? tmp : "/tmp";
        fs::create_directories(base);
        dir = base + "/mirror-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
    }
    void TearDown() override { fs::remove_all(dir); }
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
};

TEST_F(MirrorFilesTest, WritesThePictureAndItsSizeAndReplacesAnOlderPair) {
    const std::string target = dir + "/clip.png";
    std::string error;
    ASSERT_TRUE(MirrorPicture(target, platform::clipboard::testing::Noise(7, 5, true), 3, &error)) << error;
    ASSERT_TRUE(MirrorPicture(target, platform::clipboard::testing::Noise(9, 4, false), 3, &error)) << error;
    EXPECT_EQ(ReadWholeFile(dir + "/clip.txt"), "9,4\r\n");
    platform::image::Image back;
    ASSERT_TRUE(platform::image::ReadPngFile(target, &back, &error)) << error;
    EXPECT_TRUE(back.rgba == platform::clipboard::testing::Noise(9, 4, false).rgba);
    EXPECT_EQ(Entries(), 2u) << "no temporary is left behind";
}

TEST_F(MirrorFilesTest, AFailedSaveLeavesThePreviousPairAndNoTemporary) {
    const std::string target = dir + "/clip.png";
    std::string error;
    ASSERT_TRUE(MirrorPicture(target, platform::clipboard::testing::Noise(7, 5, false), 3, &error)) << error;
    const std::string png = ReadWholeFile(target);

    // A folder that cannot exist (a file stands where it would be) and a picture with no pixels.
    EXPECT_FALSE(
        MirrorPicture(target + "/inside.png", platform::clipboard::testing::Noise(3, 3, false), 3, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(MirrorPicture(target, platform::image::Image{}, 3, &error));
    EXPECT_EQ(ReadWholeFile(target), png);
    EXPECT_EQ(ReadWholeFile(dir + "/clip.txt"), "7,5\r\n");
    EXPECT_EQ(Entries(), 2u);

    // A target that is a folder: the rename fails after the PNG was written and checked.
    fs::create_directory(dir + "/folder.png");
    EXPECT_FALSE(
        MirrorPicture(dir + "/folder.png", platform::clipboard::testing::Noise(3, 3, false), 3, &error));
    EXPECT_FALSE(fs::exists(dir + "/folder.txt"));
    EXPECT_EQ(Entries(), 3u);
}

TEST_F(MirrorFilesTest, DeletingAMissingTargetDoesNothing) {
    DeleteTarget(dir + "/never-there.png");
    DeleteTarget(dir + "/no-folder/never-there.png");
    EXPECT_EQ(Entries(), 0u);
}

}  // namespace
}  // namespace velmora
