// The 38 functions through a library that records what it receives: names and order,
// conversions, defaults, minimums, unbound entries and refused handles.
#include <cmath>
#include <limits>

#include "air_pictavo/tests/PictavoTestKit.h"

namespace pictavotest {
namespace {

// Drives every exported function of the extension against a recording library and compares two
// things: the text line that library writes for each entry it receives, and the function's answer.
// Each test gets a context from ExtensionTest and opens a handle on a host bitmap with Open. It
// drains Recorded once, then issues calls with the handle first. The tables check the published
// name order, how Numbers, arrays, bitmaps and Strings become library arguments, that refused or
// unbound calls answer null and record nothing, and that a handle carries the bitmap's layout.
// kNames is the exact order FunctionNames must report.
const std::vector<std::string> kNames = {"setDLLPath",
                                         "ImageSetBrightnessContrast",
                                         "ImageSetHue",
                                         "ImageSetSaturation",
                                         "ImageSetLightness",
                                         "ImageSetHSL",
                                         "ImageSetBrightnessContrastAsyn",
                                         "ImageSetHueAsyn",
                                         "ImageSetSaturationAsyn",
                                         "ImageSetLightnessAsyn",
                                         "ImageSetHSLAsyn",
                                         "ImageGrayAsyn",
                                         "ImageGaussBlurAsyn",
                                         "ImageNormalOverlayAsyn",
                                         "ImageInvertAsyn",
                                         "ImageManyOverlayAsyn",
                                         "ImageHighPassAsyn",
                                         "ImageUnsharpMaskAsyn",
                                         "ImageAdjustColorAsyn",
                                         "ImageThemeSelectAsyn",
                                         "ImagePosterizeAsyn",
                                         "ImageChannelMixerAsyn",
                                         "ImageCurvesAsyn",
                                         "ImageColorBlanceAsyn",
                                         "ImageColorSelectAsyn",
                                         "ImageColorExposureOffsetGammaAsyn",
                                         "ImageColorVibranceSaturationAsyn",
                                         "ImagePhotoFilterManualAsyn",
                                         "ImageDeleteColor",
                                         "ImageDeleteColorAlloc",
                                         "ImageDeleteColorUpdate",
                                         "ImageDeleteColorFree",
                                         "ImageMedianFilterAsyn",
                                         "ImageAutoReplaceColor",
                                         "ImageAutoReplaceColorAsyn",
                                         "CreateBitmapData",
                                         "RefreshWindow",
                                         "CloseBitmap"};

using FunctionTableTest = ExtensionTest;

// Vector equality, so each name's position counts as well as its presence; a reordered table fails
// here.
TEST_F(FunctionTableTest, PublishesTheThirtyEightNamesInOrder) {
    EXPECT_EQ(context->FunctionNames(), kNames);
}

// Values after the handle; "cover" stands for a 2x1 bitmap, text for a String.
struct Case {
    std::string function;
    // The loop prepends the handle, so an empty list tests a call with the handle alone.
    std::vector<FREObject> args;  // after the handle
    // Compared with one trailing newline added; an empty string expects nothing recorded at all.
    std::string record;           // what the library received ("" = not called)
    // Matched against Answer's text, so 1 prints as "1" and 77 as "77" through %g.
    std::string answer;           // "1", "null", a Number
};

// Renders a call result as text: null and non-Number results get fixed words, so a wrong type
// shows in the failure message. Numbers use %g, which drops a trailing .0, so 1.0 prints "1".
std::string Answer(FREObject object) {
    if (object == nullptr) return "null";
    const std::optional<double> number = AsDouble(object);
    if (!number) return "(not a Number)";
    char text[32];
    std::snprintf(text, sizeof text, "%g", *number);
    return text;
}

// The first group in the several-purpose entry's record has nine slots. Calls that put nothing
// there expect nine zeros, while Update puts its session 77 in the first slot.
const std::string kZeros9 = "0,0,0,0,0,0,0,0,0";

TEST_F(FunctionTableTest, EachFunctionConvertsItsArgumentsForTheLibrary) {
    // A folder holding the recording library; Open points the extension at it and wraps bitmap in
    // a handle.
    const std::string lib = FolderWith(PICTAVO_RECORDER);
    FREObject bitmap = NewBitmap(3, 2, true, 0xFF000000u);
    FREObject h = Open(lib, bitmap);
    ASSERT_NE(h, nullptr);
    // Discards what opening recorded, so each case below compares only the line its own call
    // produced.
    Recorded(lib);
    // A NaN becomes 0 in int slots. In the median's first slot it records 1000, the same as
    // passing 1 (1 × 1000).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cover's pixels: left opaque red, right half-transparent blue (premultiplied).
    FREObject cover = NewBitmap(2, 1, true, 0);
    // 0x80000080 is alpha 0x80 with blue already scaled by it; the record shows both pixels
    // exactly as set, as coverText.
    ASSERT_TRUE(SetBitmapPixels(cover, {0xFFFF0000u, 0x80000080u}));
    const std::string coverText = "2x1{ffff0000 80000080}";
    // Worked conversions: 12.4 + 0.5 = 12.9 gives 12, 12.5 gives 13, -0.7 gives -0.2 then 0, and
    // -30 gives -29.5 then -29. ±1e12 saturate to 2147483647 and -2147483648. Curves passes the
    // array and its length 4, with 12.5 rounded to 13. Alloc's -2 becomes -1, recorded unsigned as
    // 4294967295, and its missing 0.01 × 1000 gives 10. The median records 300 as 255 and 1.5 as
    // 1500.
    const Case cases[] = {
        // int: + 0.5, truncated toward zero (so -5 arrives as -4); optional arguments default to 0.
        {"ImageSetBrightnessContrast",
         {NewDouble(12.4), NewDouble(12.5)},
         "image_set_bright_contrast(3x2,12,13,0)",
         "1"},
        {"ImageSetHue", {NewDouble(-0.7)}, "image_set_hue(3x2,0,0)", "1"},
        {"ImageSetSaturation", {NewDouble(-30), NewDouble(2)}, "image_set_saturation(3x2,-29,2)", "1"},
        {"ImageSetLightness",
         {NewDouble(nan), NewDouble(1e12)},
         "image_set_lightness(3x2,0,2147483647)",
         "1"},
        {"ImageSetHSL",
         {NewInt(60), NewInt(-50), NewDouble(-1e12)},
         "image_set_HSL(3x2,60,-49,-2147483648,0)",
         "1"},
        {"ImageSetBrightnessContrastAsyn",
         {NewInt(1), NewInt(2), NewInt(1)},
         "image_asyn_bright_contrast(3x2,1,2,1)",
         "1"},
        {"ImageSetHueAsyn", {NewInt(120), NewInt(1)}, "image_asyn_hue(3x2,120,1)", "1"},
        {"ImageSetSaturationAsyn", {NewInt(5)}, "image_asyn_saturation(3x2,5,0)", "1"},
        {"ImageSetLightnessAsyn", {NewInt(-5)}, "image_asyn_lightness(3x2,-4,0)", "1"},
        {"ImageSetHSLAsyn", {NewInt(1), NewInt(2), NewInt(3), NewInt(4)}, "image_asyn_HSL(3x2,1,2,3,4)", "1"},
        {"ImageGrayAsyn", {}, "image_asyn_gray(3x2)", "1"},
        {"ImageGaussBlurAsyn", {NewDouble(4.6)}, "image_asyn_gauss_blur(3x2,5)", "1"},
        {"ImageNormalOverlayAsyn",
         {cover, NewInt(3)},
         "image_asyn_overlay(3x2,\"" + coverText + "\",3)",
         "1"},
        {"ImageInvertAsyn", {}, "image_asyn_inverting(3x2)", "1"},
        {"ImageManyOverlayAsyn",
         {cover, NewString("0,0,2,2;1,1,2,1,2")},
         "image_asyn_many_overlay(3x2,\"" + coverText + "\",\"0,0,2,2;1,1,2,1,2\",100)",
         "1"},
        {"ImageHighPassAsyn", {NewInt(3), NewInt(80)}, "image_asyn_high_pass(3x2,3,80)", "1"},
        {"ImageUnsharpMaskAsyn",
         {NewInt(150), NewInt(2), NewInt(4)},
         "image_asyn_unsharp_mask(3x2,150,2,4)",
         "1"},
        {"ImageAdjustColorAsyn",
         {NewInt(10), NewInt(-10), NewInt(0)},
         "image_asyn_adjust_color(3x2,10,-9,0)",
         "1"},
        {"ImageThemeSelectAsyn", {NewInt(2)}, "image_asyn_theme_select(3x2,2)", "1"},
        // Posterize reaches its own entry.
        {"ImagePosterizeAsyn", {NewInt(4)}, "image_asyn_posterize(3x2,4)", "1"},
        {"ImageChannelMixerAsyn",
         {NewInt(0), NewInt(100), NewInt(0), NewInt(0), NewInt(0)},
         "image_asyn_channel_mixer(3x2,0,100,0,0,0)",
         "1"},
        // Unreadable array elements are 0.
        {"ImageCurvesAsyn",
         {NewArray({NewInt(0), NewDouble(12.5), NewString("x"), nullptr}), NewInt(2)},
         "image_asyn_curves(3x2,\"[0 13 0 0]\",4,2)",
         "1"},
        {"ImageColorBlanceAsyn",
         {NewInt(1), NewInt(2), NewInt(3), NewInt(1), NewInt(1)},
         "image_asyn_color_blance(3x2,1,2,3,1,1)",
         "1"},
        {"ImageColorSelectAsyn",
         {NewInt(1), NewInt(2), NewInt(3), NewInt(4), NewInt(5), NewInt(1)},
         "image_asyn_color_selectable(3x2,1,2,3,4,5,1)",
         "1"},
        {"ImageColorExposureOffsetGammaAsyn",
         {NewDouble(0.5), NewDouble(-0.25), NewDouble(2.2)},
         "image_asyn_color_exposure_offset_gamma(3x2,0.5,-0.25,2.2)",
         "1"},
        {"ImageColorVibranceSaturationAsyn",
         {NewInt(30), NewInt(-10)},
         "image_asyn_color_vibrance_saturation(3x2,30,-9)",
         "1"},
        {"ImagePhotoFilterManualAsyn",
         {cover, NewInt(40)},
         "image_asyn_photo_filter_manual(3x2,\"" + coverText + "\",40)",
         "1"},
        // Delete colour: defaults 0, 0, 0, 0.01, 0; always null.
        {"ImageDeleteColor", {}, "image_asyn_delete_color(3x2,0,0,0,0.01f,0f)", "null"},
        {"ImageDeleteColor",
         {NewUint(0xFF00FFu), NewInt(1), NewInt(2), NewDouble(0.2), NewDouble(0.1)},
         "image_asyn_delete_color(3x2,16711935,1,2,0.2f,0.1f)",
         "null"},
        // The several-purpose entry: every other slot zero; floats × 1000.
        {"ImageDeleteColorAlloc",
         {NewUint(0xFF00FFu), NewInt(-2), NewInt(3)},
         "FWPictavoFunction(3,3x2," + kZeros9 + ";16711935,4294967295,3,10,0,0,0,0,0,0;0,0,0,0,0,0,0,0,0,0)",
         "77"},
        {"ImageDeleteColorUpdate",
         {NewInt(77), NewDouble(0.25)},
         "FWPictavoFunction(4,3x2,77,0,0,0,0,0,0,0,0;250,0,0,0,0,0,0,0,0,0;0,0,0,0,0,0,0,0,0,0)",
         "1"},
        {"ImageDeleteColorFree",
         {NewInt(77), NewInt(0)},
         "FWPictavoFunction(5,3x2," + kZeros9 + ";0,0,0,0,0,0,0,0,0,0;0,0,0,0,0,0,0,0,0,0)",
         "1"},
        {"ImageMedianFilterAsyn",
         {NewDouble(1.5), NewInt(300)},
         "FWPictavoFunction(6,3x2," + kZeros9 + ";1500,255,0,0,0,0,0,0,0,0;0,0,0,0,0,0,0,0,0,0)",
         "1"},
        {"ImageMedianFilterAsyn",
         {NewDouble(nan), NewString("x")},
         "FWPictavoFunction(6,3x2," + kZeros9 + ";1000,0,0,0,0,0,0,0,0,0;0,0,0,0,0,0,0,0,0,0)",
         "1"},
        {"ImageAutoReplaceColor",
         {NewUint(0xFF0000u), NewUint(0x00FF00u), NewInt(-4)},
         "FWPictavoFunction(7,3x2," + kZeros9 + ";16711680,65280,0,0,0,0,0,0,0,0;0,0,0,0,0,0,0,0,0,0)",
         "1"},
        {"ImageAutoReplaceColorAsyn",
         {NewUint(1), NewUint(2), NewUint(3)},
         "FWPictavoFunction(8,3x2," + kZeros9 + ";1,2,3,0,0,0,0,0,0,0;0,0,0,0,0,0,0,0,0,0)",
         "1"},
    };
    // Every case runs on the same open handle h, placed before the case's own values.
    for (const Case& c : cases) {
        std::vector<FREObject> args = {h};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Answer(Call(c.function, args)), c.answer) << c.function;
        // Each call's record is read right after it, so a call that records the wrong line, or
        // records when none is expected, fails under its own name.
        EXPECT_EQ(Recorded(lib), c.record.empty() ? "" : c.record + "\n") << c.function;
    }
}

TEST_F(FunctionTableTest, RefusedCallsAnswerNullAndReachNothing) {
    const std::string lib = FolderWith(PICTAVO_RECORDER);
    FREObject bitmap = NewBitmap(2, 2, true, 0);
    FREObject h = Open(lib, bitmap);
    ASSERT_NE(h, nullptr);
    // Makes a second handle and closes it at once, giving a handle value that was valid once but
    // is closed now.
    FREObject closed = Call("CreateBitmapData", {NewBitmap(1, 1, true, 0)});
    Call("CloseBitmap", {closed});
    // Drains the lines from opening and closing, so only the refused calls below are checked.
    Recorded(lib);
    // The handle is a Number carrying an address; address + 8 and -address give values that no
    // CreateBitmapData call returned.
    const double address = *AsDouble(h);
    // Refusals cover too few arguments and bad handles: 0, closed, never made, NaN, negative and a
    // String. They also cover wrong argument kinds, bad arguments to the handle-free functions,
    // and closing an already closed handle.
    const struct {
        std::string function;
        std::vector<FREObject> args;
    } refused[] = {
        {"ImageSetHue", {h}},  // too few arguments
        {"ImageSetHSL", {h, NewInt(1), NewInt(2)}},
        {"ImageCurvesAsyn", {h, NewArray({})}},
        {"ImageDeleteColorFree", {h}},                           // one argument: nothing at all
        {"ImageSetHue", {NewInt(0), NewInt(10)}},                // handle 0
        {"ImageSetHue", {closed, NewInt(10)}},                   // closed
        {"ImageSetHue", {NewDouble(address + 8), NewInt(10)}},   // never made
        {"ImageSetHue", {NewDouble(std::nan("")), NewInt(10)}},  // NaN
        {"ImageSetHue", {NewDouble(-address), NewInt(10)}},
        {"ImageSetHue", {NewString("1"), NewInt(10)}},          // not a Number
        {"ImageNormalOverlayAsyn", {h, NewInt(5), NewInt(0)}},  // the cover is not a bitmap
        {"ImageCurvesAsyn", {h, NewInt(5), NewInt(0)}},         // not an array
        {"CreateBitmapData", {NewInt(5)}},
        {"RefreshWindow", {NewString("x")}},
        {"setDLLPath", {NewInt(3)}},
        {"CloseBitmap", {closed}},
    };
    // Each refusal must answer null and leave the record empty: no library entry is reached.
    for (const auto& c : refused) {
        EXPECT_EQ(Call(c.function, c.args), nullptr) << c.function;
        EXPECT_EQ(Recorded(lib), "") << c.function;
    }
    // Nor may any refusal queue a status event.
    EXPECT_TRUE(context->TakeEvents().empty());
}

// The partial recorder binds only some entries. Functions without an entry answer null even with a
// valid handle, while invert still answers 1 and is the only call recorded.
TEST_F(FunctionTableTest, UnboundEntriesAnswerNull) {
    const std::string lib = FolderWith(PICTAVO_RECORDER_PARTIAL);
    FREObject h = Open(lib, NewBitmap(2, 2, true, 0));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Call("ImageGrayAsyn", {h}), nullptr);
    EXPECT_EQ(Call("ImageMedianFilterAsyn", {h, NewInt(1), NewInt(0)}), nullptr);
    EXPECT_EQ(Call("ImageDeleteColorAlloc", {h}), nullptr);
    EXPECT_EQ(Answer(Call("ImageInvertAsyn", {h})), "1");
    EXPECT_EQ(Recorded(lib), "image_asyn_inverting(2x2)\n");
}

TEST_F(FunctionTableTest, HandlesCarryTheLayoutAndRefreshInvalidatesTheWholeBitmap) {
    const std::string lib = FolderWith(PICTAVO_RECORDER);
    // Padding 3 with inverted rows applies to bitmaps made while it is set; it is reset at once so
    // later bitmaps are plain.
    SetBitmapLayout(3, true);
    FREObject bitmap = NewBitmap(4, 2, true, 0);
    SetBitmapLayout(0, false);
    FREObject h = Open(lib, bitmap);
    ASSERT_NE(h, nullptr);
    const PictavoBitmapHandle* handle = HandleOf(h);
    // Stride in 32-bit pixels: width 4 plus padding 3 gives 7, which the record prints as 4x2/7up.
    EXPECT_EQ(handle->lineStride32, 7u);
    EXPECT_EQ(handle->isInvertedY, 1u);
    // The handle keeps the context and a status callback, which asynchronous jobs need to report
    // back.
    EXPECT_EQ(handle->context, context->Handle());
    EXPECT_NE(handle->statusFunction, nullptr);
    // A cover with a layout of its own arrives packed and top-down.
    SetBitmapLayout(1, true);
    FREObject cover = NewBitmap(1, 2, true, 0);
    SetBitmapLayout(0, false);
    ASSERT_TRUE(SetBitmapPixels(cover, {0xFF0000FFu, 0xFF00FF00u}));
    Recorded(lib);
    Call("ImageNormalOverlayAsyn", {h, cover, NewInt(0)});
    EXPECT_EQ(Recorded(lib), "image_asyn_overlay(4x2/7up,\"1x2{ff0000ff ff00ff00}\",0)\n");

    // context->Call gives an empty optional when the call itself fails, which tells a failed
    // dispatch apart from a null answer. RefreshWindow takes the bitmap, not the handle.
    const std::optional<FREObject> refreshed = context->Call("RefreshWindow", {bitmap});
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(AsInt(*refreshed), 1);
    // One rectangle covering the whole 4x2 bitmap is invalidated, and the bitmap is not left
    // acquired.
    EXPECT_EQ(BitmapOf(bitmap)->invalidated, (std::vector<Rect>{{0, 0, 4, 2}}));
    EXPECT_FALSE(BitmapOf(bitmap)->acquired);
    // CloseBitmap answers null even when it succeeds; after it the handle is refused.
    EXPECT_EQ(Call("CloseBitmap", {h}), nullptr);
    EXPECT_EQ(Call("ImageGrayAsyn", {h}), nullptr);  // closed now
}

}  // namespace
}  // namespace pictavotest
