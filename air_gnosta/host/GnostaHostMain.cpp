// A host for the recognition extension on the runtime stand-in: it loads the extension, lets it
// find its library, runs the calls given in order and prints their answers and the status events
// the library's cameras and gestures send meanwhile.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fre/FreHost.h"
#include "platform/fre/hosttools/HostArguments.h"
#include "platform/fre/hosttools/HostStart.h"
#include "platform/image/Png.h"

namespace {

using namespace fre::host;
using namespace fre::hosttools;
using namespace std::chrono_literals;

constexpr const char* kUsage =
    "usage: air-gnosta-host EXTENSION [options] CALL [+ CALL]...\n"
    "       air-gnosta-host EXTENSION --list\n"
    "\n"
    "Loads the recognition extension, calls \"setDLLPath\" (with --dll-path DIR, else the empty text:\n"
    "the library is found in the LibAV folder beside the runtime), then each CALL in order, numbered\n"
    "from 1. Prints \"NAME: ANSWER\" per call and \"event CODE LEVEL\" for each status event as it\n"
    "arrives, also during a sleep and for 200 ms after the last call.\n"
    "\n"
    "CALL: FUNCTION [ARG...] or sleep MS\n"
    "ARG:  a Number (60, -12.5, 0xFF), s:TEXT, [1,2,3], @FILE.png (a bitmap), null,\n"
    "      ret:N (the answer of call N, e.g. a handle)\n"
    "options (before the first CALL only):\n"
    "  -o DIR              save each bitmap answer as DIR/N.png (N the call's number, 8-bit RGBA)\n"
    "  --dll-path DIR      the folder of the library, ending in \"/\"\n"
    "  --row-padding N     bitmaps get N unused pixels after each row\n"
    "  --inverted-y        bitmaps keep their bottom row first\n"
    "  --help              this text\n"
    "example: air-gnosta-host build/lib/libAirGnosta.so CameraObjectAlloc + CameraObjectOpen ret:1 0 \\\n"
    "           + sleep 1000 + CameraObjectGetBitmapData ret:1 + CameraObjectFree ret:1\n"
    "exit status: 0 done; 1 the extension or a file cannot be read or written; 2 bad usage\n";

constexpr HostProgram kProgram{"air-gnosta-host", kUsage};

int Usage(const std::string& reason) {
    return UsageError(kProgram, reason);
}

// Prints the events that arrive within `duration`.
void PrintEventsFor(Context& context, std::chrono::milliseconds duration) {
    // The deadline is fixed once, so repeated waits share one time budget.
    const auto until = std::chrono::steady_clock::now() + duration;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // The loop ends at the deadline even while events keep arriving.
        if (left.count() <= 0) break;
        // Each event is printed as it arrives, so the output follows the order events came in.
        if (const std::optional<StatusEvent> event = context.WaitEvent(left)) PrintEvents({*event});
    }
    // Prints whatever is still queued when time runs out.
    PrintEvents(context.TakeEvents());
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each answer and event line appear at once, even when output goes to a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (PrintHelpIfAsked(kProgram, words)) return 0;
    // The --list form must be exactly two words and skips the call parsing.
    const bool listing = words.size() == 2 && words[1] == "--list";
    CommandLine line;
    std::string error;
    // Start index 1 skips EXTENSION. The first set lists flags that take no value, the second
    // lists options that take one.
    if (!listing && !ParseCommandLine(words, 1, {"--inverted-y", "--help"},
                                      {"-o", "--dll-path", "--row-padding"}, false, &line, &error)) {
        return Usage(words.empty() ? "EXTENSION is needed" : error);
    }
    if (!listing && line.options.count("--help") != 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto option = [&](const char* name) { return OptionOf(line, name); };
    const std::optional<long long> padding = RowPadding(line);
    if (!padding) return Usage("--row-padding needs a count of pixels (0..4096)");
    // Sleep arguments are checked before the extension loads, so a bad sleep exits 2 without
    // loading anything.
    for (const CallText& call : line.calls) {
        if (call.function == "sleep" && (call.args.size() != 1 || !WholeNumber(call.args[0], 0, 3600000)))
            return Usage("sleep needs one whole number of milliseconds (0..3600000)");
    }

    int exitStatus = 0;
    std::optional<LoadedExtension> loaded =
        OpenExtension(kProgram, words[0], listing, line.calls, "sleep", &exitStatus);
    if (!loaded) return exitStatus;
    Context* context = loaded->context;
    const std::optional<std::string> outDir = option("-o");
    if (outDir) {
        std::error_code failure;
        // The error_code overload reports failure instead of throwing, and the is_directory test
        // also rejects an existing plain file.
        std::filesystem::create_directories(*outDir, failure);
        if (failure || !std::filesystem::is_directory(*outDir)) {
            std::fprintf(stderr, "air-gnosta-host: %s: not a folder that can be written\n", outDir->c_str());
            return 1;
        }
    }
    // Set before any call, so every bitmap the host makes for an @FILE argument gets this row
    // padding and order.
    SetBitmapLayout(static_cast<uint32_t>(*padding), option("--inverted-y").has_value());

    // setDLLPath always runs first, with the empty text when --dll-path is not given.
    const FREObject folder = NewString(option("--dll-path").value_or(""));
    std::printf("setDLLPath: %s\n",
                FormatAnswer(context->Call("setDLLPath", {folder}).value_or(nullptr)).c_str());
    std::vector<FREObject> answers;
    int status = 0;
    for (size_t number = 1; number <= line.calls.size(); ++number) {
        const CallText& call = line.calls[number - 1];
        if (call.function == "sleep") {
            PrintEventsFor(*context, std::chrono::milliseconds(*WholeNumber(call.args[0], 0, 3600000)));
            // A sleep records a null answer, so ret:N still names call N.
            answers.push_back(nullptr);
            continue;
        }
        std::vector<FREObject> args;
        for (const std::string& text : call.args) {
            const std::optional<FREObject> value = ParseValue(text, answers, &error);
            if (!value) {
                std::fprintf(stderr, "air-gnosta-host: call %zu, %s: %s\n", number, call.function.c_str(),
                             error.c_str());
                // An unreadable @FILE exits 1 as a file error; any other bad argument exits 2 as
                // bad usage.
                return text.rfind('@', 0) == 0 ? 1 : 2;
            }
            args.push_back(*value);
        }
        // A failed call answers null and is recorded, so a later ret:N sees null.
        const FREObject answer = context->Call(call.function, args).value_or(nullptr);
        answers.push_back(answer);
        std::printf("%s: %s\n", call.function.c_str(), FormatAnswer(answer).c_str());
        // Example: with -o out and a bitmap as the third call's answer, the image goes to
        // out/3.png.
        if (outDir && TypeOf(answer) == FRE_TYPE_BITMAPDATA) {
            const std::string path = *outDir + "/" + std::to_string(number) + ".png";
            const std::optional<platform::image::Image> image = ImageFromBitmap(answer);
            if (!image || !platform::image::WritePngFile(path, *image, &error)) {
                std::fprintf(stderr, "air-gnosta-host: %s: %s\n", path.c_str(), error.c_str());
                // A failed PNG write sets the exit status to 1, but the remaining calls still run.
                status = 1;
            }
        }
        // Events that arrived during the call are printed right after its answer.
        PrintEvents(context->TakeEvents());
    }
    // Waits 200 ms after the last call so late events are still printed.
    PrintEventsFor(*context, 200ms);
    // Releases the extension before the program returns.
    loaded->extension.reset();
    return status;
}
