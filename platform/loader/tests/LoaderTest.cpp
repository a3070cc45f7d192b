/*
 * Tests Loader with a probe library copied into a scratch folder and with a system library loaded
 * by name. TearDown clears the process-wide search folder so one test's folder never carries into
 * the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/loader/Loader.h"
#include "platform/testing/ScratchDir.h"

namespace {

using platform::Loader;

class LoaderTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir folder{"loader"};
    void TearDown() override { Loader::SetSearchDirectory(""); }
};

TEST_F(LoaderTest, TheSearchFolderComesFirst) {
    const std::string name = "libloaderprobe.so";
    // The probe from LOADER_PROBE is copied into the scratch folder, where only the search folder
    // can find it.
    std::filesystem::copy_file(LOADER_PROBE, folder.File(name));
    std::string error;
    // A failed load fills the error text and leaves no record under the name.
    EXPECT_EQ(Loader::Load(name, &error), nullptr);  // not on the system's search path
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Loader::IsLoaded(name));

    Loader::SetSearchDirectory(folder.Path().string());
    void* handle = Loader::Load(name);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Loader::Handle(name), handle);
    auto value = reinterpret_cast<int (*)()>(Loader::Symbol(handle, "LoaderProbeValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 7);
    EXPECT_EQ(Loader::Symbol(handle, "NoSuchSymbol"), nullptr);

    EXPECT_TRUE(Loader::Unload(name));
    EXPECT_FALSE(Loader::IsLoaded(name));
    // After the last unload the name has no record, so a further Unload reports false.
    EXPECT_FALSE(Loader::Unload(name));
}

TEST_F(LoaderTest, NamesMissingFromTheFolderAreFoundByName) {
    Loader::SetSearchDirectory(folder.Path().string());
    // The folder holds no file of this name, so it is loaded by name. Two loads leave a count of
    // 2, which needs two unloads.
    ASSERT_NE(Loader::Load("libm.so.6"), nullptr);
    ASSERT_NE(Loader::Load("libm.so.6"), nullptr);
    // Each load is undone by one unload.
    EXPECT_TRUE(Loader::Unload("libm.so.6"));
    EXPECT_TRUE(Loader::IsLoaded("libm.so.6"));
    EXPECT_TRUE(Loader::Unload("libm.so.6"));
    EXPECT_FALSE(Loader::IsLoaded("libm.so.6"));
}

}  // namespace
