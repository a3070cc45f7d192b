// The 21 functions against the recording library: which commands and slots each call sends,
// and what each answers.
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

#include "air_gnosta/tests/GnostaTestKit.h"

namespace gnostatest {
namespace {

const std::string kZeros = "0,0,0,0,0,0,0,0";  // eight empty slots

// Builds the exact line the recording library writes for one command. Both lists are padded with
// ",0" until they hold nine commas, that is ten slots, so Line(18, "0", "800,600") gives "18
// p:0,0,0,0,0,0,0,0,0,0 v:800,600,0,0,0,0,0,0,0,0\n". Commas inside quoted texts are counted too,
// so texts given here must hold none.
std::string Line(int command, const std::string& p3, const std::string& v3 = "0,0") {
    // The first slots given, the rest zero.
    std::string pointers = p3, values = v3;
    while (std::count(pointers.begin(), pointers.end(), ',') < 9) pointers += ",0";
    while (std::count(values.begin(), values.end(), ',') < 9) values += ",0";
    // No " results-not-zero" suffix is ever added, so every expected line also demands that the
    // call's ten result slots arrived null.
    return std::to_string(command) + " p:" + pointers + " v:" + values + "\n";
}

TEST_F(ExtensionTest, PublishesTwentyOneFunctionsInOrder) {
    // The names and their order must match exactly, so a renamed, missing or reordered function
    // fails here.
    EXPECT_EQ(context->FunctionNames(), (std::vector<std::string>{"setDLLPath",
                                                                  "RecogObjectAlloc",
                                                                  "RecogObjectFree",
                                                                  "RecogObjectPushFrame",
                                                                  "RecogObjectSynFast",
                                                                  "RecogObjectSynSlow",
                                                                  "RecogObjectSet",
                                                                  "CameraObjectAlloc",
                                                                  "CameraObjectFree",
                                                                  "CameraObjectOpen",
                                                                  "CameraObjectCount",
                                                                  "CameraObjectStatus",
                                                                  "CameraObjectGetBitmapData",
                                                                  "CameraObjectGetDevices",
                                                                  "CameraObjectSet",
                                                                  "SnapScreen",
                                                                  "AirRefreshWindow",
                                                                  "GestureAlloc",
                                                                  "GesturePushFrame",
                                                                  "GestureFree",
                                                                  "GestureSetInfo"}));
    // RTLD_NOLOAD only finds a library that is already loaded, so a null here means the fixture's
    // load did not happen. The matching dlclose drops just the count this call added.
    void* library = dlopen(AIR_GNOSTA_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto build = reinterpret_cast<int32_t (*)()>(dlsym(library, "Air_gnosta_for_64bit_release"));
    ASSERT_NE(build, nullptr);
    // The exported probe must answer 64.
    EXPECT_EQ(build(), 64);
    dlclose(library);
}

TEST_F(ExtensionTest, EachCallSendsItsCommandsAndSlots) {
    BindRecorder();
    const FREObject bitmap = NewBitmap(2, 3, true, 0xFF000000);
    // Allocating a recognition object sends command 1 with the bitmap's pixel address in the first
    // slot and the values 24, 2, 3. The last two are the bitmap's 2 by 3 size.
    const FREObject recog = Call("RecogObjectAlloc", {bitmap});
    ASSERT_NE(AsDouble(recog), std::nullopt);
    EXPECT_EQ(Recorded(), Line(1, "P", "24,2,3"));
    const FREObject camera = Call("CameraObjectAlloc");
    const FREObject gesture = Call("GestureAlloc");
    // CameraObjectAlloc sends command 8 with nothing set. GestureAlloc without arguments sends
    // command 18 with 800,600.
    EXPECT_EQ(Recorded(), Line(8, "0") + Line(18, "0", "800,600"));
    // Each push or synthesis on a recognition object first sends two command 5 calls that set
    // "width" and "height" from the bitmap, here "2" and "3".
    const std::string size = Line(5, "P,\"width\",\"2\"") + Line(5, "P,\"height\",\"3\"");

    struct Case {
        const char* function;
        std::vector<FREObject> args;
        std::string sent;
    };
    // The cases run in order on the same three objects and share their state, so the frees and the
    // calls after them must stay last. Traced values: SynFast without a third argument sends 100,
    // SynSlow with 49.5 sends 50 and SynFast with -0.7 sends 0. GestureAlloc with 320.5 and a text
    // falls back to 800,600 for both values. A handle of another kind, such as a gesture passed to
    // CameraObjectOpen, sends nothing.
    const Case cases[] = {
        {"GestureAlloc", {NewDouble(320), NewDouble(240)}, Line(18, "0", "320,240")},
        {"GestureAlloc", {NewDouble(320.5), NewString("x")}, Line(18, "0", "800,600")},
        {"RecogObjectPushFrame", {recog, bitmap}, size + Line(3, "P,P", "24")},
        {"RecogObjectSynFast", {recog, bitmap}, size + Line(4, "P,P", "24,100")},
        {"RecogObjectSynSlow", {recog, bitmap, NewDouble(49.5)}, size + Line(4, "P,P", "24,50")},
        {"RecogObjectSynFast", {recog, bitmap, NewDouble(-0.7)}, size + Line(4, "P,P", "24,0")},
        {"RecogObjectSet", {recog, NewString("a"), NewString("b")}, Line(5, "P,\"a\",\"b\"")},
        {"RecogObjectSet", {recog}, Line(5, "P")},
        {"CameraObjectOpen", {camera, NewDouble(1)}, Line(9, "P", "1")},
        {"CameraObjectOpen", {camera}, Line(9, "P", "0")},
        {"CameraObjectCount", {camera}, Line(11, "P")},
        {"CameraObjectStatus", {camera}, Line(12, "P")},
        {"CameraObjectSet", {camera, NewString("fps"), NewString("30")}, Line(16, "P,\"fps\",\"30\"")},
        {"CameraObjectGetDevices", {}, Line(15, "0")},
        {"SnapScreen", {}, Line(17, "0")},
        {"GesturePushFrame", {gesture, bitmap}, Line(19, "P,P", "24")},
        {"GestureSetInfo", {gesture, NewString("width")}, Line(21, "P,\"width\"")},
        // The camera and gesture Free functions send handle 0 for nothing and for unknown handles.
        {"CameraObjectFree", {}, Line(10, "0")},
        {"CameraObjectFree", {NewDouble(12345)}, Line(10, "0")},
        {"GestureFree", {}, Line(20, "0")},
        // Unknown handles reach nothing else.
        {"RecogObjectPushFrame", {NewDouble(12345), bitmap}, ""},
        {"RecogObjectSet", {NewDouble(12345), NewString("a")}, ""},
        {"CameraObjectOpen", {gesture}, ""},
        {"GesturePushFrame", {camera, bitmap}, ""},
        {"CameraObjectGetBitmapData", {camera}, ""},  // frame state 0
        {"RecogObjectFree", {recog}, Line(2, "P")},
        {"RecogObjectFree", {recog}, ""},  // freed already
        {"CameraObjectFree", {camera}, Line(10, "P")},
        {"CameraObjectStatus", {camera}, ""},
    };
    // Recorded() also clears the record, so each case compares only the commands its own call
    // sent. An empty expectation proves the call never reached the library.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        Call(c.function, c.args);
        EXPECT_EQ(Recorded(), c.sent);
    }
}

TEST_F(ExtensionTest, AnswersFollowTheResults) {
    BindRecorder();
    const FREObject bitmap = NewBitmap(2, 3, true, 0xFF000000);
    const FREObject recog = Call("RecogObjectAlloc", {bitmap});
    const FREObject camera = Call("CameraObjectAlloc");
    const FREObject gesture = Call("GestureAlloc");
    auto returns = Script<void (*)(int32_t, int32_t)>("ScriptReturn");

    // Each scripted value holds for its command from now on. Command 5 returns 7, yet
    // RecogObjectSet answers 1. Commands 3, 16 and 19 pass their 3, 5 and 2 straight through, and
    // command 9 passes -1 as an int.
    returns(5, 7);
    returns(3, 3);
    returns(16, 5);
    returns(19, 2);
    returns(9, -1);
    EXPECT_EQ(AsDouble(Call("RecogObjectSet", {recog, NewString("a")})), 1.0);
    EXPECT_EQ(AsDouble(Call("RecogObjectPushFrame", {recog, bitmap})), 3.0);
    EXPECT_EQ(AsDouble(Call("CameraObjectSet", {camera})), 5.0);
    EXPECT_EQ(AsDouble(Call("GesturePushFrame", {gesture, bitmap})), 2.0);
    EXPECT_EQ(AsInt(Call("CameraObjectOpen", {camera, NewDouble(3)})), -1);
    // A 0 result: null for RecogObjectSet, Number 0 for the other two Set functions.
    returns(5, 0);
    returns(16, 0);
    returns(21, 0);
    EXPECT_EQ(TypeOf(Call("RecogObjectSet", {recog, NewString("a")})), FRE_TYPE_NULL);
    EXPECT_EQ(AsDouble(Call("CameraObjectSet", {camera})), 0.0);
    EXPECT_EQ(AsDouble(Call("GestureSetInfo", {gesture})), 0.0);
    // Missing arguments.
    EXPECT_EQ(TypeOf(Call("RecogObjectSet")), FRE_TYPE_NULL);
    // Without a camera, CameraObjectSet still answers Number 0, while RecogObjectSet answers null.
    EXPECT_EQ(AsDouble(Call("CameraObjectSet")), 0.0);
    // A gesture push without a bitmap answers 0, but handle 0 with a bitmap answers null.
    EXPECT_EQ(AsDouble(Call("GesturePushFrame", {gesture})), 0.0);
    EXPECT_EQ(TypeOf(Call("GesturePushFrame", {NewDouble(0), bitmap})), FRE_TYPE_NULL);
    // A missing bitmap, or a Number in its place, gives null.
    EXPECT_EQ(TypeOf(Call("RecogObjectPushFrame", {recog})), FRE_TYPE_NULL);
    EXPECT_EQ(TypeOf(Call("RecogObjectPushFrame", {recog, NewDouble(1)})), FRE_TYPE_NULL);
    EXPECT_EQ(TypeOf(Call("RecogObjectAlloc")), FRE_TYPE_NULL);
    // A text where the handle belongs gives null.
    EXPECT_EQ(TypeOf(Call("RecogObjectFree", {NewString("1")})), FRE_TYPE_NULL);
    // The camera and gesture Free functions answer 1 even with no handle.
    EXPECT_EQ(AsInt(Call("CameraObjectFree")), 1);
    EXPECT_EQ(AsInt(Call("GestureFree")), 1);
    // AirRefreshWindow answers 0 without a bitmap. With one it answers 1 and invalidates the whole
    // 2 by 3 rectangle.
    EXPECT_EQ(AsInt(Call("AirRefreshWindow")), 0);
    EXPECT_EQ(AsInt(Call("AirRefreshWindow", {bitmap})), 1);
    EXPECT_EQ(BitmapOf(bitmap)->invalidated, (std::vector<Rect>{{0, 0, 2, 3}}));
    // The first free of a live handle answers 1. The second finds the handle gone and answers
    // null.
    EXPECT_EQ(AsDouble(Call("RecogObjectFree", {recog})), 1.0);
    EXPECT_EQ(TypeOf(Call("RecogObjectFree", {recog})), FRE_TYPE_NULL);
    // The marker appears on any recorded command whose result slots were not all null on arrival.
    // Nothing above drained the record, so this searches every call since BindRecorder.
    EXPECT_EQ(Recorded().find("results-not-zero"), std::string::npos);
}

// A folder with no library leaves nothing bound. Each function then answers as it would for a zero
// result: null for allocations, snapshots and lists, 0 for status and GestureSetInfo, and 1 for
// the Free functions, whatever handle they get, NaN included.
TEST_F(ExtensionTest, WithoutALibraryEveryFunctionAnswersAsForZero) {
    Call("setDLLPath", {NewString((folder.Path() / "nothing").string() + "/")});
    const FREObject bitmap = NewBitmap(2, 2, true, 0);
    EXPECT_EQ(TypeOf(Call("RecogObjectAlloc", {bitmap})), FRE_TYPE_NULL);
    EXPECT_EQ(TypeOf(Call("CameraObjectAlloc")), FRE_TYPE_NULL);
    EXPECT_EQ(TypeOf(Call("GestureAlloc")), FRE_TYPE_NULL);
    EXPECT_EQ(TypeOf(Call("SnapScreen")), FRE_TYPE_NULL);
    EXPECT_EQ(TypeOf(Call("CameraObjectGetDevices")), FRE_TYPE_NULL);
    EXPECT_EQ(AsInt(Call("CameraObjectStatus", {NewDouble(5)})), 0);
    EXPECT_EQ(AsDouble(Call("GestureSetInfo", {NewDouble(5)})), 0.0);
    EXPECT_EQ(AsInt(Call("CameraObjectFree", {NewDouble(5)})), 1);
    EXPECT_EQ(AsInt(Call("GestureFree", {NewDouble(std::nan(""))})), 1);
}

// The point text, parsed as JSON: the points it names.
std::vector<std::pair<int, int>> PointsOf(FREObject answer) {
    // EXPECT_TRUE only records a failure, so a non-text answer goes on as "" and also fails the
    // parse check.
    const std::optional<std::string> text = AsString(answer);
    EXPECT_TRUE(text);
    rapidjson::Document document;
    document.Parse(text.value_or("").c_str());
    EXPECT_FALSE(document.HasParseError()) << *text;
    std::vector<std::pair<int, int>> points;
    // A parse error or a non-array gives an empty list, which the caller's size check then
    // reports.
    if (document.HasParseError() || !document.IsArray()) return points;
    for (const auto& point : document.GetArray())
        points.emplace_back(point["x"].GetInt(), point["y"].GetInt());
    return points;
}

TEST_F(ExtensionTest, PointTextsAreValidJsonOfAtMostFiftyPoints) {
    BindRecorder();
    const FREObject bitmap = NewBitmap(2, 3, true, 0xFF000000);
    const FREObject recog = Call("RecogObjectAlloc", {bitmap});
    auto points = Script<void (*)(int32_t, bool)>("ScriptPoints");
    struct Case {
        int32_t integers;
        size_t expected;
    };
    // Each point takes two integers, and the text holds at most fifty points. 14 integers give 7
    // points, 5 give 2 because the odd last one is dropped, 120 give 50, and 0 or -3 give none.
    for (const Case c : {Case{14, 7}, Case{120, 50}, Case{0, 0}, Case{5, 2}, Case{-3, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.integers);
        points(c.integers, false);
        const std::vector<std::pair<int, int>> got = PointsOf(Call("RecogObjectSynFast", {recog, bitmap}));
        ASSERT_EQ(got.size(), c.expected);
        // The recorder's list: x = 10 i, y = -(i + 1) for integer i.
        for (size_t k = 0; k < got.size(); ++k) {
            // The recorder's list runs 0, -1, 20, -3, 40 and so on. Point k is built from integers
            // 2k and 2k+1, so x is 20k and y is -(2k+1).
            EXPECT_EQ(got[k].first, int(20 * k));
            EXPECT_EQ(got[k].second, -int(2 * k + 1));
        }
    }
    // A null list with a count of 4 gives null, not an empty text.
    points(4, true);
    EXPECT_EQ(TypeOf(Call("RecogObjectSynSlow", {recog, bitmap})), FRE_TYPE_NULL);
}

TEST_F(ExtensionTest, DeviceNamesBecomeAnArrayOfAtMostTen) {
    BindRecorder();
    auto devices = Script<void (*)(int32_t)>("ScriptDevices");
    // The recorder fills only ten name slots but answers 12, and the array holds those ten names
    // in order.
    devices(12);
    const std::optional<std::vector<FREObject>> names = AsArray(Call("CameraObjectGetDevices"));
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(AsString((*names)[i]), "Device " + std::to_string(i));
    // Zero devices gives null rather than an empty array.
    devices(0);
    EXPECT_EQ(TypeOf(Call("CameraObjectGetDevices")), FRE_TYPE_NULL);
}

// Frames and snapshots reach bitmaps of any layout with the same pixels.
class BitmapLayouts : public ExtensionTest,
                      public ::testing::WithParamInterface<std::pair<uint32_t, bool>> {};

TEST_P(BitmapLayouts, CameraFramesAndSnapshotsFillNewBitmaps) {
    // Every parameter pair must yield the same pixels, so the extension's copy has to follow
    // whatever layout it is given.
    SetBitmapLayout(GetParam().first, GetParam().second);
    BindRecorder();
    const std::vector<uint32_t> expected = {0xFF000000, 0xFF000001, 0xFF000002,
                                            0xFF000003, 0xFF000004, 0xFF000005};
    const FREObject camera = Call("CameraObjectAlloc");
    // The Number a camera allocation answers is the address of the block whose head the extension
    // writes into.
    GnostaObjectHead* head = HeadOf(camera);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->context, context->Handle());
    // Drops the allocation's record, so only the frame command is compared below.
    Recorded();
    // The frame size is set directly in the head: 3 by 2 gives six pixels and a bitmap 3 wide.
    head->width = 3;
    head->height = 2;
    EXPECT_EQ(TypeOf(Call("CameraObjectGetBitmapData", {camera})), FRE_TYPE_NULL);  // frame state 0
    head->frameState = 1;
    const FREObject frame = Call("CameraObjectGetBitmapData", {camera});
    ASSERT_EQ(TypeOf(frame), FRE_TYPE_BITMAPDATA);
    EXPECT_EQ(BitmapOf(frame)->width, 3u);
    EXPECT_EQ(BitmapOf(frame)->pixels, expected);
    // The frame command 14 carries two addresses and the value 24. The recorder fills v[0] / 4 = 6
    // pixels, each 0xFF000000 plus its index, which is why the expected pixels run from ...00 to
    // ...05.
    EXPECT_EQ(Recorded(), Line(14, "P,P", "24"));
    // Once command 14 answers 0, no bitmap comes back even though a frame is ready.
    Script<void (*)(int32_t, int32_t)>("ScriptReturn")(14, 0);
    EXPECT_EQ(TypeOf(Call("CameraObjectGetBitmapData", {camera})), FRE_TYPE_NULL);

    auto snapshot = Script<void (*)(int32_t, int32_t, bool)>("ScriptSnapshot");
    // A scripted 3 by 2 snapshot carries the same six pixels and gives a transparent bitmap.
    snapshot(3, 2, false);
    const FREObject picture = Call("SnapScreen");
    ASSERT_EQ(TypeOf(picture), FRE_TYPE_BITMAPDATA);
    EXPECT_EQ(BitmapOf(picture)->pixels, expected);
    EXPECT_TRUE(BitmapOf(picture)->transparent);
    // An empty 0 by 0 snapshot still gives a bitmap, holding one white pixel.
    snapshot(0, 0, false);
    EXPECT_EQ(BitmapOf(Call("SnapScreen"))->pixels, std::vector<uint32_t>{0xFFFFFFFF});
    // No snapshot record at all gives null.
    snapshot(0, 0, true);
    EXPECT_EQ(TypeOf(Call("SnapScreen")), FRE_TYPE_NULL);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BitmapLayouts,
                         ::testing::Values(std::pair<uint32_t, bool>{0, false},
                                           std::pair<uint32_t, bool>{3, true},
                                           std::pair<uint32_t, bool>{0, true}));

TEST_F(ExtensionTest, APackedFrameReachesTheLibraryInPlace) {
    BindRecorder();
    // A packed 4 by 4 bitmap must reach the library at its own pixel address. The test notes that
    // address while holding the bitmap, then looks for it in the recorded frame command.
    const FREObject bitmap = NewBitmap(4, 4, true, 0xFF000000);
    const FREObject gesture = Call("GestureAlloc");
    uintptr_t address = 0;
    {
        RuntimeThreadScope scope;
        FREBitmapData2 descriptor{};
        ASSERT_EQ(FREAcquireBitmapData2(bitmap, &descriptor), FRE_OK);
        address = reinterpret_cast<uintptr_t>(descriptor.bits32);
        // The bitmap is released before the call, so the extension can acquire it itself.
        FREReleaseBitmapData(bitmap);
    }
    Recorded();
    Call("GesturePushFrame", {gesture, bitmap});
    // The raw text is read here because Recorded() would replace every address with "P".
    const std::string text = Script<const char* (*)()>("RecordedCalls")();
    char hex[32];
    // The address is printed with %p, as the recorder prints its slots. Framed by commas, it can
    // only match a whole slot after the first.
    std::snprintf(hex, sizeof hex, "%p", reinterpret_cast<void*>(address));
    EXPECT_NE(text.find(std::string(",") + hex + ","), std::string::npos) << text;
}

}  // namespace
}  // namespace gnostatest
