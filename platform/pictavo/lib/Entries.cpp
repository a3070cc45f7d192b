// The library's C entry points: argument handling and where each algorithm runs.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/image/Png.h"
#include "platform/pictavo/Pictavo.h"
#include "platform/pictavo/lib/Jobs.h"
#include "platform/pictavo/lib/Operations.h"

// Exports each entry point with C linkage and default visibility, so it can be reached from
// outside the library.
#define PICTAVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace pictavo {

namespace {

// Runs on the calling thread. A null handle is ignored, and any error string from RunNow is
// dropped.
void Now(BitmapHandle* h, const Operation& operation) {
    if (h != nullptr) RunNow(*h, operation);
}

// owned lists cover handles that go along with the job.
void Later(const char* code, BitmapHandle* h, Operation operation,
           std::vector<PictavoBitmapHandle*> owned = {}) {
    // With no target, no job starts, so the owned covers are released here instead of being handed
    // to StartJob.
    if (h == nullptr) {
        for (PictavoBitmapHandle* cover : owned) ReleaseHandle(cover);
        return;
    }
    StartJob(code, *h, std::move(operation), std::move(owned));
}

// An operation that needs a cover: without one the job reports the refusal.
template <typename Make>
void LaterWithCover(const char* code, BitmapHandle* h, BitmapHandle* cover, Make make) {
    // A missing cover still starts a job under the same code. That job's operation only returns
    // the refusal, so the failure reaches the caller through the job.
    if (cover == nullptr) {
        Later(code, h, [](const Surface&, Progress&) -> std::string { return "no cover bitmap"; });
        return;
    }
    // The cover is handed over as owned, the same list Later releases when there is no target.
    Later(code, h, make(*cover), {cover});
}

// Delete-colour sessions: the pixels before the first deletion, to redo it with new values.
struct Session {
    // Sessions are matched by this pixel buffer, not by handle. Update checks it and Free erases
    // by it.
    const uint32_t* pixels = nullptr;
    // Only tolerance and softness change after allocation. Colour, mode and edge stay as first
    // given.
    DeleteColorSettings settings;
    std::vector<uint32_t> original;  // top row first, packed
};
// Guards sessions and lastSession.
std::mutex sessionLock;
std::map<int32_t, Session> sessions;
// Ids start at 1 and are never reused, and 0 tells the caller that allocation failed.
int32_t lastSession = 0;

std::vector<uint32_t> Snapshot(const Surface& s) {
    std::vector<uint32_t> copy(size_t{s.width} * s.height);
    // Copies width pixels per row through Row, so the snapshot is packed however the surface lays
    // out its rows.
    for (uint32_t y = 0; y < s.height; ++y) std::memcpy(&copy[size_t{y} * s.width], s.Row(y), s.width * 4);
    return copy;
}

// copy must hold width*height pixels. UpdateSession checks that before restoring.
void Restore(const Surface& s, const std::vector<uint32_t>& copy) {
    for (uint32_t y = 0; y < s.height; ++y) std::memcpy(s.Row(y), &copy[size_t{y} * s.width], s.width * 4);
}

// Values arrive in thousandths, so 250 becomes 0.25.
float FromThousandths(int64_t value) {
    return static_cast<float>(static_cast<double>(value) / 1000.0);
}

// values[0..4] are colour, mode, edge, tolerance and softness. Mode and edge are clamped to int
// range before narrowing, so DeleteColor then rejects or caps the extremes.
int32_t AllocateSession(BitmapHandle* h, const int64_t values[10]) {
    const Surface s = Surface::Of(*h);
    if (!s.Valid()) return 0;
    DeleteColorSettings settings;
    settings.color = static_cast<uint32_t>(values[0]);
    settings.mode = static_cast<int>(std::clamp<int64_t>(values[1], INT32_MIN, INT32_MAX));
    settings.edge = static_cast<int>(std::clamp<int64_t>(values[2], INT32_MIN, INT32_MAX));
    settings.tolerance = FromThousandths(values[3]);
    settings.softness = FromThousandths(values[4]);
    // Waited on before the snapshot and first run, as bitmap_data_to_file and bitmap_data_release
    // also do before touching pixels.
    WaitForPixels(h->pixels);
    // The snapshot is taken before the first deletion, so every later update starts from the
    // untouched pixels.
    Session session{h->pixels, settings, Snapshot(s)};
    // A failed or cancelled first run creates no session and returns 0.
    if (!RunNow(*h, DeleteColor(settings)).empty()) return 0;
    std::lock_guard<std::mutex> guard(sessionLock);
    // Once the counter reaches INT32_MAX, no further session is created.
    if (lastSession == INT32_MAX) return 0;
    sessions.emplace(++lastSession, std::move(session));
    return lastSession;
}

// Only values[0] and values[1] are read, as the new tolerance and softness in thousandths.
void UpdateSession(BitmapHandle* h, int64_t id, const int64_t values[10]) {
    std::unique_lock<std::mutex> guard(sessionLock);
    // Negative ids clamp to 0, which is never issued, so the lookup misses.
    const auto found = sessions.find(static_cast<int32_t>(std::clamp<int64_t>(id, 0, INT32_MAX)));
    const Surface s = Surface::Of(*h);
    // The session must still belong to this pixel buffer and match its size. Otherwise the update
    // is silently ignored.
    if (found == sessions.end() || found->second.pixels != h->pixels || !s.Valid() ||
        found->second.original.size() != size_t{s.width} * s.height) {
        return;
    }
    found->second.settings.tolerance = FromThousandths(values[0]);
    found->second.settings.softness = FromThousandths(values[1]);
    // Copies the session, snapshot included, so the lock can be released during the run. A
    // concurrent free then cannot remove the original mid-run.
    const Session session = found->second;
    guard.unlock();
    // Each update restores the snapshot first, so deletions never compound. Tolerance 0.1 followed
    // by 0.05 gives the plain 0.05 result.
    RunNow(*h, [&](const Surface& surface, Progress& progress) {
        Restore(surface, session.original);
        return DeleteColor(session.settings)(surface, progress);
    });
}

// Drops every session on this pixel buffer, whatever its id.
void FreeSessions(const uint32_t* pixels) {
    std::lock_guard<std::mutex> guard(sessionLock);
    std::erase_if(sessions, [pixels](const auto& entry) { return entry.second.pixels == pixels; });
}

}  // namespace

}  // namespace pictavo

using namespace pictavo;

// The image_set_* entries run on the calling thread. The image_asyn_* entries hand the same
// operations to a job named by the code string.
PICTAVO_EXPORT void image_set_bright_contrast(BitmapHandle* h, int32_t brightness, int32_t contrast,
                                              int32_t legacy) {
    Now(h, BrightContrast(brightness, contrast, legacy != 0));
}
PICTAVO_EXPORT void image_set_hue(BitmapHandle* h, int32_t degrees, int32_t range) {
    // Hue, saturation and lightness each reuse Hsl with the other two adjustments at 0.
    Now(h, Hsl(degrees, 0, 0, range));
}
PICTAVO_EXPORT void image_set_saturation(BitmapHandle* h, int32_t value, int32_t range) {
    Now(h, Hsl(0, value, 0, range));
}
PICTAVO_EXPORT void image_set_lightness(BitmapHandle* h, int32_t value, int32_t range) {
    Now(h, Hsl(0, 0, value, range));
}
PICTAVO_EXPORT void image_set_HSL(BitmapHandle* h, int32_t degrees, int32_t saturation, int32_t lightness,
                                  int32_t range) {
    Now(h, Hsl(degrees, saturation, lightness, range));
}
PICTAVO_EXPORT void image_asyn_bright_contrast(BitmapHandle* h, int32_t brightness, int32_t contrast,
                                               int32_t legacy) {
    Later("bright_contrast", h, BrightContrast(brightness, contrast, legacy != 0));
}
PICTAVO_EXPORT void image_asyn_hue(BitmapHandle* h, int32_t degrees, int32_t range) {
    Later("hue", h, Hsl(degrees, 0, 0, range));
}
PICTAVO_EXPORT void image_asyn_saturation(BitmapHandle* h, int32_t value, int32_t range) {
    Later("saturation", h, Hsl(0, value, 0, range));
}
PICTAVO_EXPORT void image_asyn_lightness(BitmapHandle* h, int32_t value, int32_t range) {
    Later("lightness", h, Hsl(0, 0, value, range));
}
PICTAVO_EXPORT void image_asyn_HSL(BitmapHandle* h, int32_t degrees, int32_t saturation, int32_t lightness,
                                   int32_t range) {
    Later("HSL", h, Hsl(degrees, saturation, lightness, range));
}
PICTAVO_EXPORT void image_asyn_gray(BitmapHandle* h) {
    Later("gray", h, Gray());
}
PICTAVO_EXPORT void image_asyn_gauss_blur(BitmapHandle* h, int32_t sigma) {
    Later("gauss_blur", h, GaussBlur(sigma));
}
PICTAVO_EXPORT void image_asyn_overlay(BitmapHandle* h, BitmapHandle* cover, int32_t mode) {
    LaterWithCover("overlay", h, cover, [mode](const BitmapHandle& c) { return Overlay(c, mode); });
}
PICTAVO_EXPORT void image_asyn_inverting(BitmapHandle* h) {
    Later("inverting", h, Invert());
}
PICTAVO_EXPORT void image_asyn_many_overlay(BitmapHandle* h, BitmapHandle* cover, const char* placements,
                                            int32_t opacity) {
    // A null placements string becomes empty text, copied before the call returns.
    std::string text = placements != nullptr ? placements : "";
    // make runs inside LaterWithCover while text is still alive, and the moved string goes into
    // the operation.
    LaterWithCover("many_overlay", h, cover,
                   [&](const BitmapHandle& c) { return ManyOverlay(c, std::move(text), opacity); });
}
PICTAVO_EXPORT void image_asyn_high_pass(BitmapHandle* h, int32_t radius, int32_t amount) {
    Later("high_pass", h, HighPass(radius, amount));
}
PICTAVO_EXPORT void image_asyn_unsharp_mask(BitmapHandle* h, int32_t amount, int32_t radius,
                                            int32_t threshold) {
    Later("unsharp_mask", h, UnsharpMask(amount, radius, threshold));
}
PICTAVO_EXPORT void image_asyn_adjust_color(BitmapHandle* h, int32_t red, int32_t green, int32_t blue) {
    Later("adjust_color", h, AdjustColor(red, green, blue));
}
PICTAVO_EXPORT void image_asyn_theme_select(BitmapHandle* h, int32_t theme) {
    Later("theme_select", h, Theme(theme));
}
PICTAVO_EXPORT void image_asyn_posterize(BitmapHandle* h, int32_t levels) {
    Later("posterize", h, Posterize(levels));
}
PICTAVO_EXPORT void image_asyn_channel_mixer(BitmapHandle* h, int32_t output, int32_t red, int32_t green,
                                             int32_t blue, int32_t constant) {
    Later("channel_mixer", h, ChannelMixer(output, red, green, blue, constant));
}
PICTAVO_EXPORT void image_asyn_curves(BitmapHandle* h, const int32_t* points, int32_t count,
                                      int32_t channel) {
    // Copied now: the caller frees its array when this returns.
    std::vector<int32_t> copy;
    // A null array or a non-positive count gives an empty point list.
    if (points != nullptr && count > 0) copy.assign(points, points + count);
    Later("curves", h, Curves(std::move(copy), channel));
}
PICTAVO_EXPORT void image_asyn_color_blance(BitmapHandle* h, int32_t cyanRed, int32_t magentaGreen,
                                            int32_t yellowBlue, int32_t tones, int32_t keepLuminosity) {
    Later("color_blance", h, ColorBalance(cyanRed, magentaGreen, yellowBlue, tones, keepLuminosity != 0));
}
PICTAVO_EXPORT void image_asyn_color_selectable(BitmapHandle* h, int32_t range, int32_t cyan, int32_t magenta,
                                                int32_t yellow, int32_t black, int32_t absolute) {
    Later("color_selectable", h, SelectiveColor(range, cyan, magenta, yellow, black, absolute != 0));
}
PICTAVO_EXPORT void image_asyn_color_exposure_offset_gamma(BitmapHandle* h, double exposure, double offset,
                                                           double gamma) {
    Later("exposure_offset_gamma", h, ExposureOffsetGamma(exposure, offset, gamma));
}
PICTAVO_EXPORT void image_asyn_color_vibrance_saturation(BitmapHandle* h, int32_t vibrance,
                                                         int32_t saturation) {
    Later("vibrance_saturation", h, VibranceSaturation(vibrance, saturation));
}
PICTAVO_EXPORT void image_asyn_photo_filter_manual(BitmapHandle* h, BitmapHandle* filter, int32_t density) {
    LaterWithCover("photo_filter", h, filter,
                   [density](const BitmapHandle& f) { return PhotoFilter(f, density); });
}
PICTAVO_EXPORT void image_asyn_delete_color(BitmapHandle* h, uint32_t color, int32_t mode, int32_t edge,
                                            float tolerance, float softness) {
    // Tolerance and softness here are plain floats, unlike the thousandths used by the session
    // commands.
    Later("delete_color", h, DeleteColor({color, mode, edge, tolerance, softness}));
}
PICTAVO_EXPORT void image_delete_color(BitmapHandle* h, uint32_t color, int32_t mode, int32_t edge,
                                       float tolerance, float softness) {
    Now(h, DeleteColor({color, mode, edge, tolerance, softness}));
}

// pointers[0] must be the target handle, and values and results hold ten entries each. Unknown
// commands do nothing and leave results untouched.
PICTAVO_EXPORT void FWPictavoFunction(int32_t command, void* pointers[10], int64_t values[10],
                                      int32_t results[10]) {
    if (pointers == nullptr || values == nullptr || results == nullptr) return;
    auto* h = static_cast<BitmapHandle*>(pointers[0]);
    if (h == nullptr) return;
    switch (command) {
        case kDeleteColorAlloc:
            // Receives the new session id, or 0 on failure.
            results[0] = AllocateSession(h, values);
            break;
        case kDeleteColorUpdate:
            // The session id travels in pointers[1] as an integer in pointer form.
            UpdateSession(h, static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointers[1])), values);
            break;
        case kDeleteColorFree:
            // Frees by pixel buffer, so every session on this bitmap goes.
            FreeSessions(h->pixels);
            break;
        case kMedian:
            Later("median", h, Median(values[0], values[1]));
            break;
        case kReplaceColor:
            Now(h, ReplaceColor(static_cast<uint32_t>(values[0]), static_cast<uint32_t>(values[1]),
                                static_cast<uint32_t>(values[2])));
            break;
        case kReplaceColorAsyn:
            Later("replace_color", h,
                  ReplaceColor(static_cast<uint32_t>(values[0]), static_cast<uint32_t>(values[1]),
                               static_cast<uint32_t>(values[2])));
            break;
        default:
            break;
    }
}

// Returns null for a null path, a read failure, an empty image or a failed allocation.
PICTAVO_EXPORT BitmapHandle* bitmap_data_from_file(const char* path) {
    if (path == nullptr) return nullptr;
    platform::image::Image image;
    std::string error;
    if (!platform::image::ReadPngFile(path, &image, &error) || image.Empty()) return nullptr;
    auto* h = static_cast<BitmapHandle*>(std::calloc(1, sizeof(BitmapHandle)));
    const size_t count = size_t(image.width) * size_t(image.height);
    // One packed uint32 per pixel, converted from straight RGBA to premultiplied below.
    auto* pixels = static_cast<uint32_t*>(std::malloc(count * 4));
    if (h == nullptr || pixels == nullptr) {
        std::free(h);
        std::free(pixels);
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &image.rgba[i * 4];
        pixels[i] = Premultiplied(p[0], p[1], p[2], p[3]);
    }
    *h = BitmapHandle{static_cast<uint32_t>(image.width),
                      static_cast<uint32_t>(image.height),
                      1,
                      1,
                      static_cast<uint32_t>(image.width),
                      0,
                      pixels,
                      0,
                      0,
                      nullptr,
                      nullptr};
    return h;
}

// Returns 0 on success, and -1 for null arguments, an invalid surface or a write failure.
PICTAVO_EXPORT int32_t bitmap_data_to_file(BitmapHandle* h, const char* path) {
    if (h == nullptr || path == nullptr || !Surface::Of(*h).Valid()) return -1;
    WaitForPixels(h->pixels);
    // Pixels are stored premultiplied, so each is converted back to straight RGBA for the PNG.
    const Surface s = Surface::Of(*h);
    platform::image::Image image;
    image.width = static_cast<int>(s.width);
    image.height = static_cast<int>(s.height);
    image.rgba.resize(size_t{s.width} * s.height * 4);
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const Rgba c = Straight(s.Row(y)[x]);
            uint8_t* out = &image.rgba[(size_t{y} * s.width + x) * 4];
            out[0] = static_cast<uint8_t>(c.r), out[1] = static_cast<uint8_t>(c.g),
            out[2] = static_cast<uint8_t>(c.b);
            out[3] = static_cast<uint8_t>(c.a);
        }
    }
    std::string error;
    return platform::image::WritePngFile(path, image, &error) ? 0 : -1;
}

PICTAVO_EXPORT void image_jobs_end() {
    EndJobs();
}

// A null handle is ignored. WaitForPixels runs before ReleaseHandle.
PICTAVO_EXPORT void bitmap_data_release(BitmapHandle* h) {
    if (h == nullptr) return;
    WaitForPixels(h->pixels);
    ReleaseHandle(h);
}
