/*
 * Tests the embedded cursor art and the steps that make and draw a cursor overlay. The style
 * tables map a style index to an image id. buildCursorImages or composeCursorImages then layer the
 * point, shape and press images into a normal and a pressed image with half sizes.
 * drawCursorOverlay blends the chosen image into a 4-byte-per-pixel frame, clipped to a screen
 * rectangle. OverlayDrawTest gives each image column its own value, so a drawn frame can be
 * printed as text and compared whole.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/resources/Resources.h"
#include "vistrel/engine/CursorOverlay.h"

// Makes VistrelResources available for Embedded to search.
PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel {
namespace {

using platform::image::ArgbImage;

// An image of the given size with every pixel set to argb.
ArgbImage Solid(int width, int height, uint32_t argb) {
    ArgbImage image = platform::image::TransparentArgb(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), argb);
    return image;
}

// Decodes embedded PNG id with premultiplied alpha. A missing id leaves a default ArgbImage, so
// the size checks that follow fail.
ArgbImage Embedded(int id) {
    const platform::resources::Resource* resource = platform::resources::Find(VistrelResources(), "png", id);
    ArgbImage image;
    std::string error;
    if (resource != nullptr)
        platform::image::DecodePngPremultiplied(resource->data, resource->size, &image, &error);
    return image;
}

TEST(CursorArtTest, TheThirtySixImagesAreEmbeddedSquareTransparentAtTheCornersAndAllDifferent) {
    std::set<std::vector<uint32_t>> distinct;
    // Ids 101 to 136 inclusive are the 36 images.
    for (int id = 101; id <= 136; ++id) {
        SCOPED_TRACE(id);
        const ArgbImage image = Embedded(id);
        ASSERT_EQ(image.width, 76);
        ASSERT_EQ(image.height, 76);
        for (const auto& [x, y] : {std::pair{0, 0}, {75, 0}, {0, 75}, {75, 75}})
            EXPECT_EQ(image.At(x, y) >> 24, 0u);
        size_t drawn = 0;
        // Counts pixels with any alpha at all; more than 20 must be drawn.
        for (uint32_t p : image.pixels) drawn += (p >> 24) != 0;
        EXPECT_GT(drawn, 20u);
        // The set keeps only distinct pixel vectors, so 36 entries means no two images are the
        // same.
        distinct.insert(image.pixels);
    }
    EXPECT_EQ(distinct.size(), 36u);
}

TEST(CursorArtTest, StyleTablesMapEachIndexToItsImage) {
    // Rows of four share a colour; 0, 4 and 8 are the first shape in three colours.
    EXPECT_EQ(pointStyleImage(0), 101);
    EXPECT_EQ(pointStyleImage(4), 102);
    EXPECT_EQ(pointStyleImage(8), 103);
    EXPECT_EQ(pointStyleImage(11), 112);
    EXPECT_EQ(shapeStyleImage(1), 128);
    EXPECT_EQ(pressStyleImage(10), 121);
    // Negative indices and 12 and above map to -1 in all three tables.
    for (int style : {-1, 12, -5}) {
        EXPECT_EQ(pointStyleImage(style), -1);
        EXPECT_EQ(shapeStyleImage(style), -1);
        EXPECT_EQ(pressStyleImage(style), -1);
    }
}

TEST(CursorOverlayTest, ThePointerAloneMakesBothImagesAndNoStyleMakesNone) {
    CursorOverlay overlay;
    // Only the pointer layer is given, so both images equal the 76 x 76 pointer art and each half
    // size is 38.
    buildCursorImages(pointStyleImage(8), shapeStyleImage(-1), pressStyleImage(-1), overlay);
    const ArgbImage pointer = Embedded(103);
    EXPECT_EQ(overlay.normalImage.pixels, pointer.pixels);
    EXPECT_EQ(overlay.pressedImage.pixels, pointer.pixels);
    EXPECT_EQ(overlay.halfWidth, 38);
    EXPECT_EQ(overlay.halfHeight, 38);

    // With no layers, both images are empty, and drawing leaves the frame as it was.
    buildCursorImages(-1, -1, -1, overlay);
    EXPECT_TRUE(overlay.normalImage.Empty());
    EXPECT_TRUE(overlay.pressedImage.Empty());
    overlay.x = 10;
    overlay.y = 10;
    std::vector<uint8_t> frame(20 * 20 * 4, 0x33);
    const std::vector<uint8_t> before = frame;
    drawCursorOverlay(frame.data(), 0, 0, 20, 20, overlay);
    EXPECT_EQ(frame, before);

    buildCursorImages(999, -1, 12345, overlay);  // ids with no resource: left out
    EXPECT_TRUE(overlay.normalImage.Empty());
}

TEST(CursorOverlayTest, LayersOfDifferentSizesAreCentredOnTheLargestCanvas) {
    // Point 1 x 1 (opaque red), shape 5 x 3 (opaque green), press 3 x 5 (opaque blue): canvas 5 x 5.
    const ArgbImage point = Solid(1, 1, 0xFFFF0000), shape = Solid(5, 3, 0xFF00FF00),
                    press = Solid(3, 5, 0xFF0000FF);
    CursorOverlay overlay;
    // Normal puts the point over the shape, and pressed puts the point over the press. Each is
    // centred on a canvas as wide and as tall as the largest layer, and the half of 5 rounds down
    // to 2.
    composeCursorImages(&point, &shape, &press, overlay);
    ASSERT_EQ(overlay.normalImage.width, 5);
    ASSERT_EQ(overlay.normalImage.height, 5);
    EXPECT_EQ(overlay.halfWidth, 2);
    EXPECT_EQ(overlay.halfHeight, 2);
    // One character per pixel: '.' for zero, R, G or B for the opaque colours, and '?' for
    // anything else, such as a blend.
    auto picture = [](const ArgbImage& image) {
        std::string rows;
        for (int y = 0; y < image.height; ++y, rows += '\n')
            for (int x = 0; x < image.width; ++x) {
                const uint32_t p = image.At(x, y);
                rows += p == 0            ? '.'
                        : p == 0xFFFF0000 ? 'R'
                        : p == 0xFF00FF00 ? 'G'
                        : p == 0xFF0000FF ? 'B'
                                          : '?';
            }
        return rows;
    };
    EXPECT_EQ(picture(overlay.normalImage), ".....\nGGGGG\nGGRGG\nGGGGG\n.....\n");
    EXPECT_EQ(picture(overlay.pressedImage), ".BBB.\n.BBB.\n.BRB.\n.BBB.\n.BBB.\n");
}

// A frame showing the screen rectangle (100, 100)-(110, 108), and a 5 x 5 opaque image whose
// columns are numbered in its blue byte, so a drawn pixel says which image column it came from.
class OverlayDrawTest : public ::testing::Test {
  protected:
    static constexpr int kLeft = 100, kTop = 100, kRight = 110, kBottom = 108;
    static constexpr int kWidth = kRight - kLeft, kHeight = kBottom - kTop;
    CursorOverlay overlay;
    std::vector<uint8_t> frame = std::vector<uint8_t>(kWidth * kHeight * 4, 0);

    void SetUp() override {
        ArgbImage normal = platform::image::TransparentArgb(5, 5);
        ArgbImage pressed = platform::image::TransparentArgb(5, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                // Full alpha, the row (1-5) in the green byte and the column (1-5) in the blue
                // byte; the pressed image also sets red to 0x80 so it can be told apart.
                normal.pixels[y * 5 + x] = 0xFF000000u | (y + 1) << 8 | (x + 1);
                pressed.pixels[y * 5 + x] = 0xFF800000u | (y + 1) << 8 | (x + 1);
            }
        overlay.normalImage = normal;
        overlay.pressedImage = pressed;
        // Half sizes of 2 place the 5 x 5 image from x - 2 to x + 2.
        overlay.halfWidth = 2;
        overlay.halfHeight = 2;
    }
    // "." for an untouched pixel, else the image column (1-5) that landed there.
    std::string Drawn() const {
        std::string rows;
        for (int y = 0; y < kHeight; ++y, rows += '\n')
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &frame[(y * kWidth + x) * 4];
                // p[0] is the blue byte, which carries the image column.
                rows += p[0] == 0 ? '.' : static_cast<char>('0' + p[0]);
            }
        return rows;
    }
    // Clears the frame before drawing, so each call shows only its own result.
    std::string DrawAt(int x, int y, int pressed) {
        std::fill(frame.begin(), frame.end(), 0);
        overlay.x = x;
        overlay.y = y;
        overlay.pressed = pressed;
        drawCursorOverlay(frame.data(), kLeft, kTop, kRight, kBottom, overlay);
        return Drawn();
    }
};

TEST_F(OverlayDrawTest, TheImageIsCentredOnThePointerAndClippedAtTheFrameEdges) {
    // Pointer (104, 103) covers screen columns 102-106 and rows 101-105, which are frame columns
    // 2-6 and rows 1-5. At (110, 102), only columns 108 and 109 fall before the right edge, so 110
    // lies outside the frame.
    EXPECT_EQ(DrawAt(104, 103, 0),
              "..........\n"
              "..12345...\n"
              "..12345...\n"
              "..12345...\n"
              "..12345...\n"
              "..12345...\n"
              "..........\n"
              "..........\n");
    // Straddling the top-left corner: only the image's lower-right part.
    EXPECT_EQ(DrawAt(99, 99, 0),
              "45........\n"
              "45........\n"
              "..........\n..........\n..........\n..........\n..........\n..........\n");
    // Straddling the right edge.
    EXPECT_EQ(DrawAt(110, 102, 0),
              "........12\n"
              "........12\n"
              "........12\n"
              "........12\n"
              "........12\n"
              "..........\n..........\n..........\n");
    // Touching the left edge (box right = 100) counts as inside: the image's last column shows.
    EXPECT_EQ(
        DrawAt(98, 102, 0),
        "5.........\n5.........\n5.........\n5.........\n5.........\n..........\n..........\n..........\n");
}

TEST_F(OverlayDrawTest, NothingIsDrawnOutsideTheRectangleOrForAnUnknownButtonState) {
    // A row of ten dots and a newline, repeated for all eight rows.
    const std::string blank(std::string(kWidth, '.') + "\n");
    std::string empty;
    for (int i = 0; i < kHeight; ++i) empty += blank;
    EXPECT_EQ(DrawAt(97, 104, 0), empty);   // box right 99 < left 100
    EXPECT_EQ(DrawAt(113, 104, 0), empty);  // box left 111 > right 110
    EXPECT_EQ(DrawAt(104, 111, 0), empty);
    EXPECT_EQ(DrawAt(-5000, -5000, 0), empty);
    // Button states other than 0 and 1 draw nothing.
    EXPECT_EQ(DrawAt(104, 103, 2), empty);
    EXPECT_EQ(DrawAt(104, 103, -1), empty);
    // Pressed draws the pressed image.
    DrawAt(104, 103, 1);
    // Byte 2 is red; 0x80 at frame (2, 2) shows that the pressed image was drawn.
    EXPECT_EQ(frame[(2 * kWidth + 2) * 4 + 2], 0x80);
}

}  // namespace
}  // namespace vistrel
