/*
 * Tests the blending functions against hand-worked pixel values. They check that Premultiply and
 * DecodePngPremultiplied agree on the same pixels, and that source-over gives the expected result
 * for opaque, transparent and translucent pairs. They also place a source across every edge of a
 * canvas and compare each target pixel with what the placement should cover. The last test blends
 * onto a padded BGRX frame and checks that the X bytes, the row padding and placements wholly
 * outside are left untouched.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/image/Blend.h"

namespace platform::image {
namespace {

// TransparentArgb only sizes the pixel vector here, and the fill then overwrites every pixel.
ArgbImage Solid(int width, int height, uint32_t argb) {
    ArgbImage image = TransparentArgb(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), argb);
    return image;
}

TEST(BlendTest, PremultiplyAndDecodeGiveTheSamePixels) {
    Image rgba;
    rgba.width = 4;
    rgba.height = 1;
    rgba.rgba = {255, 128, 0,  255,  // opaque
                 255, 128, 0,  128,  // half
                 200, 100, 50, 0,    // transparent: the colour goes
                 10,  20,  30, 1};
    // Premultiplying the half-alpha pixel gives 255 * 128 / 255 = 128 (0x80) for red and 128 * 128
    // / 255 ≈ 64 (0x40) for green. With alpha 1, every colour falls to 0.
    const ArgbImage argb = Premultiply(rgba);
    ASSERT_EQ(argb.pixels.size(), 4u);
    EXPECT_EQ(argb.pixels[0], 0xFFFF8000u);
    EXPECT_EQ(argb.pixels[1], 0x80804000u);
    EXPECT_EQ(argb.pixels[2], 0x00000000u);
    EXPECT_EQ(argb.pixels[3], 0x01000000u);

    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePng(rgba, &png, &error)) << error;
    ArgbImage decoded;
    // The PNG holds the straight colours, so decoding it premultiplied must reproduce
    // Premultiply's output exactly, including the colours that alpha 0 and 1 erase.
    ASSERT_TRUE(DecodePngPremultiplied(png.data(), png.size(), &decoded, &error)) << error;
    EXPECT_EQ(decoded.pixels, argb.pixels);
    // Half a PNG must be refused.
    EXPECT_FALSE(DecodePngPremultiplied(png.data(), png.size() / 2, &decoded, &error));
}

TEST(BlendTest, SourceOverOnACanvas) {
    struct Case {
        uint32_t source, target, expected;
    };
    // Half red over blue keeps 127 / 255 of the target: blue 255 becomes 0x7F, and alpha becomes
    // 128 + 127 = 0xFF. For the last case, 0x40 + 0x80 * 191 / 255 ≈ 64 + 96 gives 0xA0 in every
    // channel.
    const Case cases[] = {
        {0xFF102030, 0xFFFFFFFF, 0xFF102030},  // opaque source replaces
        {0x00000000, 0x80402010, 0x80402010},  // transparent source leaves alone
        {0x80800000, 0xFF0000FF, 0xFF80007F},  // half red over blue
        {0x80800000, 0x00000000, 0x80800000},  // onto transparent: the source itself
        {0x40404040, 0x80808080, 0xA0A0A0A0},  // translucent over translucent
    };
    for (const Case& c : cases) {
        ArgbImage target = Solid(1, 1, c.target);
        BlendOver(Solid(1, 1, c.source), 0, 0, &target);
        EXPECT_EQ(target.pixels[0], c.expected) << std::hex << c.source << " over " << c.target;
    }
}

TEST(BlendTest, PlacementIsClippedAtEveryEdge) {
    // A 3 x 2 source of distinct opaque pixels, placed at offsets that cut it on each side.
    ArgbImage source = TransparentArgb(3, 2);
    // Values 1 to 6 under full alpha make each source pixel distinct and opaque, so a covered
    // pixel must equal its source pixel exactly.
    for (int i = 0; i < 6; ++i) source.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
    struct Case {
        int x, y;
    };
    // The offsets cut the source on each side. (-3, 0), (0, 4) and (5, -2) fall wholly outside,
    // and (4, 3) leaves only the corner pixel inside.
    const Case cases[] = {{0, 0}, {-1, 0}, {3, 2}, {-2, -1}, {4, 3}, {-3, 0}, {0, 4}, {5, -2}};
    for (const Case& c : cases) {
        ArgbImage target = Solid(5, 4, 0xFF999999);
        BlendOver(source, c.x, c.y, &target);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // A target pixel is covered when its position minus the offset lands inside the 3
                // x 2 source.
                const int sx = x - c.x, sy = y - c.y;
                const bool covered = sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
                EXPECT_EQ(target.At(x, y), covered ? source.At(sx, sy) : 0xFF999999u)
                    << "at " << x << "," << y << " placed at " << c.x << "," << c.y;
            }
    }
}

TEST(BlendTest, OntoAFrameTheXByteIsLeftAlone) {
    // A 3 x 2 frame with a padded stride; the X bytes and the padding hold markers.
    constexpr size_t kStride = 3 * 4 + 4;
    // Every byte starts as 0xEE, so the padding bytes 12 to 15 of each row keep that marker.
    std::vector<uint8_t> frame(kStride * 2, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = &frame[y * kStride + x * 4];
            p[0] = 0xFF, p[1] = 0x00, p[2] = 0x00, p[3] = 0x5A;  // blue
        }
    ArgbImage source = TransparentArgb(2, 2);
    source.pixels = {0x80800000, 0xFF00FF00, 0x00000000, 0x80808080};
    // The 2 x 2 source at (1, 0) covers frame columns 1 and 2, and frame column 0 stays blue.
    BlendOverBgrx(source, 1, 0, frame.data(), 3, 2, kStride);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &frame[y * kStride + x * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0xFF, 0, 0, 0x5A}));
    // The half-red source keeps 127 / 255 of the blue, which is 0x7F, and adds red 0x80.
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{0x7F, 0, 0x80, 0x5A}));  // half red over blue
    EXPECT_EQ(pixel(2, 0), (std::vector<int>{0, 0xFF, 0, 0x5A}));
    EXPECT_EQ(pixel(1, 1), (std::vector<int>{0xFF, 0, 0, 0x5A}));
    // The half-grey source over blue gives blue 0x80 + 127 = 0xFF and green and red 0x80; the
    // transparent source pixel leaves (1, 1) blue.
    EXPECT_EQ(pixel(2, 1), (std::vector<int>{0xFF, 0x80, 0x80, 0x5A}));
    for (int y = 0; y < 2; ++y)
        for (size_t i = 12; i < kStride; ++i) EXPECT_EQ(frame[y * kStride + i], 0xEE);

    // Wholly outside, or an empty source: nothing changes.
    const std::vector<uint8_t> before = frame;
    // At x = 3 the source starts past the right edge, at -2 it ends just before the left edge, and
    // at y = 2 it starts below the last row.
    BlendOverBgrx(source, 3, 0, frame.data(), 3, 2, kStride);
    BlendOverBgrx(source, -2, 0, frame.data(), 3, 2, kStride);
    BlendOverBgrx(source, 0, 2, frame.data(), 3, 2, kStride);
    BlendOverBgrx(ArgbImage{}, 0, 0, frame.data(), 3, 2, kStride);
    EXPECT_EQ(frame, before);
}

}  // namespace
}  // namespace platform::image
