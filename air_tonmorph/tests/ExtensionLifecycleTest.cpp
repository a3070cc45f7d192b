// Loading, "initialize", refusal before it, context disposal, the library's exports.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "air_tonmorph/tests/ExtensionTestKit.h"
#include "tonmorph/tests/support/ExportedSymbols.h"

namespace airtest {
namespace {

std::vector<FREObject> RenderArgs(const std::string& input, const std::string& output) {
    return {Paths({input}), Paths({output}), Ints({0}), Doubles({}),
            Ints({}),       Ints({}),        Ints({}),  Doubles({})};
}

using LifecycleTest = ExtensionTest;

TEST_F(LifecycleTest, PublishesTheEightFunctions) {
    EXPECT_EQ(context->FunctionNames(),
              (std::vector<std::string>{"initialize", "setTempPath", "disposeTemps", "render", "cancelRender",
                                        "cancelRenderAll", "setMaxRenderersRunTogether", "clearRenderList"}));
}

TEST_F(LifecycleTest, EveryFunctionButInitializeWaitsForIt) {
    const std::string in = scratch.File("in.wav");
    std::vector<FREObject> sevenArgs = RenderArgs(in, in + ".mp3");
    sevenArgs.pop_back();
    struct Case {
        const char* name;
        std::vector<FREObject> args;
        int32_t code;
    } cases[] = {
        {"setTempPath", {NewString(scratch.File("temp"))}, -1031},
        {"setTempPath", {}, -1026},  // too few arguments comes first
        {"disposeTemps", {}, -1031},
        {"render", RenderArgs(in, in + ".mp3"), -1031},
        {"render", sevenArgs, -1026},
        {"cancelRender", {NewString(in)}, -1031},
        {"cancelRender", {}, -1026},
        {"cancelRenderAll", {}, -1031},
        {"setMaxRenderersRunTogether", {NewInt(2)}, -1031},
        {"setMaxRenderersRunTogether", {}, -1026},
        {"clearRenderList", {}, -1031},
    };
    auto checkAll = [&](const char* when) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(when) + ": " + c.name);
            EXPECT_EQ(Call(c.name, c.args), c.code);
        }
    };
    checkAll("new context");
    ASSERT_EQ(Call("initialize", {NewString(scratch.File("missing"))}), -1029);
    checkAll("after a refused initialize");
    EXPECT_TRUE(context->TakeEvents().empty());
}

TEST_F(LifecycleTest, InitializeChecksItsDirectory) {
    const std::string file = scratch.File("plain.txt");
    std::ofstream(file) << "not a folder";
    struct Case {
        const char* what;
        std::vector<FREObject> args;
        int32_t code;
    } before[] = {
        {"no argument", {}, -1026},
        {"a number", {NewInt(5)}, -1028},
        {"null", {nullptr}, -1028},
        {"a NUL inside", {NewString(std::string(TONMORPH_LIBRARY_DIR) + std::string("\0x", 2))}, -1028},
        {"a file", {NewString(file)}, -1029},
        {"a missing path", {NewString(scratch.File("missing"))}, -1029},
        {"empty", {NewString("")}, -1029},
        {"a path below a file", {NewString(file + "/below")}, -1029},
    };
    for (const Case& c : before) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Call("initialize", c.args), c.code);
    }
    EXPECT_EQ(Initialize(), 0);
    EXPECT_EQ(Call("disposeTemps"), 0);
    // Once bound, a second call only checks the folder and the libraries again.
    EXPECT_EQ(Initialize(), 0);
    EXPECT_EQ(Call("initialize", {NewString(file)}), -1029);
    EXPECT_EQ(Call("initialize", {NewString(scratch.Path().string())}), 0);  // the libraries are loaded
    EXPECT_EQ(Call("disposeTemps"), 0);
}

// Runs "initialize" with an empty folder, then with the build's one, reports both results on
// standard error and ends the process.
[[noreturn]] void InitializeWithAnEmptyFolderThenTheBuilds() {
    int32_t first = 1;
    int32_t second = 1;
    {
        platform::testing::ScratchDir empty("air-tonmorph-empty");
        std::unique_ptr<Extension> extension =
            Extension::Load(AIR_TONMORPH_LIBRARY, "TonmorphInitializer", "TonmorphFinalizer");
        if (extension) {
            Context* context = extension->CreateContext();
            auto call = [&](const std::string& dir) {
                const std::optional<FREObject> answer = context->Call("initialize", {NewString(dir)});
                return answer ? AsInt(*answer).value_or(1) : 1;
            };
            first = call(empty.Path().string());
            second = call(TONMORPH_LIBRARY_DIR);  // the libraries loaded so far stayed loaded
        }
        extension.reset();
        ReleaseValues();
    }
    std::fprintf(stderr, "initialize: %d then %d\n", first, second);
    // Straight out: the report is written, and the exit handlers are not what this child checks (the
    // leak checker's exit walk trips over the thread-local blocks of the extension unloaded above).
    std::_Exit(0);
}

// While anything in the process keeps the render library loaded, it is found by name from
// any folder: this check runs in a process of its own.
TEST(LifecycleFreshProcessTest, AFolderWithoutTheLibrariesFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(InitializeWithAnEmptyFolderThenTheBuilds(), ::testing::ExitedWithCode(0),
                "initialize: -1030 then 0");
}

TEST_F(LifecycleTest, DisposingTheContextStopsTheLibraryAndUnbinds) {
    const std::string longTone = Tone("long.wav", 60);
    ASSERT_EQ(Initialize(), 0);
    ASSERT_EQ(Call("render", RenderArgs(longTone, scratch.File("long.mp3"))), 0);
    ASSERT_TRUE(context->WaitEvent(10s));                               // rendering has begun
    EXPECT_EQ(Call("setMaxRenderersRunTogether", {NewInt(3)}), -1026);  // the library's own refusal
    extension->DisposeContext(context);

    context = extension->CreateContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Call("disposeTemps"), -1031);
    ASSERT_EQ(Initialize(), 0);
    const std::string shortTone = Tone("short.wav", 1);
    ASSERT_EQ(Call("render", RenderArgs(shortTone, scratch.File("short.wav.wav"))), 0);
    // A new render list: only the new request, and one end event (the handlers are subscribed once).
    EXPECT_EQ(EndStatus(), "{\"status\": [1]}");
    while (std::optional<StatusEvent> event = context->WaitEvent(300ms)) {
        EXPECT_NE(event->code, "renderListEnd") << event->level;
    }
}

TEST(LifecycleLibraryTest, ExportsOnlyItsThreeEntries) {
    EXPECT_EQ(kelvane::testkit::ExportedSymbols(AIR_TONMORPH_LIBRARY),
              (std::set<std::string>{"TonmorphInitializer", "TonmorphFinalizer", "isRelease32"}));

    void* library = dlopen(AIR_TONMORPH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto release = reinterpret_cast<int32_t (*)()>(dlsym(library, "isRelease32"));
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release(), 1);
    dlclose(library);
}

}  // namespace
}  // namespace airtest
