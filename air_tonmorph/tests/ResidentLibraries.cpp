// Libraries in FFmpeg's dependency closure keep blocks allocated while they load in globals of
// their own; once they are unmapped, LeakSanitizer reports those blocks as leaks of an unknown
// module. Every test process therefore holds its own reference to the FFmpeg libraries (as a
// host using them itself would): the extension's unloading drops its reference without
// unmapping them. The render library is not held, so its loading and unloading stay real.
#include <dlfcn.h>

#include <iterator>

#include "air_tonmorph/LibraryNames.h"

namespace {

struct ResidentLibraries {
    ResidentLibraries() {
        for (auto name = std::begin(air_tonmorph::kLibraryList);
             name + 1 < std::end(air_tonmorph::kLibraryList); ++name) {
            dlopen(*name, RTLD_NOW | RTLD_LOCAL);  // never closed; a missing one shows in the tests
        }
    }
} residentLibraries;

}  // namespace
