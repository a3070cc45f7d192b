#pragma once

// What the recognition extension and its library share, laid out for 64-bit builds: the fields
// of camera and gesture objects the extension reads or writes, the snapshot record, the status
// event record and the one entry with its numbered commands. Lists, names and records the
// library returns are malloc'ed by it and freed by the extension (one C library on both sides).

#include <cstddef>
#include <cstdint>

struct GnostaStatusEvent;
using GnostaStatusFunction = void (*)(GnostaStatusEvent* event);

// The head every camera and gesture object starts with; the library keeps its own state after it.
struct GnostaObjectHead {
    uint8_t reserved[16];
    int32_t frameState;  // 0: no frame to hand out yet (cameras)
    int32_t width;       // frame size in pixels (cameras)
    int32_t height;
    uint8_t reserved2[12];
    GnostaStatusFunction statusFunction;  // written by the extension right after Alloc
    void* context;                        // the host context that made the object
};
static_assert(offsetof(GnostaObjectHead, frameState) == 16);
static_assert(offsetof(GnostaObjectHead, width) == 20);
static_assert(offsetof(GnostaObjectHead, height) == 24);
static_assert(offsetof(GnostaObjectHead, statusFunction) == 40);
static_assert(offsetof(GnostaObjectHead, context) == 48);
static_assert(sizeof(GnostaObjectHead) == 56);

// Command 17's answer: packed top-down 0xAARRGGBB pixels.
struct GnostaSnapshot {
    int32_t width;
    int32_t height;
    uint8_t reserved[16];
    uint32_t* pixels;
};
static_assert(offsetof(GnostaSnapshot, width) == 0);
static_assert(offsetof(GnostaSnapshot, height) == 4);
static_assert(offsetof(GnostaSnapshot, pixels) == 24);
static_assert(sizeof(GnostaSnapshot) == 32);

struct GnostaStatusEvent {
    const char* code;  // required
    const char* type;  // required
    char* data;        // JSON inserted as it is; null or empty counts as {}
    const char* desc;  // null counts as empty
    void* context;     // the host context to dispatch to
    int64_t id;        // required non-zero
    int32_t inPlace;   // non-zero: data's buffer receives the whole event text
    int32_t padding;
    const char* sec;  // null counts as empty
};
static_assert(offsetof(GnostaStatusEvent, code) == 0);
static_assert(offsetof(GnostaStatusEvent, type) == 8);
static_assert(offsetof(GnostaStatusEvent, data) == 16);
static_assert(offsetof(GnostaStatusEvent, desc) == 24);
static_assert(offsetof(GnostaStatusEvent, context) == 32);
static_assert(offsetof(GnostaStatusEvent, id) == 40);
static_assert(offsetof(GnostaStatusEvent, inPlace) == 48);
static_assert(offsetof(GnostaStatusEvent, sec) == 56);
static_assert(sizeof(GnostaStatusEvent) == 64);

// The library's one entry: a numbered command with ten pointer slots, ten integer slots and ten
// result slots (all zero but those the command uses); returns the command's 32-bit result.
extern "C" int32_t FWGnostaFunction(int32_t command, void* pointers[10], int64_t values[10],
                                    void* results[10]);
using GnostaFunction = int32_t (*)(int32_t, void* [10], int64_t[10], void* [10]);

namespace gnosta {

inline constexpr const char* kLibraryName = "libgnosta.so";
inline constexpr const char* kEntryName = "FWGnostaFunction";
inline constexpr int kMaxDevices = 10;

enum Command : int32_t {
    kRecogAlloc = 1,      // p0 pixels, v0 bytes, v1 width, v2 height -> r0 object
    kRecogFree = 2,       // p0 object
    kRecogPushFrame = 3,  // p0 object, p1 pixels, v0 bytes -> number of regions
    kRecogPoints = 4,     // p0 object, p1 pixels, v0 bytes, v1 luma threshold -> r0 list, count of ints
    kRecogSet = 5,        // p0 object, p1 name, p2 value -> non-zero when taken
    kCameraAlloc = 8,     // -> r0 object
    kCameraOpen = 9,      // p0 object, v0 device index -> 1, or -1 for no such device
    kCameraFree = 10,     // p0 object
    kCameraCount = 11,    // p0 object -> frames made since it was opened
    kCameraStatus = 12,   // p0 object -> status (kCamera*)
    kCameraFrame = 14,    // p0 object, p1 pixels, v0 bytes -> 1 when the newest frame was copied
    kCameraDevices = 15,  // -> r0..r(n-1) names, n
    kCameraSet = 16,      // p0 object, p1 name, p2 value -> 1 when taken
    kSnapScreen = 17,     // -> r0 GnostaSnapshot*
    kGestureAlloc = 18,   // v0 width, v1 height -> r0 object
    kGesturePush = 19,    // p0 object, p1 pixels, v0 bytes -> 1 when taken
    kGestureFree = 20,    // p0 object
    kGestureSet = 21,     // p0 object, p1 name, p2 value -> 1 when taken
};

enum CameraStatus : int32_t { kCameraFailed = -1, kCameraClosed = 0, kCameraOpening = 1, kCameraRunning = 2 };

}  // namespace gnosta
