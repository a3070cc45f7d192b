// Where the extension finds the image library, and what it does without one.
#include <cstdlib>
#include <fstream>

#include "air_pictavo/PictavoBinding.h"
#include "air_pictavo/tests/PictavoTestKit.h"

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
