/*
 * Tests MakeDirectories inside a scratch folder on absolute, relative, doubled-slash, dotted and
 * long paths, and on paths blocked by a file, and tests that UserHomeFolder reads HOME first and
 * falls back to the password database. The fixture changes the process's working folder in one
 * test and restores it afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/Folders.h"
#include "platform/testing/ScratchDir.h"

namespace platform::fs {
namespace {

bool IsFolder(const std::string& path) {
    return std::filesystem::is_directory(path);
}

class FoldersTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"folders"};
    // Members are set up in declaration order, so scratch already exists when its path is read
    // here.
    std::string root = scratch.Path().string();
    // Taken when the fixture is built, before any test changes the working folder, so TearDown can
    // put it back for the tests that follow.
    std::string oldCwd = std::filesystem::current_path();
    void SetUp() override { ASSERT_FALSE(root.empty()); }
    void TearDown() override { std::filesystem::current_path(oldCwd); }
};

TEST_F(FoldersTest, MakesEveryMissingFolderOfAbsoluteAndRelativePaths) {
    EXPECT_TRUE(MakeDirectories(root + "/a/b/c/"));
    EXPECT_TRUE(IsFolder(root + "/a/b/c"));
    EXPECT_TRUE(MakeDirectories(root + "/a/b/c/"));  // already there
    EXPECT_TRUE(MakeDirectories(root + "/no/slash/at/end"));
    EXPECT_TRUE(IsFolder(root + "/no/slash/at/end"));
    // The doubled slashes come through as empty path components, which MakeDirectories skips
    // instead of trying to create them.
    EXPECT_TRUE(MakeDirectories(root + "//double//slash/"));
    EXPECT_TRUE(IsFolder(root + "/double/slash"));
    // A dotted name is a folder, not a file extension.
    EXPECT_TRUE(MakeDirectories(root + "/v1.2/"));
    EXPECT_TRUE(IsFolder(root + "/v1.2"));

    std::filesystem::create_directories(root + "/work");
    std::filesystem::current_path(root + "/work");
    EXPECT_TRUE(MakeDirectories("./here/x/"));
    EXPECT_TRUE(IsFolder(root + "/work/here/x"));
    // Starting from root/work, ".." leads back to root, so the folder must appear beside work.
    EXPECT_TRUE(MakeDirectories("../beside/y/"));
    EXPECT_TRUE(IsFolder(root + "/beside/y"));
    EXPECT_TRUE(MakeDirectories("plain/"));
    EXPECT_TRUE(IsFolder(root + "/work/plain"));
    // An empty path means the working folder, which already exists, so the call succeeds without
    // creating anything.
    EXPECT_TRUE(MakeDirectories(""));
}

TEST_F(FoldersTest, PathsLongerThanTheOldLimitAreMadeWhole) {
    std::string path = root;
    // Forty components of nine or ten characters each add about 390 characters after root.
    for (int i = 0; i < 40; ++i) path += "/folder-" + std::to_string(i);
    ASSERT_GT(path.size(), 260u);
    EXPECT_TRUE(MakeDirectories(path + "/"));
    EXPECT_TRUE(IsFolder(path));
}

TEST_F(FoldersTest, AFileInTheWayFailsWithoutHarm) {
    std::ofstream(root + "/file") << "data";
    // The "file" prefix already exists but is not a folder, so creating it fails and nothing below
    // it is attempted.
    EXPECT_FALSE(MakeDirectories(root + "/file/sub/"));
    EXPECT_FALSE(MakeDirectories(root + "/file/"));
    EXPECT_FALSE(MakeDirectories(root + "/file"));
    // Reading the file back shows that the failed calls left it as it was.
    std::ifstream in(root + "/file");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "data");
}

// A plain test rather than a fixture test, because it only changes HOME, which it saves here and
// restores at the end.
TEST(UserHomeFolderTest, PrefersHomeThenThePasswordDatabase) {
    const char* old = std::getenv("HOME");
    const std::string saved = old != nullptr ? old : "";
    setenv("HOME", "/some/home", 1);
    EXPECT_EQ(UserHomeFolder(), "/some/home");
    // An empty HOME counts as unset, so the answer has to come from the password database; the
    // test expects it to be an absolute path.
    setenv("HOME", "", 1);
    const std::string fromDatabase = UserHomeFolder();
    EXPECT_FALSE(fromDatabase.empty());
    EXPECT_EQ(fromDatabase.front(), '/');
    if (old != nullptr) {
        setenv("HOME", saved.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

}  // namespace
}  // namespace platform::fs
