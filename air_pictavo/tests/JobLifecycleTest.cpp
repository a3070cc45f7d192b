// A handle closed, or the library unloaded, while a job still works on the bitmap.
#include "air_pictavo/tests/PictavoTestKit.h"

namespace pictavotest {
namespace {

using JobLifecycleTest = ExtensionTest;

TEST_F(JobLifecycleTest, CloseBitmapRightAfterAnAsynCallLetsTheJobFinish) {
    FREObject bitmap = NewBitmap(300, 200, true, 0xFFFF0000u);
    FREObject h = Call("CreateBitmapData", {bitmap});  // the library beside the runtime
    ASSERT_NE(h, nullptr);
    EXPECT_NE(Call("ImageGrayAsyn", {h}), nullptr);
    EXPECT_EQ(Call("CloseBitmap", {h}), nullptr);
    std::vector<StatusEvent> seen;
    ASSERT_TRUE(WaitFor("complete", &seen));
    EXPECT_EQ(seen.back().code, "gray");
    EXPECT_EQ(BitmapOf(bitmap)->pixels[0], 0xFF4C4C4Cu);
}

TEST_F(JobLifecycleTest, UnloadingEndsRunningJobsBeforeTheLibraryGoes) {
    FREObject bitmap = NewBitmap(1600, 1200, true, 0xFF336699u);
    FREObject h = Call("CreateBitmapData", {bitmap});
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NE(Call("ImageGaussBlurAsyn", {h, NewInt(60)}), nullptr);
    extension.reset();  // the finalizer unloads the library with jobs queued and running
    void* still = dlopen(PICTAVO_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "the library was not unloaded";
    if (still != nullptr) dlclose(still);
    EXPECT_EQ(BitmapOf(bitmap)->width, 1600u);  // the host's bitmap is whole
}

}  // namespace
}  // namespace pictavotest
