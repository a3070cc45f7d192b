#pragma once

// State shared by the value calls (fre.cpp) and the host side (FreHost.cpp).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fre/FreHost.h"

namespace fre::detail {

enum class Kind { Boolean, Number, String, Array, Bitmap, Object };

struct Value {
    Kind kind = Kind::Object;
    bool boolean = false;
    double number = 0.0;
    std::string text;  // a String's bytes, or an Object's class name
    std::vector<FREObject> elements;
    // BitmapData
    uint32_t width = 0;
    uint32_t height = 0;
    bool transparent = true;
    bool acquired = false;
    // Rows of `stride` pixels, bottom row first when invertedY; the storage never moves while
    // the value lives, so an address lent once stays the bitmap's.
    uint32_t stride = 0;
    bool invertedY = false;
    std::vector<uint32_t> pixels;
    std::vector<host::Rect> invalidated;
};

// Adds a value to the store; null when memory runs out.
FREObject Add(std::unique_ptr<Value> value) noexcept;
// The live value behind an object, or null (also for the null value).
Value* Find(FREObject object) noexcept;
// The layout new bitmaps get (host::SetBitmapLayout).
struct BitmapLayout {
    uint32_t rowPadding = 0;
    bool invertedY = false;
};
BitmapLayout CurrentBitmapLayout() noexcept;
void SetCurrentBitmapLayout(BitmapLayout chosen) noexcept;
// Index in a bitmap's storage of pixel (x, y), y counted from the top.
size_t StorageIndex(const Value& bitmap, uint32_t x, uint32_t y) noexcept;

// Frees every value.
void RemoveAll() noexcept;

// Per-thread depth of calls from the host into an extension.
bool OnRuntimeThread() noexcept;
void EnterRuntime() noexcept;
void LeaveRuntime() noexcept;

// A context's event queue, registered while the context lives so that dispatches from other
// threads find it or fail cleanly.
struct EventQueue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<host::StatusEvent> events;
};
void RegisterQueue(FREContext context, std::shared_ptr<EventQueue> queue) noexcept;
void UnregisterQueue(FREContext context) noexcept;
// Queues the event; false when the context is not registered.
bool Dispatch(FREContext context, const char* code, const char* level) noexcept;

}  // namespace fre::detail
