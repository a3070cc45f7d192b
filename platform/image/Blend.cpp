/*
 * Converts straight-alpha RGBA images into premultiplied 0xAARRGGBB ArgbImages and composites them
 * with the "over" operator onto another ArgbImage or onto a BGRX byte frame. Both blends first
 * clip the source placed at (x, y) to the target with Clip. They then walk the resulting Span row
 * by row, skipping source pixels whose alpha is 0. Because sources are premultiplied, each channel
 * becomes source + target × (255 − alpha) / 255, capped at 255.
 */
#include "platform/image/Blend.h"

#include <algorithm>

namespace platform::image {

namespace {

// value / 255, rounded, for value in [0, 255 * 255].
inline uint32_t Div255(uint32_t value) {
    // Division without a divide: 127 gives 255 and then 0, 128 gives 256 and then 1, and 65025
    // gives 255.
    value += 128;
    return (value + (value >> 8)) >> 8;
}

inline uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

// The part of a source placed at (x, y) that lands on a width x height target.
struct Span {
    int sourceX, sourceY, targetX, targetY, width, height;
};

bool Clip(int sourceWidth, int sourceHeight, int x, int y, int width, int height, Span* span) {
    // For a 10-wide source at x = -3 on a 20-wide target: left 0 and right 7, so sourceX 3,
    // targetX 0 and width 7.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + sourceWidth, width), bottom = std::min(y + sourceHeight, height);
    // No overlap, including a source entirely off any edge, returns false and leaves span
    // untouched.
    if (right <= left || bottom <= top) return false;
    *span = {left - x, top - y, left, top, right - left, bottom - top};
    return true;
}

}  // namespace

ArgbImage TransparentArgb(int width, int height) {
    ArgbImage image;
    // A non-positive size returns the default-constructed image with no pixels allocated.
    if (width <= 0 || height <= 0) return image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height, 0);
    return image;
}

ArgbImage Premultiply(const Image& rgba) {
    ArgbImage out = TransparentArgb(rgba.width, rgba.height);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* p = &rgba.rgba[i * 4];
        const uint32_t a = p[3];
        // Each colour is scaled by its own alpha: red 200 at alpha 128 gives 25600, and Div255
        // gives 100.
        out.pixels[i] = a << 24 | Div255(p[0] * a) << 16 | Div255(p[1] * a) << 8 | Div255(p[2] * a);
    }
    return out;
}

bool DecodePngPremultiplied(const uint8_t* data, size_t size, ArgbImage* out, std::string* error) {
    Image rgba;
    // On a decode failure out is left as it was.
    if (!DecodePng(data, size, &rgba, error)) return false;
    *out = Premultiply(rgba);
    return true;
}

void BlendOver(const ArgbImage& source, int x, int y, ArgbImage* target) {
    Span span;
    if (source.Empty() || !Clip(source.width, source.height, x, y, target->width, target->height, &span))
        return;
    for (int row = 0; row < span.height; ++row) {
        const uint32_t* s =
            &source.pixels[static_cast<size_t>(span.sourceY + row) * source.width + span.sourceX];
        uint32_t* d = &target->pixels[static_cast<size_t>(span.targetY + row) * target->width + span.targetX];
        for (int i = 0; i < span.width; ++i) {
            const uint32_t keep = 255 - (s[i] >> 24);
            // keep is 255 only for a source alpha of 0; such a pixel leaves the target as it is.
            if (keep == 255) continue;
            uint32_t result = 0;
            // All four channels use the same formula, so the alpha also composites, as a_s + a_d ×
            // (255 − a_s) / 255.
            for (int shift = 0; shift < 32; shift += 8)
                result |= std::min(255u, Channel(s[i], shift) + Div255(Channel(d[i], shift) * keep)) << shift;
            d[i] = result;
        }
    }
}

void BlendOverBgrx(const ArgbImage& source, int x, int y, uint8_t* frame, int width, int height,
                   size_t stride) {
    Span span;
    if (source.Empty() || frame == nullptr || !Clip(source.width, source.height, x, y, width, height, &span))
        return;
    for (int row = 0; row < span.height; ++row) {
        const uint32_t* s =
            &source.pixels[static_cast<size_t>(span.sourceY + row) * source.width + span.sourceX];
        uint8_t* d =
            frame + static_cast<size_t>(span.targetY + row) * stride + static_cast<size_t>(span.targetX) * 4;
        for (int i = 0; i < span.width; ++i, d += 4) {
            const uint32_t keep = 255 - (s[i] >> 24);
            if (keep == 255) continue;
            // Only bytes 0 to 2 are written; c * 8 picks blue, green and red from the ARGB source
            // to match the B, G, R byte order, and the X byte is left untouched.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(std::min(255u, Channel(s[i], c * 8) + Div255(d[c] * keep)));
        }
    }
}

}  // namespace platform::image
