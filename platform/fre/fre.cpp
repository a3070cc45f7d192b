// The value objects and the C calls extensions make on them.
#include "platform/fre/fre.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

#include "platform/fre/FreInternal.h"

namespace fre::detail {

namespace {

// Every live value, keyed by its own address: the FREObject handed to an extension is the Value's
// pointer, so Find can tell a live handle from a stale or foreign pointer by a map lookup instead
// of dereferencing it.
struct Store {
    std::mutex lock;
    std::unordered_map<const void*, std::unique_ptr<Value>> values;
};

// Never destroyed: extension threads may still dispatch while the process exits.
Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

// Maps each context to its event queue; the shared_ptr lets Dispatch keep using a queue after
// dropping the registry lock, even if UnregisterQueue erases the entry meanwhile.
struct Registry {
    std::mutex lock;
    std::unordered_map<FREContext, std::shared_ptr<EventQueue>> queues;
};

// Never destroyed, like the store, so Dispatch from another thread during exit still finds a
// registry.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// Nesting depth of host-to-extension calls on this thread; a count rather than a flag, so a nested
// Enter/Leave pair keeps the thread marked until the outermost LeaveRuntime.
thread_local int runtimeDepth = 0;

std::mutex layoutLock;
// Read once per new bitmap under layoutLock, so a bitmap keeps the padding and orientation it was
// made with when the layout changes later.
BitmapLayout layout;

}  // namespace

BitmapLayout CurrentBitmapLayout() noexcept {
    std::lock_guard<std::mutex> guard(layoutLock);
    return layout;
}

void SetCurrentBitmapLayout(BitmapLayout chosen) noexcept {
    std::lock_guard<std::mutex> guard(layoutLock);
    layout = chosen;
}

// Maps (x, y), with y = 0 the top row, to an index into pixels. Example: height 4, stride 10,
// invertedY, (2, 0) gives row 3 and index 32. It expects y < height.
size_t StorageIndex(const Value& bitmap, uint32_t x, uint32_t y) noexcept {
    const uint32_t row = bitmap.invertedY ? bitmap.height - 1 - y : y;
    return static_cast<size_t>(row) * bitmap.stride + x;
}

// Takes ownership and returns the Value's address as its handle; null for a null value or when the
// map cannot grow.
FREObject Add(std::unique_ptr<Value> value) noexcept {
    if (!value) return nullptr;
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    FREObject key = value.get();
    try {
        store.values.emplace(key, std::move(value));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return key;
}

// The returned pointer is used after the lock is released; in this file only RemoveAll takes
// values out of the store.
Value* Find(FREObject object) noexcept {
    if (object == nullptr) return nullptr;
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    const auto found = store.values.find(object);
    return found == store.values.end() ? nullptr : found->second.get();
}

// Swaps the map out under the lock so the Values are destroyed by the local map after the guard
// ends, not while the store lock is held; every handle given out so far stops being found.
void RemoveAll() noexcept {
    Store& store = TheStore();
    std::unordered_map<const void*, std::unique_ptr<Value>> values;
    {
        std::lock_guard<std::mutex> guard(store.lock);
        values.swap(store.values);
    }
}

bool OnRuntimeThread() noexcept {
    return runtimeDepth > 0;
}
// EnterRuntime and LeaveRuntime must pair on the same thread, or OnRuntimeThread stays wrong for
// that thread.
void EnterRuntime() noexcept {
    ++runtimeDepth;
}
void LeaveRuntime() noexcept {
    --runtimeDepth;
}

// Replaces any queue already registered for the context; an allocation failure leaves it
// unregistered, so Dispatch to it later returns false.
void RegisterQueue(FREContext context, std::shared_ptr<EventQueue> queue) noexcept {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    try {
        registry.queues[context] = std::move(queue);
    } catch (const std::bad_alloc&) {
    }
}

void UnregisterQueue(FREContext context) noexcept {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.queues.erase(context);
}

// Copies the queue pointer under the registry lock, then appends under the queue's own lock, so
// the two locks are never held together; waiters are notified after the queue lock is released.
// False for an unknown context or a failed allocation.
bool Dispatch(FREContext context, const char* code, const char* level) noexcept {
    std::shared_ptr<EventQueue> queue;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        const auto found = registry.queues.find(context);
        if (found == registry.queues.end()) return false;
        queue = found->second;
    }
    try {
        host::StatusEvent event{code, level};
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->events.push_back(std::move(event));
    } catch (const std::bad_alloc&) {
        return false;
    }
    queue->ready.notify_all();
    return true;
}

}  // namespace fre::detail

namespace {

using fre::detail::Kind;
using fre::detail::Value;

// Both sides are limited to 8191 and the area to 16777215 pixels, so 4096x4096 (16777216) is
// refused while 4096x4095 is accepted.
constexpr uint32_t kMaxBitmapSide = 8191;
constexpr uint32_t kPaddingPattern = 0x5AA5C33Cu;
constexpr uint64_t kMaxBitmapPixels = 16777215;

// Can throw std::bad_alloc; the C entry points reach it inside Guarded.
std::unique_ptr<Value> Make(Kind kind) {
    auto value = std::make_unique<Value>();
    value->kind = kind;
    return value;
}

// Writes *object only on success, so a failed call leaves the caller's handle as it was.
FREResult Publish(std::unique_ptr<Value> value, FREObject* object) {
    FREObject made = fre::detail::Add(std::move(value));
    if (made == nullptr) return FRE_OUT_OF_MEMORY;
    *object = made;
    return FRE_OK;
}

// Looks an object up for a call that needs a value of `kind`.
FREResult Lookup(FREObject object, Kind kind, Value** value) {
    // The order decides which error wins: thread first, then a null handle counts as a type
    // mismatch rather than an invalid object, and the kind is checked last.
    if (!fre::detail::OnRuntimeThread()) return FRE_WRONG_THREAD;
    if (object == nullptr) return FRE_TYPE_MISMATCH;
    Value* found = fre::detail::Find(object);
    if (found == nullptr) return FRE_INVALID_OBJECT;
    if (found->kind != kind) return FRE_TYPE_MISMATCH;
    *value = found;
    return FRE_OK;
}

// NaN fails the comparisons. 3.0 in [0, 10] is true; 3.5 is false.
bool IntegralIn(double number, double low, double high) {
    return number >= low && number <= high && std::trunc(number) == number;
}

// Opaque bitmaps take alpha 255, so their channels pass unchanged. Rounded as (c·a + 127) / 255:
// 0x80FF0000 with transparency gives a = 128, red (255·128 + 127) / 255 = 128, so 0x80800000.
uint32_t Premultiply(uint32_t argb, bool transparent) {
    const uint32_t a = transparent ? argb >> 24 : 0xFFu;
    auto channel = [a](uint32_t c) { return (c * a + 127u) / 255u; };
    return a << 24 | channel(argb >> 16 & 0xFFu) << 16 | channel(argb >> 8 & 0xFFu) << 8 |
           channel(argb & 0xFFu);
}

// The error is an Object value whose text is the class name; if Add fails, *thrownException is
// null. The result is FRE_SCRIPT_ERROR either way.
FREResult Thrown(const char* errorClass, FREObject* thrownException) {
    if (thrownException != nullptr) {
        auto error = Make(Kind::Object);
        error->text = errorClass;
        *thrownException = fre::detail::Add(std::move(error));
    }
    return FRE_SCRIPT_ERROR;
}

// A single integral Number from 0 to 4294967295 gives that many nulls (3 gives [null, null,
// null]). Any other single argument, such as 2.5, a String or null, becomes a one-element array;
// no arguments give an empty array.
FREResult NewArrayObject(uint32_t argc, FREObject argv[], FREObject* object) {
    auto array = Make(Kind::Array);
    const Value* single = argc == 1 ? fre::detail::Find(argv[0]) : nullptr;
    if (single != nullptr && single->kind == Kind::Number && IntegralIn(single->number, 0, 4294967295.0)) {
        array->elements.assign(static_cast<size_t>(single->number), nullptr);
    } else {
        array->elements.assign(argv, argv + argc);
    }
    return Publish(std::move(array), object);
}

// A script's conversion of a Number to int or uint: truncated, wrapped modulo 2^32.
uint32_t ScriptUint32(double number) {
    if (!std::isfinite(number)) return 0;
    // Example: -1 truncates and wraps to -1, then adding 2^32 gives 4294967295; 4294967297 wraps
    // to 1.
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    return static_cast<uint32_t>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped);
}

FREResult NewBitmapObject(uint32_t argc, FREObject argv[], FREObject* object, FREObject* thrownException) {
    if (argc < 2) return Thrown("ArgumentError", thrownException);
    const Value* width = fre::detail::Find(argv[0]);
    const Value* height = fre::detail::Find(argv[1]);
    const Value* transparent = argc > 2 ? fre::detail::Find(argv[2]) : nullptr;
    const Value* fill = argc > 3 ? fre::detail::Find(argv[3]) : nullptr;
    if (width == nullptr || width->kind != Kind::Number || height == nullptr ||
        height->kind != Kind::Number ||
        (argc > 2 && (transparent == nullptr || transparent->kind != Kind::Boolean)) ||
        (argc > 3 && (fill == nullptr || fill->kind != Kind::Number))) {
        return Thrown("TypeError", thrownException);
    }
    // Values of 2^31 and above become negative here and so fail w < 1. A width of -5 wraps to
    // 4294967291, which reads as -5 and is refused with ArgumentError.
    const auto w = static_cast<int32_t>(ScriptUint32(width->number));
    const auto h = static_cast<int32_t>(ScriptUint32(height->number));
    if (w < 1 || h < 1 || w > static_cast<int32_t>(kMaxBitmapSide) ||
        h > static_cast<int32_t>(kMaxBitmapSide) ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxBitmapPixels) {
        return Thrown("ArgumentError", thrownException);
    }
    auto bitmap = Make(Kind::Bitmap);
    bitmap->width = static_cast<uint32_t>(w);
    bitmap->height = static_cast<uint32_t>(h);
    // Transparency defaults to true when the third argument is absent; the fill defaults to opaque
    // white.
    bitmap->transparent = transparent == nullptr || transparent->boolean;
    const uint32_t argb = fill != nullptr ? ScriptUint32(fill->number) : 0xFFFFFFFFu;
    const fre::detail::BitmapLayout layout = fre::detail::CurrentBitmapLayout();
    // Each row carries rowPadding extra pixels; only the first width of them are filled, and the
    // padding keeps kPaddingPattern.
    bitmap->stride = bitmap->width + layout.rowPadding;
    bitmap->invertedY = layout.invertedY;
    // Padding holds a pattern no picture fills with, so that code writing into it shows.
    bitmap->pixels.assign(static_cast<size_t>(bitmap->stride) * bitmap->height, kPaddingPattern);
    const uint32_t filled = Premultiply(argb, bitmap->transparent);
    for (uint32_t y = 0; y < bitmap->height; ++y) {
        // Goes through StorageIndex so that each logical row lands on its stored row in an
        // inverted layout as well.
        std::fill_n(bitmap->pixels.begin() + fre::detail::StorageIndex(*bitmap, 0, y), bitmap->width, filled);
    }
    return Publish(std::move(bitmap), object);
}

// Turns std::bad_alloc from fn into FRE_OUT_OF_MEMORY; any other exception reaching this noexcept
// boundary ends in std::terminate.
template <typename Fn>
FREResult Guarded(Fn&& fn) noexcept {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return FRE_OUT_OF_MEMORY;
    }
}

}  // namespace

extern "C" {

// Unlike Lookup, a null handle is a valid value here and reads as FRE_TYPE_NULL.
FRE_API FREResult FREGetObjectType(FREObject object, FREObjectType* objectType) {
    if (!fre::detail::OnRuntimeThread()) return FRE_WRONG_THREAD;
    if (objectType == nullptr) return FRE_INVALID_ARGUMENT;
    if (object == nullptr) {
        *objectType = FRE_TYPE_NULL;
        return FRE_OK;
    }
    const Value* value = fre::detail::Find(object);
    if (value == nullptr) return FRE_INVALID_OBJECT;
    switch (value->kind) {
        case Kind::Boolean:
            *objectType = FRE_TYPE_BOOLEAN;
            break;
        case Kind::Number:
            *objectType = FRE_TYPE_NUMBER;
            break;
        case Kind::String:
            *objectType = FRE_TYPE_STRING;
            break;
        case Kind::Array:
            *objectType = FRE_TYPE_ARRAY;
            break;
        case Kind::Bitmap:
            *objectType = FRE_TYPE_BITMAPDATA;
            break;
        case Kind::Object:
            *objectType = FRE_TYPE_OBJECT;
            break;
    }
    return FRE_OK;
}

FRE_API FREResult FREGetObjectAsInt32(FREObject object, int32_t* value) {
    Value* number = nullptr;
    if (const FREResult r = Lookup(object, Kind::Number, &number); r != FRE_OK) return r;
    if (value == nullptr) return FRE_INVALID_ARGUMENT;
    if (!IntegralIn(number->number, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max())) {
        return FRE_TYPE_MISMATCH;
    }
    *value = static_cast<int32_t>(number->number);
    return FRE_OK;
}

FRE_API FREResult FREGetObjectAsUint32(FREObject object, uint32_t* value) {
    Value* number = nullptr;
    if (const FREResult r = Lookup(object, Kind::Number, &number); r != FRE_OK) return r;
    if (value == nullptr) return FRE_INVALID_ARGUMENT;
    if (!IntegralIn(number->number, 0, std::numeric_limits<uint32_t>::max())) return FRE_TYPE_MISMATCH;
    *value = static_cast<uint32_t>(number->number);
    return FRE_OK;
}

// Any Number reads, fractions and NaN included.
FRE_API FREResult FREGetObjectAsDouble(FREObject object, double* value) {
    Value* number = nullptr;
    if (const FREResult r = Lookup(object, Kind::Number, &number); r != FRE_OK) return r;
    if (value == nullptr) return FRE_INVALID_ARGUMENT;
    *value = number->number;
    return FRE_OK;
}

FRE_API FREResult FREGetObjectAsBool(FREObject object, uint32_t* value) {
    Value* boolean = nullptr;
    if (const FREResult r = Lookup(object, Kind::Boolean, &boolean); r != FRE_OK) return r;
    if (value == nullptr) return FRE_INVALID_ARGUMENT;
    *value = boolean->boolean ? 1u : 0u;
    return FRE_OK;
}

// Points into the value's own string, which lives in the store until RemoveAll; the length counts
// bytes, embedded NULs included.
FRE_API FREResult FREGetObjectAsUTF8(FREObject object, uint32_t* length, const uint8_t** value) {
    Value* text = nullptr;
    if (const FREResult r = Lookup(object, Kind::String, &text); r != FRE_OK) return r;
    if (length == nullptr || value == nullptr) return FRE_INVALID_ARGUMENT;
    *length = static_cast<uint32_t>(text->text.size());
    *value = reinterpret_cast<const uint8_t*>(text->text.c_str());
    return FRE_OK;
}

// Every int32 and uint32 converts to double exactly, so all three constructors produce the same
// Number kind.
FRE_API FREResult FRENewObjectFromInt32(int32_t value, FREObject* object) {
    return FRENewObjectFromDouble(value, object);
}

FRE_API FREResult FRENewObjectFromUint32(uint32_t value, FREObject* object) {
    return FRENewObjectFromDouble(value, object);
}

FRE_API FREResult FRENewObjectFromDouble(double value, FREObject* object) {
    if (!fre::detail::OnRuntimeThread()) return FRE_WRONG_THREAD;
    if (object == nullptr) return FRE_INVALID_ARGUMENT;
    return Guarded([&] {
        auto number = Make(Kind::Number);
        number->number = value;
        return Publish(std::move(number), object);
    });
}

FRE_API FREResult FRENewObjectFromBool(uint32_t value, FREObject* object) {
    if (!fre::detail::OnRuntimeThread()) return FRE_WRONG_THREAD;
    if (object == nullptr) return FRE_INVALID_ARGUMENT;
    return Guarded([&] {
        auto boolean = Make(Kind::Boolean);
        boolean->boolean = value != 0;
        return Publish(std::move(boolean), object);
    });
}

FRE_API FREResult FRENewObjectFromUTF8(uint32_t length, const uint8_t* value, FREObject* object) {
    if (!fre::detail::OnRuntimeThread()) return FRE_WRONG_THREAD;
    // A null pointer is allowed only with length 0, which makes an empty string.
    if (object == nullptr || (value == nullptr && length > 0)) return FRE_INVALID_ARGUMENT;
    return Guarded([&] {
        auto text = Make(Kind::String);
        if (length > 0) text->text.assign(reinterpret_cast<const char*>(value), length);
        return Publish(std::move(text), object);
    });
}

// Clears *thrownException first, so only FRE_SCRIPT_ERROR leaves an error object there. Each
// non-null argument must be live before any constructor runs; null arguments are allowed. Class
// names must match exactly, case included.
FRE_API FREResult FRENewObject(const uint8_t* className, uint32_t argc, FREObject argv[], FREObject* object,
                               FREObject* thrownException) {
    if (!fre::detail::OnRuntimeThread()) return FRE_WRONG_THREAD;
    if (thrownException != nullptr) *thrownException = nullptr;
    if (className == nullptr || object == nullptr || (argv == nullptr && argc > 0))
        return FRE_INVALID_ARGUMENT;
    for (uint32_t i = 0; i < argc; ++i) {
        if (argv[i] != nullptr && fre::detail::Find(argv[i]) == nullptr) return FRE_INVALID_OBJECT;
    }
    const char* name = reinterpret_cast<const char*>(className);
    return Guarded([&] {
        if (std::strcmp(name, "Array") == 0) return NewArrayObject(argc, argv, object);
        if (std::strcmp(name, "flash.display.BitmapData") == 0) {
            return NewBitmapObject(argc, argv, object, thrownException);
        }
        return FRE_NO_SUCH_NAME;
    });
}

FRE_API FREResult FREGetArrayLength(FREObject arrayOrVector, uint32_t* length) {
    Value* array = nullptr;
    if (const FREResult r = Lookup(arrayOrVector, Kind::Array, &array); r != FRE_OK) return r;
    if (length == nullptr) return FRE_INVALID_ARGUMENT;
    *length = static_cast<uint32_t>(array->elements.size());
    return FRE_OK;
}

// Shrinking drops trailing handles without releasing those values, which stay in the store;
// growing appends nulls.
FRE_API FREResult FRESetArrayLength(FREObject arrayOrVector, uint32_t length) {
    Value* array = nullptr;
    if (const FREResult r = Lookup(arrayOrVector, Kind::Array, &array); r != FRE_OK) return r;
    return Guarded([&] {
        array->elements.resize(length, nullptr);
        return FRE_OK;
    });
}

// Holes made by growing read back as null handles.
FRE_API FREResult FREGetArrayElementAt(FREObject arrayOrVector, uint32_t index, FREObject* value) {
    Value* array = nullptr;
    if (const FREResult r = Lookup(arrayOrVector, Kind::Array, &array); r != FRE_OK) return r;
    if (value == nullptr || index >= array->elements.size()) return FRE_INVALID_ARGUMENT;
    *value = array->elements[index];
    return FRE_OK;
}

FRE_API FREResult FRESetArrayElementAt(FREObject arrayOrVector, uint32_t index, FREObject value) {
    Value* array = nullptr;
    if (const FREResult r = Lookup(arrayOrVector, Kind::Array, &array); r != FRE_OK) return r;
    if (value != nullptr && fre::detail::Find(value) == nullptr) return FRE_INVALID_OBJECT;
    return Guarded([&] {
        // Widened before adding 1: index 0xFFFFFFFF would wrap to 0 in 32 bits, while as size_t it
        // asks for 2^32 elements.
        if (index >= array->elements.size()) array->elements.resize(static_cast<size_t>(index) + 1, nullptr);
        array->elements[index] = value;
        return FRE_OK;
    });
}

// One acquisition at a time: a second call before FREReleaseBitmapData gives FRE_ILLEGAL_STATE.
// The descriptor points straight into the pixels vector, with padding rows included in
// lineStride32, and always reports premultiplied pixels.
FRE_API FREResult FREAcquireBitmapData2(FREObject object, FREBitmapData2* descriptorToSet) {
    Value* bitmap = nullptr;
    if (const FREResult r = Lookup(object, Kind::Bitmap, &bitmap); r != FRE_OK) return r;
    if (descriptorToSet == nullptr) return FRE_INVALID_ARGUMENT;
    if (bitmap->acquired) return FRE_ILLEGAL_STATE;
    bitmap->acquired = true;
    *descriptorToSet = FREBitmapData2{bitmap->width,
                                      bitmap->height,
                                      bitmap->transparent ? 1u : 0u,
                                      1u,
                                      bitmap->stride,
                                      bitmap->invertedY ? 1u : 0u,
                                      bitmap->pixels.data()};
    return FRE_OK;
}

FRE_API FREResult FREReleaseBitmapData(FREObject object) {
    Value* bitmap = nullptr;
    if (const FREResult r = Lookup(object, Kind::Bitmap, &bitmap); r != FRE_OK) return r;
    if (!bitmap->acquired) return FRE_ILLEGAL_STATE;
    bitmap->acquired = false;
    return FRE_OK;
}

FRE_API FREResult FREInvalidateBitmapDataRect(FREObject object, uint32_t x, uint32_t y, uint32_t width,
                                              uint32_t height) {
    Value* bitmap = nullptr;
    if (const FREResult r = Lookup(object, Kind::Bitmap, &bitmap); r != FRE_OK) return r;
    if (!bitmap->acquired) return FRE_ILLEGAL_STATE;
    // Summed in 64 bits: x = 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits and pass the
    // bound. A zero-sized rectangle inside the bitmap is accepted; rectangles are appended, not
    // merged.
    if (uint64_t{x} + width > bitmap->width || uint64_t{y} + height > bitmap->height)
        return FRE_INVALID_ARGUMENT;
    return Guarded([&] {
        bitmap->invalidated.push_back(fre::host::Rect{x, y, width, height});
        return FRE_OK;
    });
}

// There is no thread check, so any thread may call it. An unknown context and a failed allocation
// both come back as FRE_INVALID_ARGUMENT.
FRE_API FREResult FREDispatchStatusEventAsync(FREContext ctx, const uint8_t* code, const uint8_t* level) {
    if (code == nullptr || level == nullptr) return FRE_INVALID_ARGUMENT;
    return fre::detail::Dispatch(ctx, reinterpret_cast<const char*>(code),
                                 reinterpret_cast<const char*>(level))
               ? FRE_OK
               : FRE_INVALID_ARGUMENT;
}

}  // extern "C"
