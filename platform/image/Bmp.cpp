/*
 * Decodes a 24- or 32-bit device-independent bitmap from memory into straight-alpha RGBA.
 * DecodeBmp works through a fixed order: it finds the optional file header, checks the info
 * header, dimensions, depth and compression, reads the colour masks, locates the pixels, and only
 * then allocates and converts the rows. Each step checks against `size` before any byte it depends
 * on is read, so a cut-short or inconsistent header ends in false with a message. Channel turns
 * one BI_BITFIELDS mask into a shift and a scale to 8 bits; the header's default masks make the
 * plain BI_RGB 32-bit case go through the same path.
 */
#include "platform/image/Bmp.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace platform::image {

namespace {

// The 14-byte file header is optional; 40 bytes is the smallest info header accepted, and kRgb and
// kBitfields are the only compression values the decoder reads.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitfields = 3;

// Bitmap fields are stored low byte first, whatever the host's byte order.
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// One channel of a BI_BITFIELDS pixel: where it sits and how to widen it to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;  // the largest value the channel holds once shifted down

    // The shift is the count of trailing zero bits and max is the mask moved down to bit 0; for
    // example, mask 0x7C00 gives shift 10 and max 31.
    explicit Channel(uint32_t m) : mask(m) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        max = mask >> shift;
    }
    // The bits are contiguous exactly when max + 1 is a power of two: 0x7C00 gives 32 and passes,
    // 0x0500 gives 6 and fails. A full 0xFFFFFFFF mask makes max + 1 wrap to 0 and is refused too.
    bool Usable() const { return mask == 0 || std::has_single_bit(max + 1); }  // contiguous bits
    uint8_t Get(uint32_t pixel, uint8_t absent) const {
        if (mask == 0) return absent;
        const uint32_t v = (pixel & mask) >> shift;
        // Narrower channels are scaled to 0..255 with rounding: for a 5-bit value of 16, (16 * 255
        // + 15) / 31 = 132. An 8-bit channel passes through unchanged.
        return static_cast<uint8_t>(max == 255 ? v : (uint64_t{v} * 255 + max / 2) / max);
    }
};

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Image* out, std::string* error, uint64_t maxPixels) {
    if (data == nullptr || size < kInfoHeaderSize) {
        *error = "not a bitmap: too short";
        return false;
    }
    size_t header = 0;
    size_t pixelOffset = 0;  // from the file header when there is one
    // Only data starting with "BM" has a file header. Otherwise the info header starts at offset
    // 0, as in a clipboard bitmap, and pixelOffset stays 0 so that it is worked out further down.
    if (data[0] == 'B' && data[1] == 'M') {
        if (size < kFileHeaderSize + kInfoHeaderSize) {
            *error = "not a bitmap: too short";
            return false;
        }
        header = kFileHeaderSize;
        pixelOffset = Le32(data + 10);
    }
    const uint8_t* info = data + header;
    const uint32_t infoSize = Le32(info);
    // Keeping the info header inside the data means every later read at info + 4 to info + 35
    // stays in bounds, because infoSize is at least 40.
    if (infoSize < kInfoHeaderSize || infoSize > size - header) {
        *error = "not a bitmap: unknown header size " + std::to_string(infoSize);
        return false;
    }
    const int32_t width = static_cast<int32_t>(Le32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(Le32(info + 8));
    const uint16_t bits = Le16(info + 14);
    const uint32_t compression = Le32(info + 16);
    const uint32_t coloursUsed = Le32(info + 32);
    // A negative height marks a top-down bitmap. INT32_MIN is refused along with zero.
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<int32_t>::min()) {
        *error = "bitmap has no pixels";
        return false;
    }
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -int64_t{rawHeight} : rawHeight;
    // Both factors are widened to 64 bits, so even the largest 32-bit width times height cannot
    // overflow before the comparison.
    if (uint64_t(width) * uint64_t(height) > maxPixels) {
        *error = "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    // Accepted: 24 or 32 bits with BI_RGB, or 32 bits with BI_BITFIELDS.
    if ((bits != 24 && bits != 32) || (compression != kRgb && compression != kBitfields) ||
        (compression == kBitfields && bits != 32)) {
        *error = "unsupported bitmap (" + std::to_string(bits) + " bits, compression " +
                 std::to_string(compression) + ")";
        return false;
    }

    // Masks follow a 40-byte header; the larger headers hold them (and alpha's) inside.
    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    size_t afterHeader = header + infoSize;
    if (compression == kBitfields) {
        // Headers of 52 bytes or more hold the red, green and blue masks at offset 40, and from 56
        // bytes on they also hold alpha. After a 40-byte header, three masks follow it, and
        // afterHeader moves 12 bytes past them.
        const bool inside = infoSize >= 52;
        const size_t at = inside ? header + kInfoHeaderSize : afterHeader;
        const size_t count = inside ? (infoSize >= 56 ? 4 : 3) : 3;
        if (at + count * 4 > size) {
            *error = "bitmap cut short in its colour masks";
            return false;
        }
        for (size_t i = 0; i < count; ++i) masks[i] = Le32(data + at + i * 4);
        if (count == 3) masks[3] = 0;
        if (!inside) afterHeader += 12;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    if (!red.Usable() || !green.Usable() || !blue.Usable() || !alpha.Usable()) {
        *error = "bitmap colour masks are not contiguous";
        return false;
    }
    if (pixelOffset == 0) {
        // A bare bitmap: the pixels follow the header, the masks and any colour table.
        if (coloursUsed > (size - std::min(afterHeader, size)) / 4) {
            *error = "bitmap cut short in its colour table";
            return false;
        }
        pixelOffset = afterHeader + size_t{coloursUsed} * 4;
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take (120 + 31) / 32 * 4 = 16
    // bytes, and at 32 bits they take 20.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The check divides instead of multiplying stride by height, so it cannot overflow. It also
    // requires the last row's padding to be present.
    if (pixelOffset > size || (size - pixelOffset) / stride < static_cast<size_t>(height)) {
        *error = "bitmap cut short in its pixels";
        return false;
    }

    Image decoded;
    decoded.width = width;
    decoded.height = static_cast<int>(height);
    decoded.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    bool anyAlpha = false;
    for (int64_t y = 0; y < height; ++y) {
        // For a bottom-up bitmap, output row 0 comes from the last stored row, at height - 1.
        const uint8_t* row = data + pixelOffset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        uint8_t* dst = decoded.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int32_t x = 0; x < width; ++x, dst += 4) {
            // 24-bit pixels are stored as blue, green, red, and they are always opaque.
            if (bits == 24) {
                const uint8_t* p = row + static_cast<size_t>(x) * 3;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
                dst[3] = 255;
                continue;
            }
            const uint32_t pixel = Le32(row + static_cast<size_t>(x) * 4);
            dst[0] = red.Get(pixel, 0);
            dst[1] = green.Get(pixel, 0);
            dst[2] = blue.Get(pixel, 0);
            // A missing colour mask yields 0 and a missing alpha mask yields 255, so the fourth
            // byte of a BI_RGB 32-bit pixel is ignored.
            dst[3] = alpha.Get(pixel, 255);
            anyAlpha = anyAlpha || dst[3] != 0;
        }
    }
    // Many writers name an alpha channel and leave it zero: such a picture is meant opaque.
    if (alpha.mask != 0 && !anyAlpha) {
        for (size_t i = 3; i < decoded.rgba.size(); i += 4) decoded.rgba[i] = 255;
    }
    *out = std::move(decoded);
    return true;
}

}  // namespace platform::image
