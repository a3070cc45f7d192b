// An image library that changes nothing and writes down every call: the entry's name and its
// arguments as text. Built a second time without two entries (RECORDING_PARTIAL), to show
// what an unbound entry does. Handles appear as WxH (with stride and row order for the host's bitmap,
// with every pixel for a copied cover). Tests read the record through RecordedCalls.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/pictavo/Pictavo.h"

namespace {

// Every entry appends to record under this lock, and RecordedCalls and ForgetCalls take it too, so
// concurrent calls do not interleave their lines.
std::mutex lock;
std::string record;
// An address nothing is mapped at, read at run time so that the compiler cannot see the fault.
volatile uintptr_t nowhere = 16;

std::string Arg(int32_t value) {
    return std::to_string(value);
}
std::string Arg(uint32_t value) {
    return std::to_string(value);
}
// %g keeps short forms: 1.5 prints "1.5" and 2.0 prints "2".
std::string Arg(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
// A float is marked with a trailing f, so 0.5f prints "0.5f" and a double of the same value stays
// distinguishable.
std::string Arg(float value) {
    return Arg(static_cast<double>(value)) + "f";
}
// The text is quoted without escaping, and a null pointer prints the bare word null.
std::string Arg(const char* text) {
    return text != nullptr ? "\"" + std::string(text) + "\"" : "null";
}
// A 4x3 handle with stride 8 and inverted rows prints "4x3/8up". The same handle without a status
// function or context prints "4x3!/8up", since the mark comes before the stride.
std::string Arg(BitmapHandle* h) {
    if (h == nullptr) return "nullhandle";
    std::string text = std::to_string(h->width) + "x" + std::to_string(h->height);
    if (h->statusFunction == nullptr || h->context == nullptr) text += "!";  // cannot report
    if (h->lineStride32 != h->width || h->isInvertedY != 0) {
        text += "/" + std::to_string(h->lineStride32) + (h->isInvertedY != 0 ? "up" : "");
    }
    return text;
}

// A cover's own pixels, then the cover freed as the real library does after its job.
std::string Cover(BitmapHandle* cover) {
    std::string text = Arg(cover) + "{";
    char pixel[16];
    // The pixel count is width*height in uint32_t, and a null pixel array prints just "{}". Each
    // pixel is eight hex digits: a 2x1 cover prints "2x1{ff000000 00ffffff}".
    for (uint32_t i = 0; cover->pixels != nullptr && i < cover->width * cover->height; ++i) {
        std::snprintf(pixel, sizeof pixel, "%s%08x", i > 0 ? " " : "", cover->pixels[i]);
        text += pixel;
    }
    // Both blocks are released with std::free, so the cover and its pixels must have come from
    // malloc.
    std::free(cover->pixels);
    std::free(cover);
    return text + "}";
}

template <typename... Args>
void Note(const char* name, Args... args) {
    std::string line = name;
    line += "(";
    bool first = true;
    ((line += (first ? "" : ",") + Arg(args), first = false), ...);
    line += ")\n";
    // Formatting happens outside the lock, so only the append is serialized.
    std::lock_guard<std::mutex> guard(lock);
    record += line;
}

}  // namespace

// Gives the entries default visibility, so they stay exported even when the build hides other
// symbols by default.
#define RECORDING_EXPORT __attribute__((visibility("default")))

extern "C" {

RECORDING_EXPORT const char* RecordedCalls() {
    std::lock_guard<std::mutex> guard(lock);
    // The pointer stays valid only until the record is next changed, so a reader has to copy it at
    // once.
    return record.c_str();
}

RECORDING_EXPORT void ForgetCalls() {
    std::lock_guard<std::mutex> guard(lock);
    record.clear();
}

RECORDING_EXPORT void image_set_bright_contrast(BitmapHandle* h, int32_t a, int32_t b, int32_t c) {
    Note("image_set_bright_contrast", h, a, b, c);
}
// Thread-sanitizer instrumentation is off for this entry, the only one that writes through
// nowhere.
__attribute__((no_sanitize("thread"))) RECORDING_EXPORT void image_set_hue(BitmapHandle* h, int32_t a,
                                                                           int32_t b) {
    // A hue of 666 degrees faults, to show what a fault inside the library becomes.
    if (a == 666) *reinterpret_cast<volatile int*>(nowhere) = 1;
    // The note comes after the fault check, so a faulting call leaves no line in the record.
    Note("image_set_hue", h, a, b);
}
RECORDING_EXPORT void image_set_saturation(BitmapHandle* h, int32_t a, int32_t b) {
    Note("image_set_saturation", h, a, b);
}
RECORDING_EXPORT void image_set_lightness(BitmapHandle* h, int32_t a, int32_t b) {
    Note("image_set_lightness", h, a, b);
}
RECORDING_EXPORT void image_set_HSL(BitmapHandle* h, int32_t a, int32_t b, int32_t c, int32_t d) {
    Note("image_set_HSL", h, a, b, c, d);
}
RECORDING_EXPORT void image_asyn_bright_contrast(BitmapHandle* h, int32_t a, int32_t b, int32_t c) {
    Note("image_asyn_bright_contrast", h, a, b, c);
}
RECORDING_EXPORT void image_asyn_hue(BitmapHandle* h, int32_t a, int32_t b) {
    Note("image_asyn_hue", h, a, b);
}
RECORDING_EXPORT void image_asyn_saturation(BitmapHandle* h, int32_t a, int32_t b) {
    Note("image_asyn_saturation", h, a, b);
}
RECORDING_EXPORT void image_asyn_lightness(BitmapHandle* h, int32_t a, int32_t b) {
    Note("image_asyn_lightness", h, a, b);
}
RECORDING_EXPORT void image_asyn_HSL(BitmapHandle* h, int32_t a, int32_t b, int32_t c, int32_t d) {
    Note("image_asyn_HSL", h, a, b, c, d);
}
#ifndef RECORDING_PARTIAL
// Left out of the RECORDING_PARTIAL build along with FWPictavoFunction.
RECORDING_EXPORT void image_asyn_gray(BitmapHandle* h) {
    Note("image_asyn_gray", h);
}
#endif
RECORDING_EXPORT void image_asyn_gauss_blur(BitmapHandle* h, int32_t a) {
    Note("image_asyn_gauss_blur", h, a);
}
RECORDING_EXPORT void image_asyn_overlay(BitmapHandle* h, BitmapHandle* cover, int32_t a) {
    // The cover's text is built, and the cover freed, before the line is noted. The temporary
    // string lives until the end of the statement.
    Note("image_asyn_overlay", h, Cover(cover).c_str(), a);
}
RECORDING_EXPORT void image_asyn_inverting(BitmapHandle* h) {
    Note("image_asyn_inverting", h);
}
RECORDING_EXPORT void image_asyn_many_overlay(BitmapHandle* h, BitmapHandle* cover, const char* text,
                                              int32_t a) {
    Note("image_asyn_many_overlay", h, Cover(cover).c_str(), text, a);
}
RECORDING_EXPORT void image_asyn_high_pass(BitmapHandle* h, int32_t a, int32_t b) {
    Note("image_asyn_high_pass", h, a, b);
}
RECORDING_EXPORT void image_asyn_unsharp_mask(BitmapHandle* h, int32_t a, int32_t b, int32_t c) {
    Note("image_asyn_unsharp_mask", h, a, b, c);
}
RECORDING_EXPORT void image_asyn_adjust_color(BitmapHandle* h, int32_t a, int32_t b, int32_t c) {
    Note("image_asyn_adjust_color", h, a, b, c);
}
RECORDING_EXPORT void image_asyn_theme_select(BitmapHandle* h, int32_t a) {
    Note("image_asyn_theme_select", h, a);
}
RECORDING_EXPORT void image_asyn_posterize(BitmapHandle* h, int32_t a) {
    Note("image_asyn_posterize", h, a);
}
RECORDING_EXPORT void image_asyn_channel_mixer(BitmapHandle* h, int32_t a, int32_t b, int32_t c, int32_t d,
                                               int32_t e) {
    Note("image_asyn_channel_mixer", h, a, b, c, d, e);
}
RECORDING_EXPORT void image_asyn_curves(BitmapHandle* h, const int32_t* points, int32_t count,
                                        int32_t channel) {
    std::string list = "[";
    // Exactly count points are read, e.g. "[0 128 255]" for three, so points must hold at least
    // that many.
    for (int32_t i = 0; i < count; ++i) list += (i > 0 ? " " : "") + std::to_string(points[i]);
    Note("image_asyn_curves", h, (list + "]").c_str(), count, channel);
}
RECORDING_EXPORT void image_asyn_color_blance(BitmapHandle* h, int32_t a, int32_t b, int32_t c, int32_t d,
                                              int32_t e) {
    Note("image_asyn_color_blance", h, a, b, c, d, e);
}
RECORDING_EXPORT void image_asyn_color_selectable(BitmapHandle* h, int32_t a, int32_t b, int32_t c, int32_t d,
                                                  int32_t e, int32_t f) {
    Note("image_asyn_color_selectable", h, a, b, c, d, e, f);
}
RECORDING_EXPORT void image_asyn_color_exposure_offset_gamma(BitmapHandle* h, double a, double b, double c) {
    Note("image_asyn_color_exposure_offset_gamma", h, a, b, c);
}
RECORDING_EXPORT void image_asyn_color_vibrance_saturation(BitmapHandle* h, int32_t a, int32_t b) {
    Note("image_asyn_color_vibrance_saturation", h, a, b);
}
RECORDING_EXPORT void image_asyn_photo_filter_manual(BitmapHandle* h, BitmapHandle* filter, int32_t a) {
    Note("image_asyn_photo_filter_manual", h, Cover(filter).c_str(), a);
}
RECORDING_EXPORT void image_asyn_delete_color(BitmapHandle* h, uint32_t a, int32_t b, int32_t c, float d,
                                              float e) {
    Note("image_asyn_delete_color", h, a, b, c, d, e);
}
RECORDING_EXPORT void image_delete_color(BitmapHandle* h, uint32_t a, int32_t b, int32_t c, float d,
                                         float e) {
    Note("image_delete_color", h, a, b, c, d, e);
}
#ifndef RECORDING_PARTIAL
// A call with command 3, a 2x2 handle and all else zero records
// "FWPictavoFunction(3,2x2,0,0,0,0,0,0,0,0,0;0,...;0,...)": the handle, then nine raw pointers,
// then values, then results.
RECORDING_EXPORT void FWPictavoFunction(int32_t command, void* pointers[10], int64_t values[10],
                                        int32_t results[10]) {
    std::string text = "FWPictavoFunction(" + std::to_string(command) + ",";
    text += Arg(static_cast<BitmapHandle*>(pointers[0]));
    for (int i = 1; i < 10; ++i) text += "," + std::to_string(reinterpret_cast<uintptr_t>(pointers[i]));
    text += ";";
    for (int i = 0; i < 10; ++i) text += (i > 0 ? "," : "") + std::to_string(values[i]);
    text += ";";
    for (int i = 0; i < 10; ++i) text += (i > 0 ? "," : "") + std::to_string(results[i]);
    text += ")\n";
    // The results are written after the text is built, so the record shows them as the caller
    // passed them.
    if (command == 3) results[0] = 77;
    std::lock_guard<std::mutex> guard(lock);
    record += text;
}
#endif
// Loading from a file yields no handle and saving reports -1, and neither call is recorded.
RECORDING_EXPORT BitmapHandle* bitmap_data_from_file(const char*) {
    return nullptr;
}
RECORDING_EXPORT int32_t bitmap_data_to_file(BitmapHandle*, const char*) {
    return -1;
}
// Releases are recorded, letting tests see which handles the extension gave back.
RECORDING_EXPORT void bitmap_data_release(BitmapHandle* h) {
    Note("bitmap_data_release", h);
}

}  // extern "C"
