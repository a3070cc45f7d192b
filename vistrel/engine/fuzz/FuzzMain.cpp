// libFuzzer's entry point for the settings loader (built only by the fuzz build, with clang).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vistrel/engine/Log.h"
#include "vistrel/engine/fuzz/SettingsFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The log is not what is being fuzzed, and writing it would slow every input down.
    vistrel::EnableLog(false);
    return 0;
}

// A field out of its range is a finding: abort, so libFuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problems = vistrel::fuzz::LoadSettingsOnce(data, size);
    if (!problems.empty()) {
        std::fprintf(stderr, "settings out of range after loading:\n%s", problems.c_str());
        std::abort();
    }
    return 0;
}
