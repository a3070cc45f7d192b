/*
 * Tests DecodeBmp on bitmaps built in memory, the way a producer would write them. MakeBmp
 * assembles a 5 x 3 bitmap from a Fixture that picks the depth, row order, file header,
 * info-header size, bit fields and alpha. It writes each pixel from Colour, so Expected can give
 * the RGBA the decoder must produce. The tests cover each supported layout, an alpha channel left
 * at zero, and a set of damaged or unsupported inputs that must each fail with a reason and leave
 * the output empty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/Bmp.h"

namespace platform::image {
namespace {

// Expected pixel (x, y) of every fixture, top-down; alpha varies only where the fixture has it.
void Colour(int x, int y, bool withAlpha, uint8_t* rgba) {
    // Each channel has its own formula, so a swapped channel or a flipped row order shows up as a
    // mismatch. The alpha formula reaches 265 at (4, 2) and wraps to 9, the same on both sides.
    rgba[0] = static_cast<uint8_t>(40 * x + 1);
    rgba[1] = static_cast<uint8_t>(70 * y + 2);
    rgba[2] = static_cast<uint8_t>(x * y + 3);
    rgba[3] = withAlpha ? static_cast<uint8_t>(60 * x + 10 * y + 5) : 255;
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Fixture {
    int bits = 24;
    bool topDown = false;
    bool fileHeader = true;
    int infoSize = 40;       // 40, or 108 (masks inside the header)
    bool bitfields = false;  // BI_BITFIELDS with B, G, R, A in the order of bytes in memory
    bool alpha = false;
};

// A 5 x 3 bitmap (5 pixels of 24 bits need a padded row) written as a producer would.
std::vector<uint8_t> MakeBmp(const Fixture& f) {
    const int width = 5, height = 3;
    // With 5 pixels, 24 bits give 16-byte rows with one padding byte, and 32 bits give 20 bytes
    // with none.
    const size_t stride = ((static_cast<size_t>(width) * f.bits + 31) / 32) * 4;
    // Twelve mask bytes follow the header only for a 40-byte header with bit fields; larger
    // headers hold the masks inside.
    const size_t masks = (f.bitfields && f.infoSize == 40) ? 12 : 0;
    const size_t pixelOffset = (f.fileHeader ? 14 : 0) + f.infoSize + masks;
    std::vector<uint8_t> out;
    if (f.fileHeader) {
        out = {'B', 'M'};
        Put32(&out, static_cast<uint32_t>(pixelOffset + stride * height));
        Put32(&out, 0);
        Put32(&out, static_cast<uint32_t>(pixelOffset));
    }
    Put32(&out, static_cast<uint32_t>(f.infoSize));
    Put32(&out, width);
    // A negative height marks the top-down layout.
    Put32(&out, static_cast<uint32_t>(f.topDown ? -height : height));
    // The plane count 1 is written as two bytes, followed by the bit depth as two bytes.
    out.push_back(1);
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(f.bits));
    out.push_back(0);
    Put32(&out, f.bitfields ? 3 : 0);
    for (int i = 0; i < 5; ++i) Put32(&out, 0);  // image size, resolution, colours
    // These masks match the B, G, R, A byte order in memory once read as a little-endian 32-bit
    // value.
    const uint32_t bgra[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, f.alpha ? 0xFF000000u : 0u};
    if (f.infoSize > 40) {
        for (uint32_t m : bgra) Put32(&out, m);
        // The four masks end at byte 56 of the info header; zeros fill the rest up to infoSize.
        out.resize(out.size() + (f.infoSize - 56), 0);
    } else if (f.bitfields) {
        for (int i = 0; i < 3; ++i) Put32(&out, bgra[i]);
    }
    for (int row = 0; row < height; ++row) {
        // For a bottom-up file the first stored row is the bottom one, y = 2.
        const int y = f.topDown ? row : height - 1 - row;
        const size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            uint8_t p[4];
            Colour(x, y, f.alpha, p);
            out.insert(out.end(), {p[2], p[1], p[0]});
            // Without alpha the fourth byte is 0, which BI_RGB and masks without alpha must
            // ignore.
            if (f.bits == 32) out.push_back(f.alpha ? p[3] : 0);
        }
        // Each row is padded with zeros to the full stride.
        out.resize(start + stride, 0);
    }
    return out;
}

std::vector<uint8_t> Expected(bool withAlpha) {
    std::vector<uint8_t> rgba(5 * 3 * 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) Colour(x, y, withAlpha, &rgba[(y * 5 + x) * 4]);
    return rgba;
}

TEST(Bmp, DecodesBothRowOrdersDepthsAndLayouts) {
    const struct {
        const char* name;
        Fixture fixture;
    } cases[] = {
        {"24-bit bottom-up file", {24, false, true, 40, false, false}},
        {"24-bit top-down file", {24, true, true, 40, false, false}},
        {"24-bit bare bitmap", {24, false, false, 40, false, false}},
        {"32-bit BI_RGB: the fourth byte is padding", {32, false, true, 40, false, false}},
        {"32-bit bit fields after the header", {32, true, false, 40, true, false}},
        {"32-bit bit fields with alpha in a large header", {32, false, true, 108, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bmp = MakeBmp(c.fixture);
        Image image;
        std::string error;
        ASSERT_TRUE(DecodeBmp(bmp.data(), bmp.size(), &image, &error)) << error;
        EXPECT_EQ(image.width, 5);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(image.rgba, Expected(c.fixture.alpha));
    }
}

TEST(Bmp, AnAlphaChannelLeftZeroMeansOpaque) {
    Fixture f{32, false, true, 108, true, true};
    std::vector<uint8_t> bmp = MakeBmp(f);
    // A 32-bit, 108-byte-header file has its pixels right after the 14 + 108 header bytes. With
    // 20-byte rows and no padding, every fourth byte from there on is alpha.
    const size_t pixels = 14 + 108;
    for (size_t i = pixels + 3; i < bmp.size(); i += 4) bmp[i] = 0;
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeBmp(bmp.data(), bmp.size(), &image, &error)) << error;
    EXPECT_TRUE(image.Opaque());
}

TEST(Bmp, RefusesWhatItCannotReadWholeWithAReason) {
    const std::vector<uint8_t> good = MakeBmp({24, false, true, 40, false, false});
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
    // The last stored row loses its padding byte: 47 bytes remain after the header, and 47 / 16 =
    // 2 rows is fewer than 3.
    bad.emplace_back("one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1));
    // All 54 header bytes are present, but the pixels are missing.
    bad.emplace_back("header only", std::vector<uint8_t>(good.begin(), good.begin() + 54));
    // Thirty bytes is below the 40-byte minimum.
    bad.emplace_back("half a header", std::vector<uint8_t>(good.begin(), good.begin() + 30));
    std::vector<uint8_t> eightBit = good;
    // Byte 14 of the info header is the bit depth.
    eightBit[14 + 14] = 8;
    bad.emplace_back("8 bits per pixel", eightBit);
    std::vector<uint8_t> rle = good;
    // Compression value 1 is neither BI_RGB nor BI_BITFIELDS.
    rle[14 + 16] = 1;
    bad.emplace_back("run-length compressed", rle);
    std::vector<uint8_t> hugeHeader = good;
    // Setting the top byte of the info-header size makes it far larger than the data.
    hugeHeader[14 + 3] = 0x7F;
    bad.emplace_back("header larger than the data", hugeHeader);
    std::vector<uint8_t> offsetPastEnd = good;
    // Byte 13 is the top byte of the file header's pixel offset.
    offsetPastEnd[13] = 0x7F;
    bad.emplace_back("pixels past the end", offsetPastEnd);
    // With no "BM", the info size is read from the first four bytes, which gives a value far
    // beyond 60.
    bad.emplace_back("not a bitmap", std::vector<uint8_t>(60, 'x'));
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        Image image;
        std::string error;
        EXPECT_FALSE(DecodeBmp(bytes.data(), bytes.size(), &image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.Empty());
    }
    Image image;
    std::string error;
    // The 5 x 3 picture is 15 pixels, one over a cap of 14.
    EXPECT_FALSE(DecodeBmp(good.data(), good.size(), &image, &error, 14)) << "a pixel cap is honoured";
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::image
