// Where the extension finds the image library, and what it does without one.
#include <cstdlib>
#include <fstream>

#include "air_pictavo/PictavoBinding.h"
#include "air_pictavo/tests/PictavoTestKit.h"
#include "platform/loader/Loader.h"

namespace pictavotest {
namespace {

TEST(LibAvFolderTest, CutsTheRuntimePathAtItsVersionsFolder) {
    const struct {
        std::string runtime;
        std::optional<std::string> folder;
    } cases[] = {
        {"/opt/x/Adobe AIR/Versions/1.0/libfre.so", "/opt/x/LibAV"},
        {"Adobe AIR/Versions/1.0/libfre.so", "/LibAV"},
        {"/a/Adobe AIR/Versions/Adobe AIR/Versions/libfre.so", "/a/LibAV"},
        {"/opt/x/Adobe AIR/libfre.so", std::nullopt},
        {"/usr/lib/libfre.so", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(air_pictavo::LibAvFolderOf(c.runtime), c.folder) << c.runtime;
}

// The loader's own rules, in this process: without the runtime the current directory's "LibAV"
// is searched; the narrow variant takes it only when it exists.
TEST(LoaderRulesTest, WithoutTheRuntimeTheCurrentDirectorysLibAvIsSearched) {
    platform::testing::ScratchDir cwd{"pictavo-cwd"};
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(cwd.Path());
    air_pictavo::SetRuntimeFileLookup([]() -> std::optional<std::string> { return std::nullopt; });
    platform::Loader::SetSearchDirectory("/elsewhere");

    EXPECT_EQ(air_pictavo::SetDllWorkspaceA(nullptr), -1);  // no LibAV folder: left alone
    EXPECT_EQ(platform::Loader::SearchDirectory(), "/elsewhere");
    EXPECT_EQ(air_pictavo::SetDllWorkspaceW(nullptr), -1);  // the wide loader takes it anyway
    EXPECT_EQ(platform::Loader::SearchDirectory(), cwd.File("LibAV"));

    std::filesystem::create_directories(cwd.Path() / "LibAV");
    std::filesystem::copy_file(PICTAVO_RECORDER, cwd.Path() / "LibAV" / pictavo::kLibraryName);
    platform::Loader::SetSearchDirectory("/elsewhere");
    EXPECT_EQ(air_pictavo::SetDllWorkspaceA(nullptr), 0);
    EXPECT_TRUE(air_pictavo::IsLoaded());
    EXPECT_NE(air_pictavo::Entries().image_asyn_gray, nullptr);
    EXPECT_NE(air_pictavo::Entries().bitmap_data_from_file, nullptr);  // bound though nothing calls it
    air_pictavo::UnloadPictavo();
    EXPECT_FALSE(air_pictavo::IsLoaded());
    EXPECT_EQ(air_pictavo::Entries().image_asyn_gray, nullptr);

    air_pictavo::SetRuntimeFileLookup(nullptr);
    platform::Loader::SetSearchDirectory("");
    std::filesystem::current_path(before);
}

TEST(ExportsTest, TheBuildIdentifiesItself) {
    void* extension = dlopen(AIR_PICTAVO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(extension, nullptr);
    auto release = reinterpret_cast<int32_t (*)()>(dlsym(extension, "air_pictavo_for_32bit_release"));
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release(), 1);
    EXPECT_EQ(dlsym(extension, "DispatchStatusEvent"), nullptr);  // nothing else is exported
    dlclose(extension);
}

using LibraryLoadingTest = ExtensionTest;

TEST_F(LibraryLoadingTest, SetDllPathTakesTheFolderWithOrWithoutAFinalSlash) {
    for (const char* suffix : {"/", ""}) {
        extension.reset();
        SetUp();
        const std::string lib = FolderWith(PICTAVO_RECORDER);
        EXPECT_EQ(Call("setDLLPath", {NewString(lib + suffix)}), nullptr);
        FREObject h = Call("CreateBitmapData", {NewBitmap(1, 1, true, 0)});
        ASSERT_NE(h, nullptr);
        EXPECT_NE(Call("ImageGrayAsyn", {h}), nullptr) << "suffix \"" << suffix << "\"";
        EXPECT_EQ(Recorded(lib), "image_asyn_gray(1x1)\n");
    }
}

TEST_F(LibraryLoadingTest, WithoutTheLibraryEveryAdjustmentAnswersNull) {
    std::filesystem::create_directories(folder.Path() / "empty");
    std::ofstream(folder.File("not-a-folder")) << "x";
    for (const std::string& path :
         {folder.File("empty"), folder.File("missing"), folder.File("not-a-folder")}) {
        EXPECT_EQ(Call("setDLLPath", {NewString(path)}), nullptr);
    }
    // Nothing bound yet: adjustments refuse, and there is no handle to use anyway.
    EXPECT_EQ(Call("ImageGrayAsyn", {NewDouble(1)}), nullptr);
    EXPECT_TRUE(context->TakeEvents().empty());
}

TEST_F(LibraryLoadingTest, CreateBitmapDataFindsTheLibraryBesideTheRuntimeWithNothingConfigured) {
    // The runtime stand-in lives in lib/Adobe AIR/Versions/1.0 of the build; the library in lib/LibAV.
    FREObject bitmap = NewBitmap(2, 1, true, 0xFFFF0000u);
    FREObject h = Call("CreateBitmapData", {bitmap});
    ASSERT_NE(h, nullptr);
    EXPECT_NE(Call("ImageSetHue", {h, NewInt(120)}), nullptr);
    EXPECT_EQ(BitmapOf(bitmap)->pixels[0], 0xFF00FF00u);
    EXPECT_EQ(Call("CloseBitmap", {h}), nullptr);
}

}  // namespace
}  // namespace pictavotest
