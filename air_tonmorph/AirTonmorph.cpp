// The voice-effects extension: eight functions over the render library, which it loads at run
// time, and two status events carrying the render list's progress.
#include <sys/stat.h>

#include <atomic>
#include <string>

#include "air_tonmorph/RenderArguments.h"
#include "air_tonmorph/ResultCodes.h"
#include "air_tonmorph/StatusJson.h"
#include "air_tonmorph/TonmorphBinding.h"
#include "platform/fre/fre.h"
#include "platform/loader/Loader.h"

namespace air_tonmorph {

namespace {

// The host calls the functions on its own thread; only the context is read by the library's
// worker thread as well.
std::atomic<FREContext> extensionContext{nullptr};
bool bound = false;
TonmorphExports exports;

const uint8_t* Text(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

void DispatchStatus(const char* code, const RenderMessage* message) noexcept {
    const FREContext context = extensionContext.load();
    if (context == nullptr || message == nullptr) return;
    try {
        const std::string level = StatusJson(message->status, message->count);
        FREDispatchStatusEventAsync(context, Text(code), Text(level.c_str()));
    } catch (...) {
        // Out of memory for the text: this event is lost, the next one carries the same values.
    }
}

void OnRenderListProgress(RenderMessage* message) {
    DispatchStatus("renderListProgress", message);
}
void OnRenderListEnd(RenderMessage* message) {
    DispatchStatus("renderListEnd", message);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int32_t Initialize(uint32_t argc, FREObject argv[]) {
    if (argc < 1) return kTooFewArguments;
    std::string directory;
    if (!ReadPath(argv[0], &directory)) return kBadArgument;
    if (!IsDirectory(directory)) return kNotADirectory;
    platform::Loader::SetSearchDirectory(directory);
    if (!LoadLibraries()) return kLibraryMissing;
    if (bound) return kOk;
    if (!BindExports(&exports)) return kLibraryMissing;
    exports.subscribeRenderListProgress(OnRenderListProgress);
    exports.subscribeRenderListEnd(OnRenderListEnd);
    bound = true;
    return kOk;
}

// The functions that take one path: too few arguments, not bound, not a path, else the call.
template <typename Call>
int32_t WithPath(uint32_t argc, FREObject argv[], Call call) {
    if (argc < 1) return kTooFewArguments;
    if (!bound) return kNotInitialized;
    std::string path;
    if (!ReadPath(argv[0], &path)) return kBadArgument;
    return call(path.c_str());
}

int32_t SetTempPath(uint32_t argc, FREObject argv[]) {
    return WithPath(argc, argv, [](const char* path) { return exports.setExtractTempPath(path); });
}

int32_t DisposeTemps(uint32_t, FREObject[]) {
    return bound ? exports.disposeAllTemps() : kNotInitialized;
}

int32_t Render(uint32_t argc, FREObject argv[]) {
    if (argc < 8) return kTooFewArguments;
    if (!bound) return kNotInitialized;
    RenderArguments a;
    if (const int32_t refused = ConvertRenderArguments(argc, argv, &a); refused != kOk) return refused;
    // The library copies what it keeps; `a` frees the arrays when this returns.
    return exports.render(a.inputPointers.data(), a.outputPointers.data(), a.effectTypes.data(),
                          DataOrNull(a.effectParams), DataOrNull(a.effectParamCounts), DataOrNull(a.ranges),
                          DataOrNull(a.rangeCounts), DataOrNull(a.equalizerGains), DataOrNull(a.volumes),
                          a.count);
}

int32_t CancelRender(uint32_t argc, FREObject argv[]) {
    return WithPath(argc, argv, [](const char* path) { return exports.cancelRender(path); });
}

int32_t CancelRenderAll(uint32_t, FREObject[]) {
    return bound ? exports.cancelRenderAll() : kNotInitialized;
}

int32_t SetMaxRenderersRunTogether(uint32_t argc, FREObject argv[]) {
    if (argc < 1) return kTooFewArguments;
    if (!bound) return kNotInitialized;
    int32_t n = 0;
    if (!ReadInt(argv[0], &n)) n = 0;
    return exports.setMaxRenderersRunTogether(n);
}

int32_t ClearRenderList(uint32_t, FREObject[]) {
    return bound ? exports.clearRenderList() : kNotInitialized;
}

// Every function answers with an int; nothing escapes into the host.
template <int32_t (*Function)(uint32_t, FREObject[])>
FREObject Answer(FREContext, void*, uint32_t argc, FREObject argv[]) {
    try {
        FREObject result = nullptr;
        return FRENewObjectFromInt32(Function(argc, argv), &result) == FRE_OK ? result : nullptr;
    } catch (...) {
        return nullptr;
    }
}

const FRENamedFunction kFunctions[] = {
    {Text("initialize"), nullptr, Answer<Initialize>},
    {Text("setTempPath"), nullptr, Answer<SetTempPath>},
    {Text("disposeTemps"), nullptr, Answer<DisposeTemps>},
    {Text("render"), nullptr, Answer<Render>},
    {Text("cancelRender"), nullptr, Answer<CancelRender>},
    {Text("cancelRenderAll"), nullptr, Answer<CancelRenderAll>},
    {Text("setMaxRenderersRunTogether"), nullptr, Answer<SetMaxRenderersRunTogether>},
    {Text("clearRenderList"), nullptr, Answer<ClearRenderList>},
};

void ContextInitializer(void*, const uint8_t*, FREContext context, uint32_t* numFunctionsToSet,
                        const FRENamedFunction** functionsToSet) {
    if (numFunctionsToSet == nullptr || functionsToSet == nullptr) return;
    *numFunctionsToSet = sizeof kFunctions / sizeof kFunctions[0];
    *functionsToSet = kFunctions;
    extensionContext = context;
}

void ContextFinalizer(FREContext) {
    if (IsTonmorphLoaded()) {
        // Dispose stops the render list's worker, so no handler runs once it returns.
        if (bound) exports.dispose();
        UnloadTonmorph();
    }
    exports = TonmorphExports{};
    extensionContext = nullptr;
    bound = false;
}

}  // namespace

}  // namespace air_tonmorph

// The extension's only exports (the link also hides everything else).
#define AIR_TONMORPH_EXPORT __attribute__((visibility("default")))

extern "C" {

AIR_TONMORPH_EXPORT void TonmorphInitializer(void** extDataToSet, FREContextInitializer* ctxInitializerToSet,
                                             FREContextFinalizer* ctxFinalizerToSet) {
    if (extDataToSet != nullptr) *extDataToSet = nullptr;
    if (ctxInitializerToSet != nullptr) *ctxInitializerToSet = air_tonmorph::ContextInitializer;
    if (ctxFinalizerToSet != nullptr) *ctxFinalizerToSet = air_tonmorph::ContextFinalizer;
}

AIR_TONMORPH_EXPORT void TonmorphFinalizer(void*) {
    air_tonmorph::UnloadLibraries();
}

// Identifies this build of the extension.
AIR_TONMORPH_EXPORT int32_t isRelease32() {
    return 1;
}

}  // extern "C"
