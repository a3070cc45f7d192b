#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "tonmorph/tests/support/ShellCommand.h"

namespace kelvane::testkit {

// The names a shared library defines in its dynamic symbol table, as a loader sees them
// (read with nm); an empty set when nm cannot read the file.
inline std::set<std::string> ExportedSymbols(const std::string& library) {
    std::set<std::string> names;
    FILE* pipe = popen(("nm -D --defined-only " + Quoted(library)).c_str(), "r");
    if (pipe == nullptr) return names;
    char line[1024];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], kind[8], name[900];
        if (std::sscanf(line, "%63s %7s %899s", address, kind, name) == 3) names.insert(name);
    }
    if (pclose(pipe) != 0) names.clear();
    return names;
}

}  // namespace kelvane::testkit
