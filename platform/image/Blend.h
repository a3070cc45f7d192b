#pragma once

// Drawing pictures onto pictures: premultiplied ARGB images and plain source-over at whole-pixel
// offsets, clipped to the target. No scaling, no smoothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/Png.h"

namespace platform::image {

// One 32-bit value per pixel, 0xAARRGGBB with the colour already multiplied by alpha; rows
// top-down and packed.
struct ArgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A transparent image of this size.
ArgbImage TransparentArgb(int width, int height);

ArgbImage Premultiply(const Image& rgba);

// A PNG decoded straight to premultiplied ARGB. False with a reason for data that is not a valid PNG.
bool DecodePngPremultiplied(const uint8_t* data, size_t size, ArgbImage* out, std::string* error);

// Source over: `source` with its top-left corner at (x, y) of `target`; what falls outside the
// target is left out.
void BlendOver(const ArgbImage& source, int x, int y, ArgbImage* target);

// The same onto a frame of B, G, R, X bytes (`stride` bytes a row). The frame is opaque: its X
// byte is neither read nor written.
void BlendOverBgrx(const ArgbImage& source, int x, int y, uint8_t* frame, int width, int height,
                   size_t stride);

}  // namespace platform::image
