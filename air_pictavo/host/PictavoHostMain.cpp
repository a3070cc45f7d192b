// A host for the image extension on the runtime stand-in: it loads the extension, makes a
// bitmap of a PNG file, calls the named functions on its handle, waits for the background
// jobs, and writes the bitmap back to a PNG file.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fre/FreHost.h"
#include "platform/fre/hosttools/HostArguments.h"
#include "platform/fre/hosttools/HostStart.h"
#include "platform/image/Png.h"

namespace {

using namespace fre::host;
using namespace fre::hosttools;

constexpr const char* kUsage =
    "usage: air-pictavo-host EXTENSION IMAGE.png [options] FUNCTION [ARG...] [+ FUNCTION [ARG...]]...\n"
    "       air-pictavo-host EXTENSION --list\n"
    "\n"
    "Loads the image extension, makes a bitmap of IMAGE.png with \"CreateBitmapData\", calls each\n"
    "FUNCTION with the bitmap's handle first (\"setDLLPath\", \"CreateBitmapData\" and \"RefreshWindow\"\n"
    "take none; \"RefreshWindow\" without ARGs gets the image's bitmap), waits for the end of every\n"
    "\"...Asyn\" call that answered, then calls \"RefreshWindow\" and \"CloseBitmap\" (unless called).\n"
    "Prints \"NAME: ANSWER\" per call and \"event CODE LEVEL\" per status event.\n"
    "\n"
    "ARG: a Number (60, -12.5, 0xFF00FF), s:TEXT, [1,2,3], @FILE.png (a bitmap), null,\n"
    "     ret:N (the answer of the N-th call given)\n"
    "options (before FUNCTION only):\n"
    "  -o OUT.png          write the bitmap afterwards (8-bit RGBA, straight alpha)\n"
    "  --dll-path DIR      call \"setDLLPath\" with DIR first (default: the library is found\n"
    "                      in the LibAV folder beside the runtime)\n"
    "  --wait N            wait for N more job ends (\"ImageDeleteColor\" starts one but answers null)\n"
    "  --timeout S         seconds to wait for events (default 60)\n"
    "  --handle NUMBER     pass NUMBER instead of the handle\n"
    "  --row-padding N     bitmaps get N unused pixels after each row\n"
    "  --inverted-y        bitmaps keep their bottom row first\n"
    "  --help              this text\n"
    "exit status: 0 done; 1 extension or file unreadable, an \"error\" event or a time-out; 2 usage\n";

// Program name and usage text for the shared usage-error and help routines.
constexpr HostProgram kProgram{"air-pictavo-host", kUsage};

int Usage(const std::string& reason) {
    return UsageError(kProgram, reason);
}

// True for "ImageGrayAsyn" with end "Asyn"; main uses it to decide which answers count toward
// expected job ends.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Host {
  public:
    Host(Context& context, std::chrono::seconds timeout) : context_(context), timeout_(timeout) {}

    // context_.Call gives nullopt for an unknown name, which prints "(no such function)" and
    // returns null.
    FREObject Call(const std::string& name, const std::vector<FREObject>& args) {
        const std::optional<FREObject> answer = context_.Call(name, args);
        std::printf("%s: %s\n", name.c_str(), answer ? FormatAnswer(*answer).c_str() : "(no such function)");
        // Events queued during the call are printed and counted right away, so WaitForEnds later
        // counts only the rest.
        PrintEvents(context_.TakeEvents());
        return answer.value_or(nullptr);
    }

    // Waits until `count` job ends ("complete" or "error") were seen in all.
    bool WaitForEnds(size_t count) {
        // The deadline is fixed once, so the timeout bounds the whole wait: with 60 s and three
        // ends still due, all three must arrive within 60 s in total.
        const auto until = std::chrono::steady_clock::now() + timeout_;
        while (ends_ < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const std::optional<StatusEvent> event = context_.WaitEvent(left);
            // Each waited event is counted through PrintEvents; a wait that yields nothing loops
            // back and rechecks the time left.
            if (event) PrintEvents({*event});
        }
        return true;
    }

    void Drain() { PrintEvents(context_.TakeEvents()); }
    bool SawError() const { return sawError_; }
    size_t Ends() const { return ends_; }

  private:
    void PrintEvents(const std::vector<StatusEvent>& events) {
        fre::hosttools::PrintEvents(events);
        for (const StatusEvent& event : events) {
            // The JSON text is matched as a substring; "complete" and "error" both end a job, and
            // an error also marks the run failed.
            if (event.level.find("\"type\":\"complete\"") != std::string::npos) ++ends_;
            if (event.level.find("\"type\":\"error\"") != std::string::npos) {
                ++ends_;
                sawError_ = true;
            }
        }
    }

    Context& context_;
    std::chrono::seconds timeout_;
    size_t ends_ = 0;
    bool sawError_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each printed line reach stdout at once, even through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (PrintHelpIfAsked(kProgram, words)) return 0;
    // The listing form is exactly EXTENSION --list and skips command-line parsing.
    const bool listing = words.size() == 2 && words[1] == "--list";
    CommandLine line;
    std::string error;
    if (!listing &&
        !ParseCommandLine(words, 2, {"--inverted-y", "--help"},
                          {"-o", "--dll-path", "--wait", "--timeout", "--handle", "--row-padding"}, true,
                          &line, &error)) {
        return Usage(words.size() < 2 ? "EXTENSION and IMAGE.png are needed" : error);
    }
    if (!listing && line.options.count("--help") != 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!listing && line.calls.empty()) return Usage("no FUNCTION given");
    const auto option = [&](const char* name) { return OptionOf(line, name); };
    long long waitMore = 0, timeout = 60;
    if (option("--wait") &&
        !(waitMore = WholeNumber(*option("--wait"), 0, 1 << 20).value_or(-1), waitMore >= 0))
        return Usage("--wait needs a count");
    // value_or(0) makes an out-of-range or unreadable timeout falsy, since valid ones start at 1.
    if (option("--timeout") && !(timeout = WholeNumber(*option("--timeout"), 1, 86400).value_or(0)))
        return Usage("--timeout needs seconds (1..86400)");
    const std::optional<long long> padding = RowPadding(line);
    if (!padding) return Usage("--row-padding needs a count of pixels (0..4096)");
    std::optional<double> handleNumber;
    if (option("--handle") && !(handleNumber = ParseNumber(*option("--handle"))))
        return Usage("--handle needs a Number");

    int exitStatus = 0;
    std::optional<LoadedExtension> loaded =
        OpenExtension(kProgram, words[0], listing, line.calls, nullptr, &exitStatus);
    if (!loaded) return exitStatus;
    Context* context = loaded->context;

    // Set before any bitmap is made, so the image's bitmap and every @FILE bitmap get the same
    // padding and orientation.
    SetBitmapLayout(static_cast<uint32_t>(*padding), option("--inverted-y").has_value());
    platform::image::Image image;
    if (!platform::image::ReadPngFile(words[1], &image, &error)) {
        std::fprintf(stderr, "air-pictavo-host: %s: %s\n", words[1].c_str(), error.c_str());
        return 1;
    }
    FREObject bitmap = BitmapFromImage(image);
    if (bitmap == nullptr) {
        std::fprintf(stderr, "air-pictavo-host: %s: too large for a bitmap\n", words[1].c_str());
        return 1;
    }
    Host host(*context, std::chrono::seconds(timeout));
    if (const std::optional<std::string> folder = option("--dll-path"))
        host.Call("setDLLPath", {NewString(*folder)});
    FREObject handle = host.Call("CreateBitmapData", {bitmap});
    // CreateBitmapData still runs first; --handle only changes the Number later calls receive.
    if (handleNumber) handle = NewDouble(*handleNumber);

    std::vector<FREObject> answers;
    // Starts at the --wait count, for jobs whose start the answers cannot show.
    size_t expectedEnds = static_cast<size_t>(waitMore);
    bool closed = false;
    for (const CallText& call : line.calls) {
        std::vector<FREObject> args;
        // These three take no handle as first argument; the others always get it before their
        // ARGs.
        const bool withoutHandle = call.function == "setDLLPath" || call.function == "CreateBitmapData" ||
                                   call.function == "RefreshWindow";
        if (!withoutHandle) args.push_back(handle);
        if ((call.function == "RefreshWindow" || call.function == "CreateBitmapData") && call.args.empty())
            args.push_back(bitmap);
        for (const std::string& text : call.args) {
            const std::optional<FREObject> value = ParseValue(text, answers, &error);
            // A bad ARG stops the run with status 2, but first closes the handle and waits for
            // jobs already started.
            if (!value) {
                std::fprintf(stderr, "air-pictavo-host: %s: %s\n", call.function.c_str(), error.c_str());
                host.Call("CloseBitmap", {handle});
                host.WaitForEnds(expectedEnds);
                return 2;
            }
            args.push_back(*value);
        }
        const FREObject answer = host.Call(call.function, args);
        answers.push_back(answer);
        // Only an answered ...Asyn call counts, since a null answer means the call was refused:
        // two such answers plus --wait 1 expect 3 ends.
        if (EndsWith(call.function, "Asyn") && answer != nullptr) ++expectedEnds;
        // Remembered so the final CloseBitmap is not repeated.
        closed = closed || call.function == "CloseBitmap";
    }
    // A time-out still goes on to refresh, close and write, and only sets the exit status.
    const bool allEnded = host.WaitForEnds(expectedEnds);
    if (!allEnded) {
        std::fprintf(stderr, "air-pictavo-host: %zu of %zu jobs ended within %lld s\n", host.Ends(),
                     expectedEnds, timeout);
    }
    // Refreshed after the jobs so the pixels they wrote are marked changed before the bitmap is
    // read back.
    host.Call("RefreshWindow", {bitmap});
    if (!closed) host.Call("CloseBitmap", {handle});
    // Prints events that arrived after the last call's own printing; an error among them still
    // fails the run.
    host.Drain();

    // Status 1 for a time-out or any error event, even when every call answered.
    int status = allEnded && !host.SawError() ? 0 : 1;
    if (const std::optional<std::string> out = option("-o")) {
        const std::optional<platform::image::Image> result = ImageFromBitmap(bitmap);
        // A bitmap that cannot be read back, or a failed write, sets status 1.
        if (!result || !platform::image::WritePngFile(*out, *result, &error)) {
            std::fprintf(stderr, "air-pictavo-host: %s: %s\n", out->c_str(), error.c_str());
            status = 1;
        }
    }
    // The extension is released last, after every call and the image read-back.
    loaded->extension.reset();
    return status;
}
