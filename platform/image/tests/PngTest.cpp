/*
 * Tests PNG encoding, decoding and file round trips. Gradient builds a picture whose channels vary
 * with position, either opaque or with varying alpha. The tests check that encoding picks RGB or
 * RGBA by opacity and decodes back exactly, that truncated, non-PNG or oversized data fails with a
 * reason, and that files can be written, read back, and refused with a reason on an impossible
 * path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image/Png.h"

namespace platform::image {
namespace {

Image Gradient(int width, int height, bool translucent) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 13);
            p[2] = static_cast<uint8_t>(x + y);
            // Alpha at (0, 0) is 0, so the translucent gradient is never opaque.
            p[3] = translucent ? static_cast<uint8_t>((x * 31 + y) & 0xFF) : 255;
        }
    }
    return image;
}

// The colour type byte of the IHDR chunk: 2 = RGB, 6 = RGBA.
int ColourType(const std::vector<uint8_t>& png) {
    // Byte 25 is the colour type: the 8-byte signature, the 4-byte length, the 4-byte chunk type,
    // 4 bytes of width, 4 of height and 1 byte of bit depth come before it.
    return png.size() > 25 ? png[25] : -1;
}

TEST(Png, RoundTripsExactlyAndDropsAlphaOnlyWhenOpaque) {
    struct Case {
        bool translucent;
        int colourType;
    };
    for (const Case c : {Case{false, 2}, Case{true, 6}}) {
        const Image original = Gradient(37, 11, c.translucent);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(EncodePng(original, &png, &error, 1)) << error;
        EXPECT_EQ(ColourType(png), c.colourType);
        Image decoded;
        ASSERT_TRUE(DecodePng(png.data(), png.size(), &decoded, &error)) << error;
        EXPECT_EQ(decoded.width, 37);
        EXPECT_EQ(decoded.height, 11);
        // The opaque case decodes back with alpha 255, which is exactly what the original holds.
        EXPECT_EQ(decoded.rgba, original.rgba);
    }
}

TEST(Png, RefusesWhatIsNotAWholePictureWithAReason) {
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(EncodePng(Gradient(64, 64, true), &png, &error)) << error;
    const std::vector<uint8_t> truncated(png.begin(),
                                         png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    for (const std::vector<uint8_t>* bytes : {&truncated, &text}) {
        Image out;
        error.clear();
        EXPECT_FALSE(DecodePng(bytes->data(), bytes->size(), &out, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(out.Empty());
    }
    Image out;
    // The 64 x 64 picture has 4096 pixels, one over the cap.
    EXPECT_FALSE(DecodePng(png.data(), png.size(), &out, &error, 64 * 64 - 1)) << "a pixel cap is honoured";
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_FALSE(EncodePng(Image{}, &png, &error));
}

TEST(Png, FilesWrittenAndReadBackOrAReasonWhenThePathIsImpossible) {
    const char* tmp = std::getenv("TEST_TMPDIR");
    const std::string dir = tmp != nullptr ? tmp : "/tmp";
    // The name is made unique by process id, inside the test's temporary directory when the
    // environment gives one.
    std::filesystem::create_directories(dir);  // a fresh build folder has none yet
    const std::string path = dir + "/png-test-" + std::to_string(getpid()) + ".png";
    const Image original = Gradient(5, 3, true);
    std::string error;
    ASSERT_TRUE(WritePngFile(path, original, &error)) << error;
    Image read;
    ASSERT_TRUE(ReadPngFile(path, &read, &error)) << error;
    EXPECT_EQ(read.rgba, original.rgba);
    // A file used as a folder: impossible even for root.
    EXPECT_FALSE(WritePngFile(path + "/inside.png", original, &error));
    EXPECT_FALSE(ReadPngFile(path + "/inside.png", &read, &error));
    EXPECT_FALSE(error.empty());
    std::remove(path.c_str());
}

}  // namespace
}  // namespace platform::image
