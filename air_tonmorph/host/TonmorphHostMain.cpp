// A host for the voice-effects extension on the runtime stand-in: it knows the extension's
// file, the library folder and the descriptor's entry names, and nothing else. It renders one
// file and prints every result and status event it receives.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fre/FreHost.h"

namespace {

using namespace fre::host;

// What the extension's descriptor names.
constexpr const char* kInitializer = "TonmorphInitializer";
constexpr const char* kFinalizer = "TonmorphFinalizer";
// The render list reports every 30 ms; this long without an event means it is stuck.
constexpr std::chrono::seconds kEventTimeout{60};

// The exit status 2 marks a bad command line; main returns it directly.
int Usage() {
    std::fprintf(stderr,
                 "usage: air-tonmorph-host EXTENSION LIBRARY_DIR INPUT OUTPUT [TEMP_DIR [EFFECT]]\n"
                 "Loads the extension, initializes it with LIBRARY_DIR, renders INPUT into OUTPUT\n"
                 "(format by extension) with voice effect number EFFECT (default 0: none) and prints\n"
                 "the events; exit status 0 when it was rendered. Sounds the effect needs are\n"
                 "extracted into TEMP_DIR and removed at the end.\n");
    return 2;
}

// Calls a function that answers with an int and prints the answer.
bool CallPrinting(Context& context, const char* name, const std::vector<FREObject>& args) {
    // A function that does not exist and an answer that is not an int both print "no answer"; only
    // a code of 0 counts as success.
    const std::optional<FREObject> answer = context.Call(name, args);
    const std::optional<int32_t> code = answer ? AsInt(*answer) : std::nullopt;
    if (!code) {
        std::printf("%s: no answer\n", name);
        return false;
    }
    std::printf("%s: %d\n", name, *code);
    return *code == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Four arguments are required (EXTENSION LIBRARY_DIR INPUT OUTPUT), and TEMP_DIR and EFFECT
    // are optional, so argc runs from 5 to 7.
    if (argc < 5 || argc > 7) return Usage();
    const std::string extensionPath = argv[1], libraryDir = argv[2], input = argv[3], output = argv[4];
    std::error_code ignored;
    // When temp_directory_path fails it yields an empty path, and the folder name alone then
    // stands as a path relative to the working directory.
    const std::string tempDir =
        argc >= 6 ? argv[5] : (std::filesystem::temp_directory_path(ignored) / "air-tonmorph-host").string();
    int32_t effect = 0;
    if (argc == 7) {
        char* end = nullptr;
        const long number = std::strtol(argv[6], &end, 10);
        // Refuses text with no digits, any trailing characters ("13x") and values outside int32_t,
        // so "13" gives 13 and "abc" prints the usage.
        if (end == argv[6] || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return Usage();
        effect = static_cast<int32_t>(number);
    }
    // Line buffering makes each printed line reach a pipe as soon as it is written, so a reader
    // sees the events in order while the render runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::string error;
    std::unique_ptr<Extension> extension = Extension::Load(extensionPath, kInitializer, kFinalizer, &error);
    if (!extension) {
        std::fprintf(stderr, "air-tonmorph-host: %s\n", error.c_str());
        return 1;
    }
    Context* context = extension->CreateContext();
    if (context == nullptr) return 1;

    // setTempPath is called only after "initialize" has answered 0.
    if (!CallPrinting(*context, "initialize", {NewString(libraryDir)}) ||
        !CallPrinting(*context, "setTempPath", {NewString(tempDir)})) {
        return 1;
    }
    // The eight-argument form of "render": single-element arrays hold the input, the output and
    // the effect number, and the five other parameter arrays are empty.
    const std::vector<FREObject> render = {NewArray({NewString(input)}),
                                           NewArray({NewString(output)}),
                                           NewArray({NewInt(effect)}),
                                           NewArray({}),
                                           NewArray({}),
                                           NewArray({}),
                                           NewArray({}),
                                           NewArray({})};
    if (!CallPrinting(*context, "render", render)) return 1;

    std::string end;
    // end stays empty until a renderListEnd event arrives, and that event's level text is what
    // decides the exit status.
    while (end.empty()) {
        const std::optional<StatusEvent> event = context->WaitEvent(kEventTimeout);
        if (!event) {
            std::fprintf(stderr, "air-tonmorph-host: no event for %lld s\n",
                         static_cast<long long>(kEventTimeout.count()));
            return 1;
        }
        std::printf("%s %s\n", event->code.c_str(), event->level.c_str());
        if (event->code == "renderListEnd") end = event->level;
    }
    // The result of disposeTemps is printed but does not change the exit status.
    CallPrinting(*context, "disposeTemps", {});
    extension.reset();
    // Succeeds only when the single item ended with status 1; a failed (-1) or cancelled (-2) item
    // gives 1.
    return end == "{\"status\": [1]}" ? 0 : 1;
}
