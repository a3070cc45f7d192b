/*
 * Surface maps a host bitmap handle to rows addressed from the top whatever the storage order,
 * with stride counted in 32-bit pixels. Pixels are ARGB words with colour premultiplied by alpha.
 * Straight undoes that with rounding, Premultiplied redoes it, and the Clamp255 overloads bound
 * the values computed in between.
 */
#pragma once

// A bitmap's pixels as the algorithms see them, whatever the host's row order and stride, and
// the conversions between premultiplied and straight colour.

#include <cstddef>
#include <cstdint>

#include "platform/pictavo/PictavoLayout.h"

namespace pictavo {

struct Surface {
    uint32_t* base = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    bool invertedY = false;

    static Surface Of(const PictavoBitmapHandle& h) {
        return Surface{h.pixels, h.width, h.height, h.lineStride32, h.isInvertedY != 0};
    }
    bool Valid() const { return base != nullptr && width > 0 && height > 0 && stride >= width; }
    // Row y counted from the top.
    uint32_t* Row(uint32_t y) const { return base + size_t{invertedY ? height - 1 - y : y} * stride; }
};

struct Rgba {
    int r, g, b, a;  // straight colour 0..255
};

inline int Alpha(uint32_t p) {
    return static_cast<int>(p >> 24);
}

inline Rgba Straight(uint32_t p) {
    const int a = Alpha(p);
    const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF),
              b = static_cast<int>(p & 0xFF);
    // Opaque and fully transparent pixels return their channels as stored, which also avoids
    // dividing by zero.
    if (a == 255 || a == 0) return Rgba{r, g, b, a};
    // Rounded inverse: a=128, c=64 gives (16320+64)/128 = 128; a channel at or above alpha
    // saturates to 255.
    auto up = [a](int c) { return c >= a ? 255 : (c * 255 + a / 2) / a; };
    return Rgba{up(r), up(g), up(b), a};
}

inline int Clamp255(int c) {
    return c < 0 ? 0 : c > 255 ? 255 : c;
}

inline int Clamp255(float c) {
    return c <= 0.0f ? 0 : c >= 255.0f ? 255 : static_cast<int>(c + 0.5f);
}

inline uint32_t Premultiplied(int r, int g, int b, int a) {
    if (a != 255) {
        // Rounded product: c=255, a=128 gives (32640+127)/255 = 128.
        auto down = [a](int c) { return (c * a + 127) / 255; };
        r = down(r), g = down(g), b = down(b);
    }
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

inline float Luma(float r, float g, float b) {
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

}  // namespace pictavo
