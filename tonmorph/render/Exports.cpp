// The library's C interface: thin wrappers over the render list and the resources.
#include <algorithm>

#include "tonmorph/include/Tonmorph.h"
#include "tonmorph/render/RenderList.h"
#include "tonmorph/render/Resources.h"

using kelvane::render::kBadArguments;
using kelvane::render::RenderList;

extern "C" {

// Each request i uses effectParamCounts[i] entries of effectParams and rangeCounts[i] entries of
// ranges, laid end to end; with counts {2, 0, 3} the third request reads parameters from offset 2.
TONMORPH_EXPORT int32_t Render(const char** inputPaths, const char** outputPaths, const int32_t* effectTypes,
                               const double* effectParams, const int32_t* effectParamCounts,
                               const int32_t* ranges, const int32_t* rangeCounts,
                               const double* equalizerGains, const double* volumes, int32_t count) {
    RenderList& list = RenderList::Instance();
    // A negative count is treated as no requests; the worker is still started and 0 is returned.
    if (count < 0) count = 0;
    if (count > 0 && (inputPaths == nullptr || outputPaths == nullptr || effectTypes == nullptr))
        return kBadArguments;
    // All paths are checked before any request is added, so one null path leaves the list
    // unchanged.
    for (int32_t i = 0; i < count; ++i) {
        if (inputPaths[i] == nullptr || outputPaths[i] == nullptr) return kBadArguments;
    }
    int64_t paramOffset = 0;
    int64_t rangeOffset = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Parameters are used only when both the values and the per-request counts are given, and
        // a negative count reads as 0; the same holds for ranges.
        const bool hasParams = effectParams != nullptr && effectParamCounts != nullptr;
        const int32_t paramCount = hasParams ? std::max(0, effectParamCounts[i]) : 0;
        const bool hasRanges = ranges != nullptr && rangeCounts != nullptr;
        const int32_t rangeCount = hasRanges ? std::max(0, rangeCounts[i]) : 0;
        list.AddRequest(inputPaths[i], outputPaths[i], effectTypes[i],
                        hasParams ? effectParams + paramOffset : nullptr, paramCount,
                        hasRanges ? ranges + rangeOffset : nullptr, rangeCount,
                        equalizerGains != nullptr ? equalizerGains + 10 * static_cast<int64_t>(i) : nullptr,
                        volumes != nullptr ? volumes[i] : 1.0);
        // Offsets advance even when a pointer is null, by counts already forced to 0 in that case.
        paramOffset += paramCount;
        rangeOffset += rangeCount;
    }
    list.StartWorker();
    return 0;
}

TONMORPH_EXPORT int32_t CancelRender(const char* inputPath) {
    RenderList& list = RenderList::Instance();
    // A null path cancels nothing and reports 0.
    return inputPath != nullptr ? list.CancelRender(inputPath) : 0;
}

TONMORPH_EXPORT int32_t CancelRenderAll(void) {
    return RenderList::Instance().CancelRenderAll();
}

TONMORPH_EXPORT int32_t ClearRenderList(void) {
    return RenderList::Instance().ClearRenderList();
}

TONMORPH_EXPORT int32_t SetMaxRenderersRunTogether(int32_t n) {
    return RenderList::Instance().SetMaxRenderersRunTogether(n);
}

TONMORPH_EXPORT int32_t SubscribeRenderListProgress(TonmorphListener fn) {
    // Subscribing always reports 0.
    RenderList::Instance().SubscribeProgress(fn);
    return 0;
}

TONMORPH_EXPORT int32_t SubscribeRenderListEnd(TonmorphListener fn) {
    RenderList::Instance().SubscribeEnd(fn);
    return 0;
}

TONMORPH_EXPORT int32_t SetExtractTempPath(const char* directory) {
    return kelvane::render::SetExtractTempPath(directory);
}

TONMORPH_EXPORT int32_t DisposeAllTemps(void) {
    return kelvane::render::DisposeAllTemps();
}

TONMORPH_EXPORT void Dispose(void) {
    RenderList::DisposeInstance();
}

TONMORPH_EXPORT int32_t isRelease32(void) {
    return 1;
}

}  // extern "C"
