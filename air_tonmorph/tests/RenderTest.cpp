// "render" and the functions around it, through the host stand-in, on real files.
#include <filesystem>
#include <fstream>

#include "air_tonmorph/tests/ExtensionTestKit.h"

namespace airtest {
namespace {

// Every test starts from an initialized context whose temporary folder lies in its own scratch
// directory.
class RenderTest : public ExtensionTest {
  protected:
    void SetUp() override {
        ExtensionTest::SetUp();
        // An ASSERT in SetUp ends the test before its body when "initialize" or setTempPath does
        // not answer 0.
        ASSERT_EQ(Initialize(), 0);
        ASSERT_EQ(Call("setTempPath", {NewString(scratch.File("temp"))}), 0);
    }
};

TEST_F(RenderTest, EightArgumentsRenderOneItemAtUnitVolume) {
    const std::string in = Tone("in.wav", 2);
    const std::string out = scratch.File("out.wav");
    // Arguments 3 to 7 that do not convert are passed as absent: an empty parameter array
    // (its counts are then not read, so they are not checked either), a number, strings.
    const std::vector<FREObject> args = {Paths({in}), Paths({out}), Ints({0}), Doubles({}),
                                         Ints({5}),   NewInt(3),    Ints({2}), Paths({"loud"})};
    ASSERT_EQ(Call("render", args), 0);
    EXPECT_EQ(EndStatus(), "{\"status\": [1]}");
    EXPECT_NEAR(Seconds(out), 2.0, 0.1);
    // Compares the output's peak with the input's; a ratio of 1 within 2 % shows the item was
    // rendered without a change in volume.
    EXPECT_NEAR(Peak(out) / Peak(in), 1.0, 0.02);
}

TEST_F(RenderTest, TenArgumentsRenderCountItemsWithTheirSlices) {
    const std::vector<std::string> in = {Tone("a.wav", 2), Tone("b.wav", 2), Tone("c.wav", 2),
                                         Tone("d.wav", 2)};
    const std::vector<std::string> out = {scratch.File("a.out.wav"), scratch.File("b.out.wav"),
                                          scratch.File("c.out.wav"), scratch.File("d.out.wav")};
    // Range slices are taken in order by the counts {2,2,2}: item 0 gets 0..1000, item 1 gets
    // 0..500 and item 2 gets 500..1500, which gives the lengths 1.0, 0.5 and 1.0 s checked below.
    // The 30 gains are ten per item for three items, and the volumes 1.0, 0.5 and 0.25 are the
    // first three of four.
    const std::vector<FREObject> args = {Paths(in),
                                         Paths(out),
                                         Ints({0, 0, 0, 0}),
                                         Doubles({}),
                                         Ints({}),
                                         Ints({0, 1000, 0, 500, 500, 1500}),
                                         Ints({2, 2, 2}),
                                         Doubles(std::vector<double>(30, 0.0)),
                                         Doubles({1.0, 0.5, 0.25, 1.0}),
                                         NewInt(3)};
    ASSERT_EQ(Call("render", args), 0);
    EXPECT_EQ(EndStatus(), "{\"status\": [1,1,1]}");  // the fourth item is beyond the count
    // All four inputs are the same tone, so the first one's peak is the reference for every
    // output.
    const double level = Peak(in[0]);
    const double seconds[] = {1.0, 0.5, 1.0};
    const double volumes[] = {1.0, 0.5, 0.25};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(out[i]);
        EXPECT_NEAR(Seconds(out[i]), seconds[i], 0.15);
        EXPECT_NEAR(Peak(out[i]) / level, volumes[i], 0.02);
    }
    // Only the first count (3) of the four paths is rendered, so no fourth output is written.
    EXPECT_FALSE(std::filesystem::exists(out[3]));
}

TEST_F(RenderTest, RefusedArgumentsAddNothing) {
    const std::string a = scratch.File("a.wav"), b = scratch.File("b.wav");
    const std::vector<FREObject> valid = {Paths({a, b}),
                                          Paths({a + ".mp3", b + ".mp3"}),
                                          Ints({0, 0}),
                                          Doubles({}),
                                          Ints({}),
                                          Ints({}),
                                          Ints({}),
                                          Doubles({}),
                                          Doubles({1.0, 1.0}),
                                          NewInt(2)};
    // Each case replaces a single position of the valid ten-argument call, so the refusal can come
    // only from that argument.
    struct Case {
        const char* what;
        size_t position;
        FREObject value;
    } cases[] = {
        {"inputs not an array", 0, NewString(a)},
        {"inputs empty", 0, Paths({})},
        {"an input not a string", 0, NewArray({NewString(a), NewInt(1)})},
        {"an input with a NUL", 0, Paths({a, std::string("b\0c", 3)})},
        {"outputs null", 1, nullptr},
        {"an effect number not an int", 2, Doubles({0, 1.5})},
        {"count 0", 9, NewInt(0)},
        {"count negative", 9, NewInt(-1)},
        {"count a string", 9, NewString("2")},
        {"count beyond the paths", 9, NewInt(3)},
        {"fewer volumes than the count", 8, Doubles({1.0})},
        {"ten gains for two items", 7, Doubles(std::vector<double>(10, 0.0))},
    };
    // A refusal must come before anything reaches the library: every case answers -1028, the
    // extension's own code for a bad argument.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FREObject> args = valid;
        args[c.position] = c.value;
        EXPECT_EQ(Call("render", args), -1028);
    }
    // Slices that reach past their arrays.
    struct Slices {
        const char* what;
        size_t values, counts;
        FREObject valueArray, countArray;
    } slices[] = {
        {"parameter slices", 3, 4, Doubles({0.5, 0.5}), Ints({1, 2})},
        {"fewer parameter counts than items", 3, 4, Doubles({0.5, 0.5}), Ints({1})},
        {"range slices", 5, 6, Ints({0, 500}), Ints({2, 2})},
        {"fewer range counts than items", 5, 6, Ints({0, 500, 0, 500}), Ints({4})},
    };
    for (const Slices& c : slices) {
        SCOPED_TRACE(c.what);
        std::vector<FREObject> args = valid;
        args[c.values] = c.valueArray;
        args[c.counts] = c.countArray;
        EXPECT_EQ(Call("render", args), -1028);
    }
    // None of the refused calls started a render list, so no event is waiting.
    EXPECT_TRUE(context->TakeEvents().empty());  // nothing reached the render list

    // Negative slice sizes count as none, as the library takes them.
    const std::string in = Tone("in.wav", 1);
    // The parameter count -4 takes no values from {0.5}, while the range count 2 takes both values
    // of {0, 500}.
    const std::vector<FREObject> one = {Paths({in}), Paths({scratch.File("in.out.wav")}),
                                        Ints({0}),   Doubles({0.5}),
                                        Ints({-4}),  Ints({0, 500}),
                                        Ints({2})};
    std::vector<FREObject> args = one;
    // Adds empty gains, empty volumes and a count of 1; an empty volume array is accepted here,
    // unlike the array shorter than the count that was refused above.
    args.insert(args.end(), {Doubles({}), Doubles({}), NewInt(1)});
    ASSERT_EQ(Call("render", args), 0);
    EXPECT_EQ(EndStatus(), "{\"status\": [1]}");
}

// The three items render side by side, and the missing middle input fails on its own without
// stopping the other two.
TEST_F(RenderTest, AMissingInputFailsAloneAndShowsInEveryEvent) {
    const std::string a = Tone("a.wav", 2), c = Tone("c.wav", 2);
    const std::string missing = scratch.File("missing.wav");
    const std::vector<FREObject> args = {Paths({a, missing, c}),
                                         Paths({a + ".out.wav", missing + ".out.wav", c + ".out.wav"}),
                                         Ints({0, 0, 0}),
                                         Doubles({}),
                                         Ints({}),
                                         Ints({}),
                                         Ints({}),
                                         Doubles({}),
                                         Doubles({}),
                                         NewInt(3)};
    ASSERT_EQ(Call("render", args), 0);
    const std::vector<StatusEvent> events = EventsUntilEnd();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, "renderListEnd");
    // The end status is given per item in order: 1 for rendered, -1 for failed.
    EXPECT_EQ(events.back().level, "{\"status\": [1,-1,1]}");
    int progress = 0;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        SCOPED_TRACE(events[i].level);
        EXPECT_EQ(events[i].code, "renderListProgress");
        const std::optional<std::vector<float>> values = StatusValues(events[i].level);
        ASSERT_TRUE(values);
        ASSERT_EQ(values->size(), 3u);
        EXPECT_EQ((*values)[1], -1.0f);
        // Each progress value is either the failure mark -1 or a fraction between 0 and 1.
        for (float v : *values) EXPECT_TRUE(v == -1.0f || (v >= 0.0f && v <= 1.0f));
        ++progress;
    }
    EXPECT_GT(progress, 0);
}

// Once arguments convert, these functions return the library's own result unchanged.
TEST_F(RenderTest, TheOtherFunctionsPassTheLibrarysResults) {
    const std::string blocked = scratch.File("plain");
    std::ofstream(blocked) << "x";
    struct Case {
        const char* name;
        std::vector<FREObject> args;
        int32_t code;
    } cases[] = {
        {"setTempPath", {NewString(scratch.File("x/y"))}, 0},
        {"setTempPath", {NewString(blocked + "/below")}, -510},
        {"setTempPath", {NewInt(1)}, -1028},
        {"disposeTemps", {}, 0},
        {"setMaxRenderersRunTogether", {NewInt(3)}, 0},
        {"setMaxRenderersRunTogether", {NewString("3")}, 0},  // taken as 0
        {"cancelRender", {NewString(scratch.File("none.wav"))}, 0},
        {"cancelRender", {NewInt(1)}, -1028},
        {"cancelRenderAll", {}, 0},
        {"clearRenderList", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(c.name, c.args), c.code);
    }
    // Leaves a limit of 2 renderers in place for the render below.
    ASSERT_EQ(Call("setMaxRenderersRunTogether", {NewInt(2)}), 0);

    // Cancelling a running job ends the list with the job cancelled.
    const std::string in = Tone("long.wav", 60);
    // A 60 s tone rendered to MP3 takes long enough that it is still running when cancelRender is
    // called.
    ASSERT_EQ(Call("render", {Paths({in}), Paths({in + ".mp3"}), Ints({0}), Doubles({}), Ints({}), Ints({}),
                              Ints({}), Doubles({})}),
              0);
    // The first event shows that the render list has started the job.
    ASSERT_TRUE(context->WaitEvent(10s));
    EXPECT_EQ(Call("cancelRender", {NewString(in)}), 0);
    // A cancelled item ends with status -2.
    EXPECT_EQ(EndStatus(), "{\"status\": [-2]}");
}

}  // namespace
}  // namespace airtest
