#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/ScratchDir.h"
#include "vistrel/engine/Directory.h"
#include "vistrel/engine/Text.h"

namespace vistrel {
namespace {

// The folder making itself is tested with the file-system layer; here the wide-path side.
TEST(DirectoryTest, FolderPartOfAPath) {
    EXPECT_EQ(DirectoryPart(L"rec/a/b/out.mp4"), L"rec/a/b/");
    EXPECT_EQ(DirectoryPart(L"/abs/out.mp4"), L"/abs/");
    EXPECT_EQ(DirectoryPart(L"out.mp4"), L"");
    EXPECT_EQ(DirectoryPart(L"v1.2/"), L"v1.2/");
    EXPECT_EQ(DirectoryPart(L"/"), L"/");
}

TEST(DirectoryTest, EnsureDirectoryMakesNonAsciiTreesAndRefusesAFileInTheWay) {
    const platform::testing::ScratchDir scratch("ensure");
    const std::string pattern = scratch.Path().string();
    ASSERT_FALSE(pattern.empty());
    const std::wstring root = AnsiToWide(pattern);

    EXPECT_TRUE(ensureDirectory(root + L"/录像/v1.2/c/"));
    EXPECT_TRUE(std::filesystem::is_directory(pattern + "/录像/v1.2/c"));
    // A name that is not valid UTF-8 survives the wide round trip byte for byte.
    const std::string oddName = pattern + "/odd\xff\xfe";
    EXPECT_TRUE(ensureDirectory(AnsiToWide(oddName) + L"/"));
    EXPECT_TRUE(std::filesystem::is_directory(oddName));

    std::ofstream(pattern + "/file") << "x";
    EXPECT_FALSE(ensureDirectory(root + L"/file/sub/"));
}

}  // namespace
}  // namespace vistrel
