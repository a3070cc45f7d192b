#pragma once

// PNG files to and from pixels, through libpng. Every picture in memory is an `Image`:
// 8-bit straight-alpha RGBA, rows top-down and packed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::image {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    bool Empty() const { return width <= 0 || height <= 0; }
    bool Opaque() const;  // every alpha byte is 255
};

// Largest picture decoded, in pixels: a hostile header cannot make us allocate without end.
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// Decodes any PNG (palette, grey, 16-bit, interlaced, with or without alpha) to RGBA.
// False with a reason in `error` for data that is not a whole, valid PNG or is larger than `maxPixels`.
bool DecodePng(const uint8_t* data, size_t size, Image* out, std::string* error,
               uint64_t maxPixels = kMaxPixels);
bool ReadPngFile(const std::string& path, Image* out, std::string* error, uint64_t maxPixels = kMaxPixels);

// Encodes 8-bit RGBA when any pixel is not opaque, else 8-bit RGB. `zlibLevel` 0 (fastest) to 9 (smallest).
bool EncodePng(const Image& image, std::vector<uint8_t>* out, std::string* error, int zlibLevel = 6);
// Writes the file in place; callers that need an atomic replacement write a temporary and rename it.
bool WritePngFile(const std::string& path, const Image& image, std::string* error, int zlibLevel = 6);

}  // namespace platform::image
