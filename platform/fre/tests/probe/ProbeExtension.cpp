// A test extension: it counts its lifecycle calls, publishes a few functions that use the
// runtime from the extension's side, and dispatches events from its own threads.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/fre/fre.h"

namespace {

// The counters are atomic because ProbeCounts reads them from the test's thread. They keep
// counting for as long as the library stays loaded.
std::atomic<int> initializers{0}, finalizers{0}, contextInitializers{0}, contextFinalizers{0};
// Each context initializer overwrites this, so "contextType" answers the most recently created
// context's type.
std::string lastContextType;
// This serves both as the "data" function's data and as the extension data, and the finalizer
// checks it by address.
int32_t answer = 42;

const uint8_t* Text(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

// The answer is null when creation is refused, because the object stays nullptr.
FREObject Int(int32_t value) {
    FREObject object = nullptr;
    FRENewObjectFromInt32(value, &object);
    return object;
}

// The count includes null arguments.
FREObject ArgCount(FREContext, void*, uint32_t argc, FREObject[]) {
    return Int(static_cast<int32_t>(argc));
}

FREObject Echo(FREContext, void*, uint32_t argc, FREObject argv[]) {
    return argc > 0 ? argv[0] : nullptr;
}

// The table gives this function &answer, so it answers 42.
FREObject Data(FREContext, void* functionData, uint32_t, FREObject[]) {
    return Int(*static_cast<const int32_t*>(functionData));
}

FREObject ContextType(FREContext, void*, uint32_t, FREObject[]) {
    FREObject object = nullptr;
    FRENewObjectFromUTF8(static_cast<uint32_t>(lastContextType.size()), Text(lastContextType.c_str()),
                         &object);
    return object;
}

// dispatch(n, code): n events "code"/"i" from a thread of ours, finished before the call returns.
FREObject Dispatch(FREContext ctx, void*, uint32_t argc, FREObject argv[]) {
    int32_t n = 0;
    uint32_t length = 0;
    const uint8_t* code = nullptr;
    if (argc < 2 || FREGetObjectAsInt32(argv[0], &n) != FRE_OK ||
        FREGetObjectAsUTF8(argv[1], &length, &code) != FRE_OK) {
        // -1 marks bad arguments, apart from a count of failed dispatches.
        return Int(-1);
    }
    // The code is copied using its reported length, so c_str gives a terminated string for each
    // dispatch on the worker.
    const std::string codeText(reinterpret_cast<const char*>(code), length);
    int32_t failures = 0;
    std::thread worker([&] {
        for (int32_t i = 0; i < n; ++i) {
            const std::string level = std::to_string(i);
            if (FREDispatchStatusEventAsync(ctx, Text(codeText.c_str()), Text(level.c_str())) != FRE_OK)
                ++failures;
        }
    });
    // Joining before the return means every event is queued and failures is final by the time the
    // caller reads the answer.
    worker.join();
    return Int(failures);
}

// The result of a value call made on a thread of ours.
FREObject FromWorker(FREContext, void*, uint32_t, FREObject[]) {
    FREResult result = FRE_OK;
    std::thread worker([&] {
        FREObject object = nullptr;
        // This value call is made off the runtime thread, and its result code is reported as the
        // answer.
        result = FRENewObjectFromInt32(1, &object);
    });
    worker.join();
    return Int(result);
}

// The table's order is the order FunctionNames reports, and its six entries are what every context
// publishes.
const FRENamedFunction functions[] = {
    {Text("argCount"), nullptr, ArgCount}, {Text("echo"), nullptr, Echo},
    {Text("data"), &answer, Data},         {Text("contextType"), nullptr, ContextType},
    {Text("dispatch"), nullptr, Dispatch}, {Text("fromWorker"), nullptr, FromWorker},
};

void ContextInitializer(void*, const uint8_t* ctxType, FREContext ctx, uint32_t* numFunctionsToSet,
                        const FRENamedFunction** functionsToSet) {
    ++contextInitializers;
    // A null context type is kept as the empty string.
    lastContextType = ctxType != nullptr ? reinterpret_cast<const char*>(ctxType) : "";
    *numFunctionsToSet = sizeof functions / sizeof functions[0];
    *functionsToSet = functions;
    // Every context's first event is "created", with the context type as its level.
    FREDispatchStatusEventAsync(ctx, Text("created"), Text(lastContextType.c_str()));
}

void ContextFinalizer(FREContext ctx) {
    ++contextFinalizers;
    // This event is among those that DisposeContext hands back.
    FREDispatchStatusEventAsync(ctx, Text("finalizing"), Text(""));
}

}  // namespace

extern "C" {

// The initializer and finalizer are exported under the names the tests pass to Extension::Load.
__attribute__((visibility("default"))) void ProbeInitializer(void** extDataToSet,
                                                             FREContextInitializer* ctxInitializerToSet,
                                                             FREContextFinalizer* ctxFinalizerToSet) {
    ++initializers;
    *extDataToSet = &answer;
    *ctxInitializerToSet = ContextInitializer;
    *ctxFinalizerToSet = ContextFinalizer;
}

__attribute__((visibility("default"))) void ProbeFinalizer(void* extData) {
    // Only a call that is given the extension data set by the initializer is counted.
    if (extData == &answer) ++finalizers;
}

// For the tests: how often each lifecycle call ran.
__attribute__((visibility("default"))) void ProbeCounts(int* counts) {
    // The caller's array must hold four ints, in the order initializers, finalizers, context
    // initializers, context finalizers.
    counts[0] = initializers;
    counts[1] = finalizers;
    counts[2] = contextInitializers;
    counts[3] = contextFinalizers;
}

}  // extern "C"
