/*
 * Helpers that every extension's host program runs before its own work. PrintHelpIfAsked is
 * checked on the raw words before parsing, and OptionOf and RowPadding read the CommandLine that
 * ParseCommandLine produced. OpenExtension then loads the library, creates one context and checks
 * each requested function name against the names that context publishes. Each path that ends the
 * program reports a conventional exit status: 0 after a listing, 1 when loading fails, and 2 (from
 * UsageError) for bad usage.
 */
#include "platform/fre/hosttools/HostStart.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fre::hosttools {

int UsageError(const HostProgram& program, const std::string& reason) {
    // The usage text is printed right after the reason's newline and gets no newline of its own,
    // so each program's usage string must end with one.
    std::fprintf(stderr, "%s: %s\n%s", program.name, reason.c_str(), program.usage);
    return 2;
}

bool PrintHelpIfAsked(const HostProgram& program, const std::vector<std::string>& words) {
    // Help is recognised only in these spots: "EXT --help" must be exactly two words, and "--help"
    // later on the line is left to the option parser. Empty words are never help.
    if (words.empty() ||
        !(words[0] == "--help" || words[0] == "-h" || (words.size() == 2 && words[1] == "--help")))
        return false;
    std::fputs(program.usage, stdout);
    return true;
}

std::optional<std::string> OptionOf(const CommandLine& line, const char* name) {
    const auto found = line.options.find(name);
    // A flag is stored with an empty value, so "given" here means found in the map, even when the
    // text is empty.
    return found != line.options.end() ? std::optional<std::string>(found->second) : std::nullopt;
}

std::optional<long long> RowPadding(const CommandLine& line) {
    const std::optional<std::string> value = OptionOf(line, "--row-padding");
    // Leaving the option out gives 0, while a present but bad value gives nullopt so the caller
    // can report a usage error. For example "8" gives 8, and "5000" or "x" gives nullopt.
    return value ? WholeNumber(*value, 0, 4096) : 0;
}

std::optional<LoadedExtension> OpenExtension(const HostProgram& program, const std::string& path,
                                             bool listing, const std::vector<CallText>& calls,
                                             const char* ownCommand, int* exitStatus) {
    *exitStatus = 1;
    std::string error;
    LoadedExtension loaded;
    // These are the exported initializer and finalizer symbols that every image extension loaded
    // here must provide.
    loaded.extension = host::Extension::Load(path, "ExtInitializerVB", "ExtFinalizerVB", &error);
    if (!loaded.extension) {
        std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
        return std::nullopt;
    }
    loaded.context = loaded.extension->CreateContext();
    if (loaded.context == nullptr) return std::nullopt;
    const std::vector<std::string> names = loaded.context->FunctionNames();
    // Listing ends the program with status 0 before any call names are checked.
    if (listing) {
        for (const std::string& name : names) std::printf("%s\n", name.c_str());
        *exitStatus = 0;
        return std::nullopt;
    }
    for (const CallText& call : calls) {
        // A null ownCommand means the host has no command of its own, so every call must name a
        // published function.
        if (ownCommand != nullptr && call.function == ownCommand) continue;
        if (std::find(names.begin(), names.end(), call.function) == names.end()) {
            *exitStatus = UsageError(program, "no function \"" + call.function + "\" (--list shows them)");
            return std::nullopt;
        }
    }
    return loaded;
}

void PrintEvents(const std::vector<host::StatusEvent>& events) {
    for (const host::StatusEvent& event : events)
        std::printf("event %s %s\n", event.code.c_str(), event.level.c_str());
}

}  // namespace fre::hosttools
