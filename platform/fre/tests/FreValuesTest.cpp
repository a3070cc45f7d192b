// The value calls as an extension makes them: kinds, conversions and the codes for wrong types,
// arrays, bitmaps, the thread rule.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/fre/FreHost.h"
#include "platform/fre/fre.h"

namespace {

using namespace fre::host;

// Lets string literals be passed where the value calls take byte pointers.
const uint8_t* Text(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

class FreValuesTest : public ::testing::Test {
  protected:
    void TearDown() override { ReleaseValues(); }
};

TEST_F(FreValuesTest, EachKindReadsOnlyAsItself) {
    // Value calls succeed only on a thread that holds such a scope; the test of calls outside the
    // runtime thread shows the refusals.
    RuntimeThreadScope runtime;
    // This address was never handed out as a value, so every call, including the type query,
    // answers FRE_INVALID_OBJECT.
    int notAValue = 0;
    struct Case {
        const char* what;
        FREObject object;
        FREResult type, asInt, asUint, asDouble, asBool, asText, asArray;
        FREObjectType kind;
    };
    const FREResult ok = FRE_OK, no = FRE_TYPE_MISMATCH, bad = FRE_INVALID_OBJECT;
    // Numbers read as int32 or uint32 only when they are whole and in range. So 3.0 reads as both,
    // -7 only as int32, 4e9 only as uint32, and 2.5, 1e10 and NaN only as double. The text "7" and
    // true never read as numbers.
    const Case cases[] = {
        {"null", nullptr, ok, no, no, no, no, no, no, FRE_TYPE_NULL},
        {"true", NewBool(true), ok, no, no, no, ok, no, no, FRE_TYPE_BOOLEAN},
        {"-7", NewInt(-7), ok, ok, no, ok, no, no, no, FRE_TYPE_NUMBER},
        {"2.5", NewDouble(2.5), ok, no, no, ok, no, no, no, FRE_TYPE_NUMBER},
        {"3.0", NewDouble(3.0), ok, ok, ok, ok, no, no, no, FRE_TYPE_NUMBER},
        {"1e10", NewDouble(1e10), ok, no, no, ok, no, no, no, FRE_TYPE_NUMBER},
        {"4e9 uint", NewUint(4000000000u), ok, no, ok, ok, no, no, no, FRE_TYPE_NUMBER},
        {"NaN", NewDouble(std::nan("")), ok, no, no, ok, no, no, no, FRE_TYPE_NUMBER},
        {"text", NewString("7"), ok, no, no, no, no, ok, no, FRE_TYPE_STRING},
        {"array", NewArray({NewInt(1)}), ok, no, no, no, no, no, ok, FRE_TYPE_ARRAY},
        {"bitmap", NewBitmap(1, 1, true, 0), ok, no, no, no, no, no, no, FRE_TYPE_BITMAPDATA},
        {"stranger", &notAValue, bad, bad, bad, bad, bad, bad, bad, FRE_TYPE_NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FREObjectType kind = FRE_TYPE_OBJECT;
        int32_t i = 0;
        uint32_t u = 0, length = 0, b = 0;
        double d = 0;
        const uint8_t* text = nullptr;
        EXPECT_EQ(FREGetObjectType(c.object, &kind), c.type);
        // The kind is compared only when the type call succeeded, because a refused call need not
        // write its out value.
        if (c.type == FRE_OK) {
            EXPECT_EQ(kind, c.kind);
        }
        EXPECT_EQ(FREGetObjectAsInt32(c.object, &i), c.asInt);
        EXPECT_EQ(FREGetObjectAsUint32(c.object, &u), c.asUint);
        EXPECT_EQ(FREGetObjectAsDouble(c.object, &d), c.asDouble);
        EXPECT_EQ(FREGetObjectAsBool(c.object, &b), c.asBool);
        EXPECT_EQ(FREGetObjectAsUTF8(c.object, &length, &text), c.asText);
        EXPECT_EQ(FREGetArrayLength(c.object, &length), c.asArray);
    }
}

TEST_F(FreValuesTest, ValuesRoundTrip) {
    RuntimeThreadScope runtime;
    FREObject number = nullptr, unsignedNumber = nullptr, text = nullptr, flag = nullptr;
    // INT32_MIN is written this way because the literal 2147483648 does not fit in an int, so
    // negating it would not give an int.
    ASSERT_EQ(FRENewObjectFromInt32(-2147483647 - 1, &number), FRE_OK);
    ASSERT_EQ(FRENewObjectFromUint32(0xFFFFFFFFu, &unsignedNumber), FRE_OK);
    ASSERT_EQ(FRENewObjectFromUTF8(4, Text("a\0\xc3\xa9"), &text), FRE_OK);  // length, not the NUL, ends it
    // Any nonzero input is stored as true, and it reads back as 1.
    ASSERT_EQ(FRENewObjectFromBool(5, &flag), FRE_OK);
    int32_t i = 0;
    uint32_t u = 0, length = 0, b = 0;
    const uint8_t* bytes = nullptr;
    EXPECT_EQ(FREGetObjectAsInt32(number, &i), FRE_OK);
    EXPECT_EQ(i, -2147483647 - 1);
    EXPECT_EQ(FREGetObjectAsUint32(unsignedNumber, &u), FRE_OK);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_EQ(FREGetObjectAsUTF8(text, &length, &bytes), FRE_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), std::string("a\0\xc3\xa9", 4));
    // The bytes handed out are followed by a terminating NUL beyond the reported length.
    EXPECT_EQ(bytes[length], 0);
    EXPECT_EQ(FREGetObjectAsBool(flag, &b), FRE_OK);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(AsString(text), std::string("a\0\xc3\xa9", 4));
    // Missing out pointers are refused, not written through.
    EXPECT_EQ(FREGetObjectAsInt32(number, nullptr), FRE_INVALID_ARGUMENT);
    EXPECT_EQ(FRENewObjectFromInt32(1, nullptr), FRE_INVALID_ARGUMENT);
    EXPECT_EQ(FREGetObjectAsUTF8(text, &length, nullptr), FRE_INVALID_ARGUMENT);
}

TEST_F(FreValuesTest, CallsOutsideTheRuntimeThreadAreRefused) {
    FREObject number = NewInt(1);
    int32_t i = 0;
    FREObject made = nullptr;
    // There is no RuntimeThreadScope yet, so both reading and creating are refused.
    EXPECT_EQ(FREGetObjectAsInt32(number, &i), FRE_WRONG_THREAD);
    EXPECT_EQ(FRENewObjectFromInt32(1, &made), FRE_WRONG_THREAD);
    RuntimeThreadScope runtime;
    EXPECT_EQ(FREGetObjectAsInt32(number, &i), FRE_OK);
    // The scope covers only the thread that made it, so another thread is still refused.
    std::thread other([&] { EXPECT_EQ(FREGetObjectAsInt32(number, &i), FRE_WRONG_THREAD); });
    other.join();
}

TEST_F(FreValuesTest, Arrays) {
    RuntimeThreadScope runtime;
    FREObject empty = nullptr, sized = nullptr, listed = nullptr, element = nullptr;
    FREObject three = NewInt(3);
    FREObject items[] = {NewString("a"), NewString("b")};
    // "Array" with no arguments gives an empty array, a single number gives that many nulls, and
    // several arguments become the elements.
    ASSERT_EQ(FRENewObject(Text("Array"), 0, nullptr, &empty, nullptr), FRE_OK);
    ASSERT_EQ(FRENewObject(Text("Array"), 1, &three, &sized, nullptr), FRE_OK);
    ASSERT_EQ(FRENewObject(Text("Array"), 2, items, &listed, nullptr), FRE_OK);
    uint32_t length = 99;
    EXPECT_EQ(FREGetArrayLength(empty, &length), FRE_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(AsArray(sized), (std::vector<FREObject>{nullptr, nullptr, nullptr}));
    EXPECT_EQ(AsArray(listed), (std::vector<FREObject>{items[0], items[1]}));

    EXPECT_EQ(FREGetArrayElementAt(listed, 1, &element), FRE_OK);
    EXPECT_EQ(element, items[1]);
    // Reading past the end is refused, while writing past it (next) grows the array with nulls.
    EXPECT_EQ(FREGetArrayElementAt(listed, 2, &element), FRE_INVALID_ARGUMENT);
    EXPECT_EQ(FRESetArrayElementAt(empty, 2, items[0]), FRE_OK);  // writing past the end grows the array
    EXPECT_EQ(AsArray(empty), (std::vector<FREObject>{nullptr, nullptr, items[0]}));
    // Setting a smaller length drops the trailing elements.
    EXPECT_EQ(FRESetArrayLength(empty, 1), FRE_OK);
    EXPECT_EQ(AsArray(empty), (std::vector<FREObject>{nullptr}));
    int stranger = 0;
    // An unknown pointer is refused as an element, a string is refused as an array, and an unknown
    // class name gives FRE_NO_SUCH_NAME.
    EXPECT_EQ(FRESetArrayElementAt(empty, 0, &stranger), FRE_INVALID_OBJECT);
    EXPECT_EQ(FRESetArrayElementAt(items[0], 0, items[1]), FRE_TYPE_MISMATCH);
    EXPECT_EQ(FRENewObject(Text("flash.utils.Dictionary"), 0, nullptr, &element, nullptr), FRE_NO_SUCH_NAME);
}

TEST_F(FreValuesTest, BitmapAcquireInvalidateRelease) {
    RuntimeThreadScope runtime;
    // The arguments are width 3, height 2, transparent, and fill 0x80FF0000.
    FREObject args[] = {NewInt(3), NewInt(2), NewBool(true), NewUint(0x80FF0000u)};
    FREObject bitmap = nullptr;
    ASSERT_EQ(FRENewObject(Text("flash.display.BitmapData"), 4, args, &bitmap, nullptr), FRE_OK);

    // Invalidating and releasing are allowed only while the pixels are acquired.
    EXPECT_EQ(FREInvalidateBitmapDataRect(bitmap, 0, 0, 1, 1), FRE_ILLEGAL_STATE);
    EXPECT_EQ(FREReleaseBitmapData(bitmap), FRE_ILLEGAL_STATE);
    FREBitmapData2 d{};
    ASSERT_EQ(FREAcquireBitmapData2(bitmap, &d), FRE_OK);
    EXPECT_EQ(d.width, 3u);
    EXPECT_EQ(d.height, 2u);
    EXPECT_EQ(d.hasAlpha, 1u);
    EXPECT_EQ(d.isPremultiplied, 1u);
    EXPECT_EQ(d.lineStride32, 3u);
    EXPECT_EQ(d.isInvertedY, 0u);
    ASSERT_NE(d.bits32, nullptr);
    // The alpha 0x80 scales red 0xFF to 0x80, while green and blue stay 0.
    EXPECT_EQ(d.bits32[5], 0x80800000u);  // half-transparent red, premultiplied
    FREBitmapData2 again{};
    // A bitmap can be lent only once at a time.
    EXPECT_EQ(FREAcquireBitmapData2(bitmap, &again), FRE_ILLEGAL_STATE);
    EXPECT_FALSE(SetBitmapPixels(bitmap, std::vector<uint32_t>(6, 0)));  // lent to the extension
    d.bits32[4] = 0xFF00FF00u;
    // The rectangle is x, y, width, height: columns 1 to 2 of row 1 fit inside 3 x 2.
    EXPECT_EQ(FREInvalidateBitmapDataRect(bitmap, 1, 1, 2, 1), FRE_OK);
    // x 2 plus width 2 reaches 4, past the width of 3.
    EXPECT_EQ(FREInvalidateBitmapDataRect(bitmap, 2, 0, 2, 1), FRE_INVALID_ARGUMENT);
    // y 0xFFFFFFFF plus height 2 would wrap to 1 in 32 bits; the rectangle is refused rather than
    // accepted after wrapping.
    EXPECT_EQ(FREInvalidateBitmapDataRect(bitmap, 0, 0xFFFFFFFFu, 1, 2), FRE_INVALID_ARGUMENT);
    EXPECT_TRUE(BitmapOf(bitmap)->acquired);
    EXPECT_EQ(FREReleaseBitmapData(bitmap), FRE_OK);

    const std::optional<BitmapState> state = BitmapOf(bitmap);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->acquired);
    // Writes made through the lent pointer remain after release, and each invalidated rectangle is
    // recorded.
    EXPECT_EQ(state->pixels[4], 0xFF00FF00u);
    EXPECT_EQ(state->invalidated, (std::vector<Rect>{{1, 1, 2, 1}}));
    // Host-side pixel writes are accepted again once the bitmap is released.
    EXPECT_TRUE(SetBitmapPixels(bitmap, std::vector<uint32_t>(6, 7)));
    EXPECT_EQ(BitmapOf(bitmap)->pixels[0], 7u);

    FREObject opaque = NewBitmap(1, 1, false, 0x00123456u);
    ASSERT_EQ(FREAcquireBitmapData2(opaque, &d), FRE_OK);
    EXPECT_EQ(d.hasAlpha, 0u);
    EXPECT_EQ(d.bits32[0], 0xFF123456u);  // an opaque bitmap ignores the fill's alpha
    EXPECT_EQ(FREReleaseBitmapData(opaque), FRE_OK);

    // Sizes and colours convert as a script converts them: truncated, the colour wrapped to uint.
    FREObject converted[] = {NewDouble(2.9), NewInt(1), NewBool(true), NewInt(-1)};
    ASSERT_EQ(FRENewObject(Text("flash.display.BitmapData"), 4, converted, &bitmap, nullptr), FRE_OK);
    // The width 2.9 truncates to 2, and the fill -1 wraps to 0xFFFFFFFF, which the second pixel
    // shows.
    EXPECT_EQ(BitmapOf(bitmap)->width, 2u);
    EXPECT_EQ(BitmapOf(bitmap)->pixels[1], 0xFFFFFFFFu);
}

TEST_F(FreValuesTest, ChosenLayoutsLendPaddedOrBottomUpRowsAtAFixedAddress) {
    RuntimeThreadScope runtime;
    const std::vector<uint32_t> picture = {1, 2, 3, 4, 5, 6};  // 3 x 2, top row first
    struct Case {
        uint32_t padding;
        bool invertedY;
        uint32_t firstStoredRow[3];
    };
    // The stride is the width plus the padding. With inverted rows the first stored row is the
    // bottom one, 4 5 6.
    for (const Case& c : {Case{0, false, {1, 2, 3}}, Case{2, false, {1, 2, 3}}, Case{1, true, {4, 5, 6}}}) {
        // The layout applies to bitmaps created while it is set. It is reset right after creation,
        // so later bitmaps in this test are packed and top-down.
        SetBitmapLayout(c.padding, c.invertedY);
        FREObject bitmap = NewBitmap(3, 2, true, 0);
        SetBitmapLayout(0, false);
        ASSERT_TRUE(SetBitmapPixels(bitmap, picture));
        FREBitmapData2 d{};
        ASSERT_EQ(FREAcquireBitmapData2(bitmap, &d), FRE_OK);
        EXPECT_EQ(d.lineStride32, 3 + c.padding);
        EXPECT_EQ(d.isInvertedY, c.invertedY ? 1u : 0u);
        EXPECT_EQ(std::vector<uint32_t>(d.bits32, d.bits32 + 3),
                  std::vector<uint32_t>(c.firstStoredRow, c.firstStoredRow + 3));
        uint32_t* const lent = d.bits32;
        d.bits32[0] = 9;  // the first stored pixel
        ASSERT_EQ(FREReleaseBitmapData(bitmap), FRE_OK);
        std::vector<uint32_t> expected = picture;
        // With inverted rows the first stored pixel is the bottom row's first pixel, which is
        // index 3 in top-down order.
        expected[c.invertedY ? 3 : 0] = 9;
        EXPECT_EQ(BitmapOf(bitmap)->pixels, expected);  // packed and top-down whatever the layout
        ASSERT_EQ(FREAcquireBitmapData2(bitmap, &d), FRE_OK);
        // Acquiring again lends the same address.
        EXPECT_EQ(d.bits32, lent);
        ASSERT_EQ(FREReleaseBitmapData(bitmap), FRE_OK);
    }
    // Bitmaps made before keep their layout.
    EXPECT_EQ(BitmapOf(NewBitmap(2, 2, true, 0))->pixels.size(), 4u);
}

TEST_F(FreValuesTest, BitmapConstructorRefusals) {
    RuntimeThreadScope runtime;
    struct Case {
        const char* what;
        std::vector<FREObject> args;
        const char* error;
    } cases[] = {
        {"zero width", {NewInt(0), NewInt(1)}, "ArgumentError"},
        {"too wide", {NewInt(8192), NewInt(1)}, "ArgumentError"},
        {"too many pixels", {NewInt(8191), NewInt(8191)}, "ArgumentError"},
        {"one argument", {NewInt(1)}, "ArgumentError"},
        {"text width", {NewString("1"), NewInt(1)}, "TypeError"},
        {"number as transparent", {NewInt(1), NewInt(1), NewInt(1)}, "TypeError"},
        {"text fill", {NewInt(1), NewInt(1), NewBool(true), NewString("red")}, "TypeError"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        FREObject bitmap = nullptr, thrown = nullptr;
        // Each refusal reports FRE_SCRIPT_ERROR, leaves the result null, and hands back a thrown
        // object whose class names the error.
        EXPECT_EQ(FRENewObject(Text("flash.display.BitmapData"), static_cast<uint32_t>(c.args.size()),
                               c.args.data(), &bitmap, &thrown),
                  FRE_SCRIPT_ERROR);
        EXPECT_EQ(bitmap, nullptr);
        EXPECT_EQ(TypeOf(thrown), FRE_TYPE_OBJECT);
        EXPECT_EQ(ClassOf(thrown), c.error);
    }
    // The host-side helper answers null where the constructor would throw.
    EXPECT_EQ(NewBitmap(0, 5, true, 0), nullptr);
}

TEST_F(FreValuesTest, ReleasedValuesBecomeInvalid) {
    FREObject number = NewInt(5);
    // TypeOf is used here without a RuntimeThreadScope.
    EXPECT_EQ(TypeOf(number), FRE_TYPE_NUMBER);
    ReleaseValues();
    EXPECT_EQ(TypeOf(number), std::nullopt);
    RuntimeThreadScope runtime;
    int32_t i = 0;
    // The handle is refused as invalid, not as a wrong-thread call, because a scope is now held.
    EXPECT_EQ(FREGetObjectAsInt32(number, &i), FRE_INVALID_OBJECT);
}

// The image extensions find their libraries beside the runtime's install folder.
TEST(FreRuntimeLocation, TheLibraryLivesInAnInstallShapedFolder) {
    Dl_info info{};
    // dladdr finds the file that defines this function, that is, the runtime library that was
    // actually loaded, whose path must contain the versioned install folders.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&FREDispatchStatusEventAsync), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    EXPECT_NE(std::string(info.dli_fname).find("/Adobe AIR/Versions/"), std::string::npos) << info.dli_fname;
}

}  // namespace
