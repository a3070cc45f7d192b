#pragma once

// Test support: pictures to put on the clipboard, and files to serve them from.

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/image/Png.h"

namespace platform::clipboard::testing {

// Random pixels: nothing compresses, so the PNG is about as large as the pixels.
inline image::Image Noise(int width, int height, bool translucent, uint32_t seed = 1) {
    image::Image picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<size_t>(width) * height * 4);
    std::mt19937 random(seed);
    for (size_t i = 0; i < picture.rgba.size(); ++i)
        picture.rgba[i] = (i % 4 == 3 && !translucent) ? 255 : static_cast<uint8_t>(random());
    return picture;
}

inline std::vector<uint8_t> Png(const image::Image& picture, int level = 1) {
    std::vector<uint8_t> bytes;
    std::string error;
    image::EncodePng(picture, &bytes, &error, level);
    return bytes;
}

// A 24-bit bottom-up bitmap file, as image programs put on the clipboard as image/bmp.
inline std::vector<uint8_t> Bmp(const image::Image& picture) {
    const size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) / 4 * 4;
    const uint32_t size = static_cast<uint32_t>(54 + stride * picture.height);
    std::vector<uint8_t> out(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(picture.width));
    put32(22, static_cast<uint32_t>(picture.height));
    out[26] = 1;
    out[28] = 24;
    for (int y = picture.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        out.resize(start + stride, 0);
    }
    return out;
}

inline std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace platform::clipboard::testing
