#pragma once

// The records the image-adjustment extension and the image library exchange, laid out for a
// 64-bit build (addresses are native pointers), and the library's entry points with the
// meaning of every argument. Both sides include this one header.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PictavoStatusEvent PictavoStatusEvent;
// The extension's event function; the library calls it from its own threads.
typedef void (*PictavoStatusFunction)(PictavoStatusEvent* event);

// One bitmap as the library sees it. The first seven fields copy the host's bitmap descriptor:
// premultiplied 0xAARRGGBB pixels (bytes B,G,R,A), rows of lineStride32 pixels, the top row
// first unless isInvertedY. Cover and filter handles (and handles the library makes itself)
// own a packed, top-down copy of their pixels, allocated with malloc; bitmap_data_release
// frees such a handle and its pixels.
typedef struct PictavoBitmapHandle {
    uint32_t width;
    uint32_t height;
    uint32_t hasAlpha;
    uint32_t isPremultiplied;
    uint32_t lineStride32;
    uint32_t isInvertedY;
    uint32_t* pixels;
    uint32_t reserved0;
    uint32_t reserved1;
    PictavoStatusFunction statusFunction;
    void* context;  // the host context events go to
} PictavoBitmapHandle;

// An event for the extension to dispatch. code and type are required, id must be non-zero;
// data is JSON inserted unchanged (missing or empty: {}); desc may be missing.
struct PictavoStatusEvent {
    const char* code;
    const char* type;
    char* data;
    const char* desc;
    void* context;
    int64_t id;
    int32_t inPlace;  // kept for the record's shape; the extension never writes into data
    int32_t padding;
};

// Several-purpose entry: command, then ten pointers, ten values and ten results.
typedef void (*FWPictavoFunctionType)(int32_t command, void* pointers[10], int64_t values[10],
                                      int32_t results[10]);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(PictavoBitmapHandle) == 56);
static_assert(offsetof(PictavoBitmapHandle, width) == 0);
static_assert(offsetof(PictavoBitmapHandle, isInvertedY) == 20);
static_assert(offsetof(PictavoBitmapHandle, pixels) == 24);
static_assert(offsetof(PictavoBitmapHandle, reserved0) == 32);
static_assert(offsetof(PictavoBitmapHandle, reserved1) == 36);
static_assert(offsetof(PictavoBitmapHandle, statusFunction) == 40);
static_assert(offsetof(PictavoBitmapHandle, context) == 48);
static_assert(sizeof(PictavoStatusEvent) == 56);
static_assert(offsetof(PictavoStatusEvent, code) == 0);
static_assert(offsetof(PictavoStatusEvent, type) == 8);
static_assert(offsetof(PictavoStatusEvent, data) == 16);
static_assert(offsetof(PictavoStatusEvent, desc) == 24);
static_assert(offsetof(PictavoStatusEvent, context) == 32);
static_assert(offsetof(PictavoStatusEvent, id) == 40);
static_assert(offsetof(PictavoStatusEvent, inPlace) == 48);

namespace pictavo {

// File names: the threading runtime the library needs and the library itself.
inline constexpr const char* kThreadsLibraryName = "libpthread.so.0";
inline constexpr const char* kLibraryName = "libpictavo.so";

// FWPictavoFunction commands. Floats travel multiplied by 1000 as 64-bit integers.
enum Command : int32_t {
    // pointers[0] handle; values: colour 0xRRGGBB, mode (0 everywhere, 1 only regions touching
    // the border), edge feather in pixels, tolerance × 1000, softness × 1000 (fractions of 255).
    // Makes the colour transparent and answers results[0] = a session id (> 0; 0 on failure).
    kDeleteColorAlloc = 3,
    // pointers[0] handle, pointers[1] the session id; values tolerance × 1000, softness × 1000:
    // restores the session's original pixels and deletes again with the new values.
    kDeleteColorUpdate = 4,
    // pointers[0] handle: ends every session of that bitmap.
    kDeleteColorFree = 5,
    // pointers[0] handle; values radius × 1000 (window 2 floor(r) + 1), threshold 0..255: a pixel
    // changes only when some channel is farther than the threshold from the window's median.
    kMedian = 6,
    // pointers[0] handle; values colour a, colour b (0xRRGGBB), tolerance 0..255: colours within
    // the tolerance of a become b, alpha kept. 7 at once, 8 in the background.
    kReplaceColor = 7,
    kReplaceColorAsyn = 8,
};

}  // namespace pictavo
#endif
