#pragma once

// Device-independent bitmaps (BMP files, or the bare bitmap the clipboard carries) to pixels.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/Png.h"

namespace platform::image {

// Decodes 24- and 32-bit bitmaps, uncompressed (BI_RGB) or with channel masks (BI_BITFIELDS),
// stored bottom-up or top-down, with or without the 14-byte file header ("BM"). A 32-bit bitmap
// is opaque unless its masks name an alpha channel that some pixel uses. False with a reason for
// any other depth or compression, a header that does not fit, pixels that are cut short, or a
// picture larger than `maxPixels`.
bool DecodeBmp(const uint8_t* data, size_t size, Image* out, std::string* error,
               uint64_t maxPixels = kMaxPixels);

}  // namespace platform::image
