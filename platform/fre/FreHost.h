#pragma once

// The host side of the runtime stand-in: what the real host would do with an extension
// (load it, make contexts, call their functions by name, receive status events) and the
// values it passes and reads back. Nothing here throws.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fre/fre.h"

namespace fre::host {

// ---- Values. The host makes them without the thread rule of the C calls.
FRE_API FREObject NewBool(bool value);
FRE_API FREObject NewInt(int32_t value);
FRE_API FREObject NewUint(uint32_t value);
FRE_API FREObject NewDouble(double value);
FRE_API FREObject NewString(std::string_view utf8);
FRE_API FREObject NewArray(const std::vector<FREObject>& elements);
// fillArgb is straight (not premultiplied) 0xAARRGGBB; an opaque bitmap ignores its alpha.
// Null for the sizes FRENewObject refuses.
FRE_API FREObject NewBitmap(uint32_t width, uint32_t height, bool transparent, uint32_t fillArgb);

// FRE_TYPE_NULL for the null value; nullopt for an object that is not a live value.
FRE_API std::optional<FREObjectType> TypeOf(FREObject object);
FRE_API std::optional<bool> AsBool(FREObject object);
FRE_API std::optional<int32_t> AsInt(FREObject object);  // integral Numbers in range only
FRE_API std::optional<double> AsDouble(FREObject object);
FRE_API std::optional<std::string> AsString(FREObject object);
FRE_API std::optional<std::vector<FREObject>> AsArray(FREObject object);
// The class name of an FRE_TYPE_OBJECT value (e.g. "ArgumentError").
FRE_API std::optional<std::string> ClassOf(FREObject object);

struct Rect {
    uint32_t x, y, width, height;
    bool operator==(const Rect&) const = default;
};

// The memory layout of the bitmaps made from now on (a host chooses it, as a real runtime
// may): rowPadding unused pixels after each row (lineStride32 = width + rowPadding) and the
// bottom row first when invertedY. Bitmaps made earlier keep theirs. Default: packed, top-down.
FRE_API void SetBitmapLayout(uint32_t rowPadding, bool invertedY);

// A copy of a bitmap's state, whatever its memory layout.
struct BitmapState {
    uint32_t width = 0;
    uint32_t height = 0;
    bool transparent = true;
    bool acquired = false;
    std::vector<uint32_t> pixels;   // premultiplied 0xAARRGGBB, rows packed, top row first
    std::vector<Rect> invalidated;  // every FREInvalidateBitmapDataRect, in order
};
FRE_API std::optional<BitmapState> BitmapOf(FREObject bitmap);
// Packed and top row first, as BitmapState. False unless a bitmap that is not acquired and
// pixels.size() == width * height.
FRE_API bool SetBitmapPixels(FREObject bitmap, const std::vector<uint32_t>& pixels);

// Frees every value made so far; their FREObjects become invalid.
FRE_API void ReleaseValues();

// Marks the calling thread as the runtime's for the scope, as a call into an extension does,
// so that a host (or a test) may use the C calls directly.
class FRE_API RuntimeThreadScope {
  public:
    RuntimeThreadScope();
    ~RuntimeThreadScope();
    RuntimeThreadScope(const RuntimeThreadScope&) = delete;
    RuntimeThreadScope& operator=(const RuntimeThreadScope&) = delete;
};

// ---- Extensions, contexts, events.
struct StatusEvent {
    std::string code;
    std::string level;
};

class Extension;

// One context of an extension, owned by it.
class FRE_API Context {
  public:
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    FREContext Handle() const;
    // The published names, in the order of the table.
    std::vector<std::string> FunctionNames() const;
    // Runs the named function on the calling thread; nullopt when the context has none of that name.
    std::optional<FREObject> Call(std::string_view name, const std::vector<FREObject>& args = {});
    // The oldest queued status event, waiting up to `timeout` for one.
    std::optional<StatusEvent> WaitEvent(std::chrono::milliseconds timeout);
    // Every queued event, oldest first, without waiting.
    std::vector<StatusEvent> TakeEvents();

  private:
    friend class Extension;
    struct Impl;
    explicit Context(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class FRE_API Extension {
  public:
    // Loads the library and runs the named initializer; null with a reason in *error on failure.
    static std::unique_ptr<Extension> Load(const std::string& path, const std::string& initializer,
                                           const std::string& finalizer, std::string* error = nullptr);
    // Disposes the contexts left, runs the finalizer and unloads the library.
    ~Extension();
    Extension(const Extension&) = delete;
    Extension& operator=(const Extension&) = delete;

    // Runs the context initializer; the context lives until DisposeContext or the extension's end.
    Context* CreateContext(const std::string& type = "");
    // Runs the context finalizer, then destroys the context; returns the events still queued
    // (those dispatched during the finalizer included).
    std::vector<StatusEvent> DisposeContext(Context* context);

  private:
    struct Impl;
    explicit Extension(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace fre::host
