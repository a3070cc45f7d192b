#pragma once

#include <cstdint>

#include "tonmorph/include/Tonmorph.h"

namespace air_tonmorph {

// The library's exports the extension binds by name (it never links to the library).
struct TonmorphExports {
    using Listener = void (*)(RenderMessage*);
    int32_t (*subscribeRenderListProgress)(Listener) = nullptr;
    int32_t (*subscribeRenderListEnd)(Listener) = nullptr;
    int32_t (*setExtractTempPath)(const char*) = nullptr;
    int32_t (*disposeAllTemps)() = nullptr;
    int32_t (*render)(const char**, const char**, const int32_t*, const double*, const int32_t*,
                      const int32_t*, const int32_t*, const double*, const double*, int32_t) = nullptr;
    int32_t (*cancelRender)(const char*) = nullptr;
    int32_t (*cancelRenderAll)() = nullptr;
    int32_t (*clearRenderList)() = nullptr;
    int32_t (*setMaxRenderersRunTogether)(int32_t) = nullptr;
    void (*dispose)() = nullptr;
};

// Loads, in order, each library of the list (the FFmpeg libraries, then the render library)
// that is not loaded yet, from the loader's search folder or by name. False at the first
// failure; the ones loaded so far stay loaded.
bool LoadLibraries();
// Binds every export from the loaded render library; false (and *exports untouched) when the
// library is not loaded or an export is missing.
bool BindExports(TonmorphExports* exports);
bool IsTonmorphLoaded();
// Unloads the render library once.
void UnloadTonmorph();
// Unloads, from the last to the first, each library of the list that is loaded, once.
void UnloadLibraries();

}  // namespace air_tonmorph
