// The image-adjustment extension: 38 functions that hand host bitmaps to the image library,
// which it loads at run time, and the status events the library's jobs send back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "air_pictavo/HandleRegistry.h"
#include "air_pictavo/PictavoBinding.h"
#include "air_pictavo/StatusEvents.h"
#include "platform/fre/extension/Conversions.h"
#include "platform/fre/fre.h"
#include "platform/guard/FaultGuard.h"
#include "platform/loader/Loader.h"
#include "platform/text/Utf8.h"

namespace air_pictavo {

namespace {

using fre::extension::NumberAt;
using fre::extension::Thousandths;
using fre::extension::ToAddress;
using fre::extension::ToFloat;
using fre::extension::ToInt;
using fre::extension::ToUint;

// Gives a C string the unsigned-byte pointer type that FRENamedFunction names use; MakeTable
// applies it to each function name.
const uint8_t* Text(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

// The arguments of one call, read the way every function reads them.
struct Call {
    // The calling context: MakeHandle stores it in each handle so the library's status events for
    // that bitmap go back to this context.
    FREContext context;
    uint32_t argc;
    FREObject* argv;

    // Each reader looks up argument `index` with NumberAt; when that yields no number the fallback
    // is the result, otherwise the converter gets the number along with the same fallback.
    int32_t Int(uint32_t index, int32_t fallback = 0) const {
        const std::optional<double> number = NumberAt(argc, argv, index);
        return number ? ToInt(*number, fallback) : fallback;
    }
    uint32_t Uint(uint32_t index, uint32_t fallback = 0) const {
        const std::optional<double> number = NumberAt(argc, argv, index);
        return number ? ToUint(*number, fallback) : fallback;
    }
    float Float(uint32_t index, float fallback) const {
        const std::optional<double> number = NumberAt(argc, argv, index);
        return number ? ToFloat(*number, fallback) : fallback;
    }
    // Unlike the readers above there is no converter and no chosen fallback: an argument with no
    // number reads as 0.0.
    double Double(uint32_t index) const { return NumberAt(argc, argv, index).value_or(0.0); }
    // The live handle named by the first argument, or null.
    PictavoBitmapHandle* Handle() const {
        // Argument 0 goes from Number to address through ToAddress, then to the registry; a Number
        // that names no registered handle gives null, and every function using this refuses before
        // touching the library.
        const std::optional<double> number = NumberAt(argc, argv, 0);
        const std::optional<uint64_t> address = number ? ToAddress(*number) : std::nullopt;
        return address ? FindHandle(*address) : nullptr;
    }
};

FREObject NewNumber(double value) {
    FREObject object = nullptr;
    // Null when the runtime cannot make the Number, so callers answer null instead of 1 or a
    // session id.
    return FRENewObjectFromDouble(value, &object) == FRE_OK ? object : nullptr;
}

FREObject One() {
    return NewNumber(1);
}

// A handle with the bitmap's descriptor, or null when the value is not a bitmap that can be
// acquired. `copyPixels`: a cover or filter, whose pixels the library keeps past this call, so
// they are copied (packed, top row first) into memory the library frees.
PictavoBitmapHandle* MakeHandle(FREContext context, FREObject bitmap, bool copyPixels) {
    FREBitmapData2 descriptor{};
    // Fails for any value the runtime cannot acquire as a bitmap; nothing is allocated yet, so
    // returning here leaks nothing.
    if (FREAcquireBitmapData2(bitmap, &descriptor) != FRE_OK) return nullptr;
    auto* handle = static_cast<PictavoBitmapHandle*>(std::calloc(1, sizeof(PictavoBitmapHandle)));
    uint32_t* copy = nullptr;
    // Computed in size_t so width times height cannot wrap in 32 bits; a 100 by 50 bitmap gives
    // 5000 pixels, 20000 bytes of copy.
    const size_t pixels = size_t{descriptor.width} * descriptor.height;
    if (handle != nullptr && copyPixels && descriptor.bits32 != nullptr) {
        copy = static_cast<uint32_t*>(std::malloc(pixels * sizeof(uint32_t)));
        for (uint32_t y = 0; copy != nullptr && y < descriptor.height; ++y) {
            // Rows are copied top row first: with an inverted bitmap of height 4, destination row
            // 0 reads source row 3. Reading at lineStride32 but writing at width drops any row
            // padding, so the copy is packed.
            const uint32_t row = descriptor.isInvertedY ? descriptor.height - 1 - y : y;
            std::memcpy(copy + size_t{y} * descriptor.width,
                        descriptor.bits32 + size_t{row} * descriptor.lineStride32,
                        descriptor.width * sizeof(uint32_t));
        }
    }
    // Released before the checks below so every path out after a successful acquire releases
    // exactly once.
    FREReleaseBitmapData(bitmap);
    // Any failure (no handle, no pixel pointer, or no copy when one was asked for) frees whatever
    // was allocated; free of null does nothing.
    if (handle == nullptr || descriptor.bits32 == nullptr || (copyPixels && copy == nullptr)) {
        std::free(copy);
        std::free(handle);
        return nullptr;
    }
    handle->width = descriptor.width;
    handle->height = descriptor.height;
    handle->hasAlpha = descriptor.hasAlpha;
    handle->isPremultiplied = descriptor.isPremultiplied;
    // A copy is packed and top-first, so its stride is the width and it is never inverted;
    // otherwise the handle keeps the host's own stride and orientation.
    handle->lineStride32 = copyPixels ? descriptor.width : descriptor.lineStride32;
    handle->isInvertedY = copyPixels ? 0 : descriptor.isInvertedY;
    handle->pixels = copyPixels ? copy : descriptor.bits32;
    // The library reports job status through this function, which dispatches to the stored
    // context.
    handle->statusFunction = DispatchStatusEvent;
    handle->context = context;
    return handle;
}

// ---- The functions. Each is reached only with its minimum number of arguments.

FREObject SetDllPath(const Call& call) {
    uint32_t length = 0;
    const uint8_t* utf8 = nullptr;
    // Argument 0 must be a String; otherwise nothing is loaded and the answer is null.
    if (FREGetObjectAsUTF8(call.argv[0], &length, &utf8) != FRE_OK) return nullptr;
    const std::string narrow(reinterpret_cast<const char*>(utf8), length);
    const std::wstring wide = platform::text::Utf8ToWide(narrow);
    // The wide variant is tried first; only when it returns nonzero is the narrow variant tried
    // with the same folder. The answer is null either way.
    if (SetDllWorkspaceW(&wide) != 0) SetDllWorkspaceA(&narrow);
    return nullptr;
}

// A library entry called with the handle and converted arguments, answering 1.
#define AIR_PICTAVO_FORWARD(entry, ...)                                 \
    [](const Call& call) -> FREObject {                                 \
        PictavoBitmapHandle* h = call.Handle();                         \
        if (h == nullptr || Entries().entry == nullptr) return nullptr; \
        Entries().entry(h __VA_OPT__(, ) __VA_ARGS__);                  \
        return One();                                                   \
    }

// An entry that also takes a cover or filter bitmap (argument 1), copied for the library.
template <typename Entry, typename... Rest>
FREObject WithCover(const Call& call, Entry entry, Rest... rest) {
    PictavoBitmapHandle* h = call.Handle();
    if (h == nullptr || entry == nullptr) return nullptr;
    // The cover is copied because the library keeps its pixels past this call; it is not
    // registered, so no host Number can name it and CloseBitmap cannot free it.
    PictavoBitmapHandle* cover = MakeHandle(call.context, call.argv[1], true);
    // When the cover cannot be made the main handle is left as it was and the answer is null.
    if (cover == nullptr) return nullptr;
    entry(h, cover, rest...);
    return One();
}

FREObject ManyOverlay(const Call& call) {
    uint32_t length = 0;
    const uint8_t* utf8 = nullptr;
    // Argument 2, the placement text, must be a String; anything else refuses the call.
    if (FREGetObjectAsUTF8(call.argv[2], &length, &utf8) != FRE_OK) return nullptr;
    // Copied into a std::string so the library gets a NUL-terminated text of exactly the length
    // the runtime gave.
    const std::string placements(reinterpret_cast<const char*>(utf8), length);
    // Argument 3 lies beyond the minimum of 3 arguments; when it is absent the entry receives 100.
    return WithCover(call, Entries().image_asyn_many_overlay, placements.c_str(), call.Int(3, 100));
}

FREObject Curves(const Call& call) {
    PictavoBitmapHandle* h = call.Handle();
    uint32_t count = 0;
    // A count above INT32_MAX is refused because the count is passed to the library as int32_t.
    if (h == nullptr || Entries().image_asyn_curves == nullptr ||
        FREGetArrayLength(call.argv[1], &count) != FRE_OK || count > INT32_MAX) {
        return nullptr;
    }
    // Unreadable elements are 0. The library copies the points before it returns.
    std::vector<int32_t> points(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        FREObject element = nullptr;
        double value = 0;
        if (FREGetArrayElementAt(call.argv[1], i, &element) == FRE_OK &&
            FREGetObjectAsDouble(element, &value) == FRE_OK) {
            points[i] = ToInt(value);
        }
    }
    Entries().image_asyn_curves(h, points.data(), static_cast<int32_t>(count), call.Int(2));
    return One();
}

// The several-purpose entry with every slot zeroed but those given; results[0] afterwards, or
// nullopt when the call was refused.
std::optional<int32_t> Command(const Call& call, int32_t command, void* second,
                               std::initializer_list<int64_t> values) {
    PictavoBitmapHandle* h = call.Handle();
    if (h == nullptr || Entries().FWPictavoFunction == nullptr) return std::nullopt;
    // All three arrays are zeroed, so unused pointers and slots reach the library as null and 0.
    void* pointers[10] = {};
    int64_t slots[10] = {};
    int32_t results[10] = {};
    pointers[0] = h;
    pointers[1] = second;
    size_t i = 0;
    // Values fill slots from index 0 in order: Median's {2500, 10} sets slots[0] to 2500 and
    // slots[1] to 10, the rest stay 0. At most ten values fit.
    for (const int64_t value : values) slots[i++] = value;
    Entries().FWPictavoFunction(command, pointers, slots, results);
    // A result of 0 is still a value, so callers that test the optional treat it as success; only
    // a refused call gives nullopt.
    return results[0];
}

FREObject DeleteColor(const Call& call) {
    PictavoBitmapHandle* h = call.Handle();
    // The answer is null whether or not the job starts, so the host cannot count it from the
    // answer.
    if (h != nullptr && Entries().image_asyn_delete_color != nullptr) {
        Entries().image_asyn_delete_color(h, call.Uint(1), call.Int(2), call.Int(3), call.Float(4, 0.01f),
                                          call.Float(5, 0.0f));
    }
    return nullptr;
}

FREObject DeleteColorAlloc(const Call& call) {
    const int64_t colour = call.Uint(1);
    // Mode and edge pass through uint32_t, so a negative value lands in its 64-bit slot as a large
    // positive one: -1 becomes 4294967295.
    const int64_t mode = static_cast<uint32_t>(call.Int(2));
    const int64_t edge = static_cast<uint32_t>(call.Int(3));
    const std::optional<int32_t> session =
        Command(call, pictavo::kDeleteColorAlloc, nullptr,
                {colour, mode, edge, Thousandths(call.Float(4, 0.01f)), Thousandths(call.Float(5, 0.0f))});
    // The session id is results[0], returned as a Number for later Update and Free calls.
    return session ? NewNumber(*session) : nullptr;
}

FREObject DeleteColorUpdate(const Call& call) {
    // The session id travels in the pointer slot it always had; it is a number, not an address.
    const auto session = static_cast<uintptr_t>(call.Uint(1));
    return Command(call, pictavo::kDeleteColorUpdate, reinterpret_cast<void*>(session),
                   {Thousandths(call.Float(2, 0.01f)), Thousandths(call.Float(3, 0.0f))})
               ? One()
               : nullptr;
}

FREObject DeleteColorFree(const Call& call) {
    return Command(call, pictavo::kDeleteColorFree, nullptr, {}) ? One() : nullptr;
}

FREObject Median(const Call& call) {
    const std::optional<double> radius = NumberAt(call.argc, call.argv, 1);
    // The radius goes to the library in thousandths: 2.5 becomes 2500, and an absent radius gives
    // 1000.
    const int32_t thousandths = radius ? ToInt(*radius * 1000.0, 1000) : 1000;
    // The threshold is capped only from above: 300 becomes 255, while a negative value passes
    // unchanged.
    const int32_t threshold = std::min(call.Int(2), 255);
    return Command(call, pictavo::kMedian, nullptr, {thousandths, threshold}) ? One() : nullptr;
}

// One body serves the synchronous and the background entry; only the command differs. Arguments 1
// to 3 are read unsigned.
template <int32_t kCommand>
FREObject ReplaceColor(const Call& call) {
    return Command(call, kCommand, nullptr, {call.Uint(1), call.Uint(2), call.Uint(3)}) ? One() : nullptr;
}

FREObject CreateBitmapData(const Call& call) {
    // The first bitmap made without a loaded library loads it from the default folder: the wide
    // variant with no folder, then the narrow one only when that fails.
    if (!IsLoaded() && SetDllWorkspaceW(nullptr) != 0) SetDllWorkspaceA(nullptr);
    // Not copied: the handle points at the host bitmap's own pixels with its own stride and
    // orientation.
    PictavoBitmapHandle* handle = MakeHandle(call.context, call.argv[0], false);
    if (handle == nullptr) return nullptr;
    RegisterHandle(handle);
    // The answer is the handle's address as a Number; Call::Handle turns that Number back into the
    // pointer through the registry.
    return NewNumber(static_cast<double>(reinterpret_cast<uintptr_t>(handle)));
}

FREObject RefreshWindow(const Call& call) {
    FREBitmapData2 descriptor{};
    if (FREAcquireBitmapData2(call.argv[0], &descriptor) != FRE_OK) return nullptr;
    // Marks the whole bitmap changed so the host redraws pixels the library wrote.
    FREInvalidateBitmapDataRect(call.argv[0], 0, 0, descriptor.width, descriptor.height);
    FREReleaseBitmapData(call.argv[0]);
    FREObject one = nullptr;
    return FRENewObjectFromInt32(1, &one) == FRE_OK ? one : nullptr;
}

FREObject CloseBitmap(const Call& call) {
    // The library copied what its jobs need when they were queued.
    if (PictavoBitmapHandle* h = call.Handle(); h != nullptr && UnregisterHandle(h)) std::free(h);
    return nullptr;
}

struct Function {
    const char* name;
    // Firewall checks this count before run, so a function may read argv up to this count minus
    // one without checking.
    uint32_t minimumArguments;
    FREObject (*run)(const Call&);
};

// Each entry's position is its index in Firewall and in the error line, so inserting an entry
// changes the line named for every later one.
const Function kFunctions[] = {
    {"setDLLPath", 1, SetDllPath},
    {"ImageSetBrightnessContrast", 3,
     AIR_PICTAVO_FORWARD(image_set_bright_contrast, call.Int(1), call.Int(2), call.Int(3))},
    {"ImageSetHue", 2, AIR_PICTAVO_FORWARD(image_set_hue, call.Int(1), call.Int(2))},
    {"ImageSetSaturation", 2, AIR_PICTAVO_FORWARD(image_set_saturation, call.Int(1), call.Int(2))},
    {"ImageSetLightness", 2, AIR_PICTAVO_FORWARD(image_set_lightness, call.Int(1), call.Int(2))},
    {"ImageSetHSL", 4,
     AIR_PICTAVO_FORWARD(image_set_HSL, call.Int(1), call.Int(2), call.Int(3), call.Int(4))},
    {"ImageSetBrightnessContrastAsyn", 3,
     AIR_PICTAVO_FORWARD(image_asyn_bright_contrast, call.Int(1), call.Int(2), call.Int(3))},
    {"ImageSetHueAsyn", 2, AIR_PICTAVO_FORWARD(image_asyn_hue, call.Int(1), call.Int(2))},
    {"ImageSetSaturationAsyn", 2, AIR_PICTAVO_FORWARD(image_asyn_saturation, call.Int(1), call.Int(2))},
    {"ImageSetLightnessAsyn", 2, AIR_PICTAVO_FORWARD(image_asyn_lightness, call.Int(1), call.Int(2))},
    {"ImageSetHSLAsyn", 4,
     AIR_PICTAVO_FORWARD(image_asyn_HSL, call.Int(1), call.Int(2), call.Int(3), call.Int(4))},
    {"ImageGrayAsyn", 1, AIR_PICTAVO_FORWARD(image_asyn_gray)},
    {"ImageGaussBlurAsyn", 2, AIR_PICTAVO_FORWARD(image_asyn_gauss_blur, call.Int(1))},
    {"ImageNormalOverlayAsyn", 3,
     [](const Call& call) { return WithCover(call, Entries().image_asyn_overlay, call.Int(2)); }},
    {"ImageInvertAsyn", 1, AIR_PICTAVO_FORWARD(image_asyn_inverting)},
    {"ImageManyOverlayAsyn", 3, ManyOverlay},
    {"ImageHighPassAsyn", 3, AIR_PICTAVO_FORWARD(image_asyn_high_pass, call.Int(1), call.Int(2))},
    {"ImageUnsharpMaskAsyn", 4,
     AIR_PICTAVO_FORWARD(image_asyn_unsharp_mask, call.Int(1), call.Int(2), call.Int(3))},
    {"ImageAdjustColorAsyn", 4,
     AIR_PICTAVO_FORWARD(image_asyn_adjust_color, call.Int(1), call.Int(2), call.Int(3))},
    {"ImageThemeSelectAsyn", 2, AIR_PICTAVO_FORWARD(image_asyn_theme_select, call.Int(1))},
    {"ImagePosterizeAsyn", 2, AIR_PICTAVO_FORWARD(image_asyn_posterize, call.Int(1))},
    {"ImageChannelMixerAsyn", 6,
     AIR_PICTAVO_FORWARD(image_asyn_channel_mixer, call.Int(1), call.Int(2), call.Int(3), call.Int(4),
                         call.Int(5))},
    {"ImageCurvesAsyn", 3, Curves},
    {"ImageColorBlanceAsyn", 6,
     AIR_PICTAVO_FORWARD(image_asyn_color_blance, call.Int(1), call.Int(2), call.Int(3), call.Int(4),
                         call.Int(5))},
    {"ImageColorSelectAsyn", 7,
     AIR_PICTAVO_FORWARD(image_asyn_color_selectable, call.Int(1), call.Int(2), call.Int(3), call.Int(4),
                         call.Int(5), call.Int(6))},
    {"ImageColorExposureOffsetGammaAsyn", 4,
     AIR_PICTAVO_FORWARD(image_asyn_color_exposure_offset_gamma, call.Double(1), call.Double(2),
                         call.Double(3))},
    {"ImageColorVibranceSaturationAsyn", 3,
     AIR_PICTAVO_FORWARD(image_asyn_color_vibrance_saturation, call.Int(1), call.Int(2))},
    {"ImagePhotoFilterManualAsyn", 3,
     [](const Call& call) { return WithCover(call, Entries().image_asyn_photo_filter_manual, call.Int(2)); }},
    {"ImageDeleteColor", 1, DeleteColor},
    {"ImageDeleteColorAlloc", 1, DeleteColorAlloc},
    {"ImageDeleteColorUpdate", 3, DeleteColorUpdate},
    {"ImageDeleteColorFree", 3, DeleteColorFree},
    {"ImageMedianFilterAsyn", 3, Median},
    {"ImageAutoReplaceColor", 4, ReplaceColor<pictavo::kReplaceColor>},
    {"ImageAutoReplaceColorAsyn", 4, ReplaceColor<pictavo::kReplaceColorAsyn>},
    {"CreateBitmapData", 1, CreateBitmapData},
    {"RefreshWindow", 1, RefreshWindow},
    {"CloseBitmap", 1, CloseBitmap},
};
constexpr size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];
// Pins the count, so adding or removing a function must also update this number.
static_assert(kFunctionCount == 38);

// The line an error event names for a fault in function `index`.
constexpr int kFirstLine = 701;

// The one firewall: every function runs under the fault guard; a fault becomes an "Air_Error"
// event and the answer null.
template <size_t kIndex>
FREObject Firewall(FREContext context, void*, uint32_t argc, FREObject argv[]) {
    const Function& function = kFunctions[kIndex];
    // Too few arguments or a null argv refuses quietly: null, with no error event.
    if (argc < function.minimumArguments || argv == nullptr) return nullptr;
    FREObject answer = nullptr;
    const Call call{context, argc, argv};
    // The function runs inside the fault guard; answer is written only if run returns normally.
    const uint32_t code = platform::guard::Guarded([&] { answer = function.run(call); });
    if (code == platform::guard::kNoException) return answer;
    // The line is kFirstLine plus the index: setDLLPath at index 0 names 701, CloseBitmap at index
    // 37 names 738.
    DispatchErrorEvent(context, code, "AirPictavo", function.name, kFirstLine + static_cast<int>(kIndex));
    return nullptr;
}

template <size_t... kIndex>
std::vector<FRENamedFunction> MakeTable(std::index_sequence<kIndex...>) {
    // One Firewall instance per index, because the runtime's call carries no index to pick the
    // entry by; no function data is attached.
    return {FRENamedFunction{Text(kFunctions[kIndex].name), nullptr, Firewall<kIndex>}...};
}

// Built once; the host copies it into each context.
const std::vector<FRENamedFunction>& Table() {
    // A function-local static, built on first use and kept for the life of the process, so the
    // pointer handed to the runtime stays valid.
    static const std::vector<FRENamedFunction> table = MakeTable(std::make_index_sequence<kFunctionCount>());
    return table;
}

void ContextInitializer(void*, const uint8_t*, FREContext, uint32_t* numFunctionsToSet,
                        const FRENamedFunction** functionsToSet) {
    // Every context gets the same table; null out-pointers leave nothing set.
    if (numFunctionsToSet == nullptr || functionsToSet == nullptr) return;
    *numFunctionsToSet = static_cast<uint32_t>(Table().size());
    *functionsToSet = Table().data();
}

// Nothing per context to release: handles are freed by CloseBitmap or at extension finalization,
// not with their context.
void ContextFinalizer(FREContext) {}

}  // namespace

}  // namespace air_pictavo

#define AIR_PICTAVO_EXPORT __attribute__((visibility("default")))

extern "C" {

AIR_PICTAVO_EXPORT void ExtInitializerVB(void** extDataToSet, FREContextInitializer* ctxInitializerToSet,
                                         FREContextFinalizer* ctxFinalizerToSet) {
    if (extDataToSet != nullptr) *extDataToSet = nullptr;
    if (ctxInitializerToSet != nullptr) *ctxInitializerToSet = air_pictavo::ContextInitializer;
    if (ctxFinalizerToSet != nullptr) *ctxFinalizerToSet = air_pictavo::ContextFinalizer;
}

AIR_PICTAVO_EXPORT void ExtFinalizerVB(void*) {
    // Handles the application never closed go with the extension (jobs worked on copies).
    if (platform::guard::Guarded([] {
            // Unloading first ends the library's jobs, which call back into this extension, before
            // any handle is freed.
            air_pictavo::UnloadPictavo();
            air_pictavo::FreeAllHandles();
        }) != platform::guard::kNoException) {
        std::printf("%s error\n", "ExtFinalizerVB");
    }
}

// Identifies this build of the extension.
AIR_PICTAVO_EXPORT int32_t air_pictavo_for_32bit_release() {
    return 1;
}

}  // extern "C"
