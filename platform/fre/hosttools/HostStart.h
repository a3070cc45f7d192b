#pragma once

// What every extension's host program does before its own work: help and listing, the shared
// options, loading the extension, checking the function names, and printing status events.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fre/FreHost.h"
#include "platform/fre/hosttools/HostArguments.h"

namespace fre::hosttools {

struct HostProgram {
    const char* name;   // as messages name it, e.g. "air-pictavo-host"
    const char* usage;  // the help text
};

// Prints "NAME: REASON" and the help text to standard error; returns 2, bad usage's exit status.
int UsageError(const HostProgram& program, const std::string& reason);

// "--help" or "-h" first, or "EXTENSION --help": the help text goes to standard output.
bool PrintHelpIfAsked(const HostProgram& program, const std::vector<std::string>& words);

// The value given to an option; nullopt when it was not given.
std::optional<std::string> OptionOf(const CommandLine& line, const char* name);

// "--row-padding N" (0..4096 pixels; 0 when not given); nullopt when the value is not such a count.
std::optional<long long> RowPadding(const CommandLine& line);

struct LoadedExtension {
    std::unique_ptr<host::Extension> extension;
    host::Context* context = nullptr;
};

// The extension at `path` with one context, ready for `calls`. Nullopt when the program ends here,
// with `*exitStatus`: 1 when the extension cannot be loaded (the reason on standard error), 0 when
// `listing` printed the published function names, 2 (bad usage) when a call names a function that
// is not published (a host's own command, `ownCommand`, passes).
std::optional<LoadedExtension> OpenExtension(const HostProgram& program, const std::string& path,
                                             bool listing, const std::vector<CallText>& calls,
                                             const char* ownCommand, int* exitStatus);

// "event CODE LEVEL" per event.
void PrintEvents(const std::vector<host::StatusEvent>& events);

}  // namespace fre::hosttools
