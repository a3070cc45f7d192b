// The algorithms on small fixtures, through the library's entries.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/pictavo/tests/LibraryTestKit.h"

namespace pictavotest {
namespace {

// Alpha 255, so the premultiplied word equals the straight colour.
uint32_t Opaque(uint32_t rgb) {
    return 0xFF000000u | rgb;
}

// Runs one background job and checks that it completed.
void RunJob(TestBitmap& bitmap, const std::function<void(PictavoBitmapHandle*)>& start) {
    start(bitmap.Handle());
    // Collects events until one job end arrives; the last event must be its completion, and on
    // failure the message shows its code and data.
    const std::vector<Event> events = bitmap.WaitEnds(1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, "complete") << events.back().code << " " << events.back().data;
}

// Each case starts from a fresh one-pixel bitmap and reads it right after image_set_hue returns,
// so the change must be in place by then.
TEST(ColorAdjustmentTest, HueTurnsRedIntoYellowAndGreenAndKeepsAlpha) {
    const struct {
        int degrees;
        int range;
        uint32_t from, to;
    } cases[] = {
        {60, 0, Opaque(0xFF0000), Opaque(0xFFFF00)},
        {120, 0, Opaque(0xFF0000), Opaque(0x00FF00)},
        {-120, 0, Opaque(0xFF0000), Opaque(0x0000FF)},
        {120, 1, Opaque(0x00FF00), Opaque(0x00FF00)},  // only reds turn
        {120, 3, Opaque(0x00FF00), Opaque(0x0000FF)},  // greens do
        {120, 0, 0x80800000u, 0x80008000u},            // half-transparent red: alpha kept
        {120, 0, 0x00000000u, 0x00000000u},
    };
    for (const auto& c : cases) {
        TestBitmap bitmap(1, 1);
        bitmap.SetPixels({c.from});
        image_set_hue(bitmap.Handle(), c.degrees, c.range);
        // The half-transparent case is premultiplied: 0x80 red is straight full red, turned 120
        // degrees to full green, then stored again as 0x80 green.
        EXPECT_EQ(bitmap.Pixels()[0], c.to)
            << c.degrees << " range " << c.range << " from " << std::hex << c.from;
    }
}

// Textbook HSL in double precision: hue turned by `degrees`, saturation times `scale` (at most 1).
uint32_t ReferenceHsl(uint32_t pixel, double degrees, double scale) {
    // Channels scaled to 0..1; alpha is ignored and the result is always opaque.
    const double r = (pixel >> 16 & 0xFF) / 255.0, g = (pixel >> 8 & 0xFF) / 255.0,
                 b = (pixel & 0xFF) / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), l = (hi + lo) / 2, d = hi - lo;
    // No chroma means no hue: greys come back unchanged whatever the degrees or scale.
    if (d == 0) return pixel;
    const double s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
    // Hue in sixths of a turn: pure red gives 0, green 2, blue 4; yellow (1,1,0) gives (1-0)/1 =
    // 1.
    double h = hi == r ? (g - b) / d : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
    // The 720 keeps the fmod argument positive for the turns the test passes, which lie within
    // plus or minus 360.
    h = std::fmod(h * 60 + degrees + 720, 360);
    const double s2 = std::min(1.0, s * scale);
    // q and p are the highest and lowest channel values of the output colour.
    const double q = l < 0.5 ? l * (1 + s2) : l + s2 - l * s2, p = 2 * l - q;
    auto channel = [&](double t) {
        t = std::fmod(t + 360, 360);
        // Trapezoid over the hue circle. Red at l 0.5, s 1 turned 60 degrees: q=1, p=0, and red,
        // green and blue read t=180, 60 and 300, giving 255, 255, 0, which is yellow.
        const double v = t < 60    ? p + (q - p) * t / 60
                         : t < 180 ? q
                         : t < 240 ? p + (q - p) * (240 - t) / 60
                                   : p;
        return static_cast<uint32_t>(std::lround(v * 255));
    };
    return 0xFF000000u | channel(h + 120) << 16 | channel(h) << 8 | channel(h - 120);
}

// Hue turns and saturation changes of the whole picture against the textbook formulas, over a
// spread of colours: at most one step apart in any channel.
TEST(ColorAdjustmentTest, HueAndSaturationOfEveryColourFollowTheFormulas) {
    std::vector<uint32_t> colours;
    // A grid of 18 x 16 x 20 = 5760 colours, in steps of 15, 17 and 13, laid out on one row.
    for (uint32_t r = 0; r < 256; r += 15) {
        for (uint32_t g = 0; g < 256; g += 17) {
            for (uint32_t b = 0; b < 256; b += 13) colours.push_back(Opaque(r << 16 | g << 8 | b));
        }
    }
    const struct {
        int degrees;
        int saturation;
    } cases[] = {{60, 0},  {-45, 0},  {179, 0}, {400, 0}, {-300, 0},
                 {0, -50}, {0, -100}, {0, -3},  {0, 50},  {0, 400}};
    for (const auto& c : cases) {
        TestBitmap bitmap(static_cast<uint32_t>(colours.size()), 1);
        bitmap.SetPixels(colours);
        // Cases with no saturation change test hue; the others test saturation with the hue left
        // alone.
        if (c.saturation == 0) {
            image_set_hue(bitmap.Handle(), c.degrees, 0);
        } else {
            image_set_saturation(bitmap.Handle(), c.saturation, 0);
        }
        const std::vector<uint32_t> out = bitmap.Pixels();
        for (size_t i = 0; i < colours.size(); ++i) {
            // % keeps the sign, so 400 becomes 40 and -300 stays -300; saturation -50 gives scale
            // 0.5, -100 gives 0 (grey) and 400 gives 5, which ReferenceHsl caps at full
            // saturation.
            const uint32_t want = ReferenceHsl(colours[i], c.degrees % 360, 1 + c.saturation / 100.0);
            // Alpha is compared too, as the shift of 24.
            for (int shift : {0, 8, 16, 24}) {
                const int got = static_cast<int>(out[i] >> shift & 0xFF),
                          expected = static_cast<int>(want >> shift & 0xFF);
                // An ASSERT returns from the test at the first channel off by more than one.
                ASSERT_LE(std::abs(got - expected), 1)
                    << "hue " << c.degrees << " saturation " << c.saturation << " colour " << std::hex
                    << colours[i] << " gave " << out[i] << " expected " << want;
            }
        }
    }
}

TEST(ColorAdjustmentTest, PerPixelEntriesGiveTheirDocumentedValues) {
    const struct {
        const char* what;
        // Jobs run in the background and are waited for before the pixel is read; the others are
        // expected done on return.
        bool job;
        std::function<void(PictavoBitmapHandle*)> run;
        uint32_t from, to;
    } cases[] = {
        {"saturation -100 is grey", false, [](auto h) { image_set_saturation(h, -100, 0); }, Opaque(0xFF0000),
         Opaque(0x808080)},
        {"lightness -100 is black", false, [](auto h) { image_set_lightness(h, -100, 0); }, Opaque(0x336699),
         Opaque(0x000000)},
        {"lightness +100 is white", false, [](auto h) { image_set_lightness(h, 100, 0); }, Opaque(0x336699),
         Opaque(0xFFFFFF)},
        {"lightness +50", false, [](auto h) { image_set_lightness(h, 50, 0); }, Opaque(0x000000),
         Opaque(0x808080)},
        {"legacy brightness +10", false, [](auto h) { image_set_bright_contrast(h, 10, 0, 1); },
         Opaque(0x000000), Opaque(0x0A0A0A)},
        {"replace colour within tolerance", false,
         [](auto h) {
             // The entry takes arrays of ten pointers, values and results; 0x202020 is 16 away
             // from the first value in red and blue and 0 in green, and the case expects it to
             // become the second value.
             void* pointers[10] = {h};
             int64_t values[10] = {0x102030, 0xABCDEF, 16};
             int32_t results[10] = {};
             FWPictavoFunction(pictavo::kReplaceColor, pointers, values, results);
         },
         Opaque(0x202020), Opaque(0xABCDEF)},
        {"gray", true, [](auto h) { image_asyn_gray(h); }, Opaque(0xFF0000), Opaque(0x4C4C4C)},
        {"invert", true, [](auto h) { image_asyn_inverting(h); }, Opaque(0x10F080), Opaque(0xEF0F7F)},
        {"invert keeps alpha", true, [](auto h) { image_asyn_inverting(h); }, 0x80000000u, 0x80808080u},
        {"adjust colour", true, [](auto h) { image_asyn_adjust_color(h, 20, -300, 0); }, Opaque(0x102030),
         Opaque(0x240030)},
        {"channel mixer", true, [](auto h) { image_asyn_channel_mixer(h, 2, 100, 0, 0, 0); },
         Opaque(0xC00010), Opaque(0xC000C0)},
        {"exposure +1 stop", true, [](auto h) { image_asyn_color_exposure_offset_gamma(h, 1.0, 0.0, 1.0); },
         Opaque(0x204080), Opaque(0x4080FF)},
        {"sepia of white", true, [](auto h) { image_asyn_theme_select(h, 1); }, Opaque(0xFFFFFF),
         Opaque(0xFFFFEF)},
    };
    for (const auto& c : cases) {
        TestBitmap bitmap(1, 1);
        bitmap.SetPixels({c.from});
        c.run(bitmap.Handle());
        // The events are not checked here; waiting only orders the read after the job.
        if (c.job) bitmap.WaitEnds(1);
        // Expectations worth tracing: gray gives 0x4C = 76, about 0.299 x 255; adjust colour adds
        // 20, -300 and 0 with clamping, so 0x20 - 300 becomes 0; exposure doubles each channel and
        // 0x80 x 2 clips to 0xFF; inverting 0x80000000 gives 0x80808080, half-transparent white
        // once premultiplied.
        EXPECT_EQ(bitmap.Pixels()[0], c.to) << c.what << ": 0x" << std::hex << bitmap.Pixels()[0];
    }
}

TEST(ColorAdjustmentTest, PosterizeMapsToEvenlySpacedLevels) {
    for (const int levels : {2, 4, 255}) {
        TestBitmap bitmap(256, 1);
        std::vector<uint32_t> ramp(256);
        // A grey ramp, so checking blue alone covers all three channels.
        for (uint32_t c = 0; c < 256; ++c) ramp[c] = 0xFF000000u | c << 16 | c << 8 | c;
        bitmap.SetPixels(ramp);
        RunJob(bitmap, [levels](auto h) { image_asyn_posterize(h, levels); });
        const std::vector<uint32_t> out = bitmap.Pixels();
        for (int c = 0; c < 256; ++c) {
            // Nearest of the evenly spaced levels: with 4 levels, 100 x 3 / 255 = 1.18 rounds to
            // 1, giving 85; with 2 levels, 127 goes to 0 and 128 to 255.
            const int expected =
                static_cast<int>(std::lround(std::round(c * (levels - 1) / 255.0) * 255.0 / (levels - 1)));
            ASSERT_EQ(static_cast<int>(out[static_cast<size_t>(c)] & 0xFF), expected)
                << levels << " levels at " << c;
        }
    }
    TestBitmap bitmap(1, 1);
    // One level is refused: the job ends with a single error event and no progress.
    image_asyn_posterize(bitmap.Handle(), 1);
    const std::vector<Event> events = bitmap.WaitEnds(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "error");
    EXPECT_EQ(events[0].data, "{\"error\":\"levels must be 2..255\"}");
}

TEST(ColorAdjustmentTest, CurvesPassThroughTheirPointsOnTheChosenChannel) {
    TestBitmap bitmap(256, 1);
    std::vector<uint32_t> ramp(256);
    for (uint32_t c = 0; c < 256; ++c) ramp[c] = 0xFF000000u | c << 16 | c << 8 | c;
    bitmap.SetPixels(ramp);
    // Points as x,y pairs, six ints for three points: (0,0), (64,128), (255,255).
    const int32_t points[] = {0, 0, 64, 128, 255, 255};
    RunJob(bitmap, [&](auto h) { image_asyn_curves(h, points, 6, 1); });  // red only
    const std::vector<uint32_t> out = bitmap.Pixels();
    // The curve passes through its middle point.
    EXPECT_EQ(out[64] >> 16 & 0xFF, 128u);
    EXPECT_EQ(out[255] >> 16 & 0xFF, 255u);
    // The low 16 bits hold green and blue, both still 64.
    EXPECT_EQ(out[64] & 0xFFFF, 64u << 8 | 64u);  // green and blue untouched
    // Red never falls along the ramp.
    for (size_t c = 1; c < 256; ++c)
        ASSERT_GE(out[c] >> 16 & 0xFF, out[c - 1] >> 16 & 0xFF) << "monotone at " << c;
}

TEST(NeighbourhoodFilterTest, MedianClearsSaltAndPepperAboveTheThreshold) {
    const uint32_t grey = Opaque(0x808080);
    std::vector<uint32_t> noisy(20 * 20, grey);
    // Every 23rd pixel from index 7, white at odd indices and black at even; 23 = 20 + 3 on rows
    // of 20 keeps any two out of one 3 x 3 window, so each of the 18 outliers sits among eight
    // greys.
    for (size_t i = 7; i < noisy.size(); i += 23) noisy[i] = i % 2 ? Opaque(0xFFFFFF) : Opaque(0x000000);
    for (const auto& [threshold, cleared] :
         {std::pair{0, true}, std::pair{100, true}, std::pair{200, false}}) {
        TestBitmap bitmap(20, 20);
        bitmap.SetPixels(noisy);
        // A radius in thousandths, here 1, then the threshold; the outliers differ from grey by
        // 127 or 128 per channel, and the cases expect 0 and 100 to clear them and 200 to leave
        // every pixel as it was.
        int64_t values[10] = {1000, threshold};
        void* pointers[10] = {bitmap.Handle()};
        int32_t results[10] = {};
        FWPictavoFunction(pictavo::kMedian, pointers, values, results);
        const std::vector<Event> events = bitmap.WaitEnds(1);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().code, "median");
        EXPECT_EQ(bitmap.Pixels() == std::vector<uint32_t>(400, grey), cleared) << "threshold " << threshold;
        if (!cleared) {
            EXPECT_EQ(bitmap.Pixels(), noisy);
        }
    }
}

TEST(NeighbourhoodFilterTest, MedianEqualsTheWindowsMedianPerChannelWithRepeatedEdges) {
    const std::vector<uint32_t> picture = Picture(13, 11);
    for (const int radius : {1, 2, 5}) {
        TestBitmap bitmap(13, 11);
        bitmap.SetPixels(picture);
        int64_t values[10] = {radius * 1000 + 999, 0};  // 1.999 still means a radius of 1
        void* pointers[10] = {bitmap.Handle()};
        int32_t results[10] = {};
        FWPictavoFunction(pictavo::kMedian, pointers, values, results);
        bitmap.WaitEnds(1);
        const std::vector<uint32_t> out = bitmap.Pixels();
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 13; ++x) {
                uint32_t expected = 0;
                // The reference works per channel, alpha included, clamping coordinates so edge
                // pixels repeat; a window of (2r+1) squared values is odd, e.g. 25 for radius 2,
                // so element 12 after nth_element is the exact median.
                for (int shift = 0; shift < 32; shift += 8) {
                    std::vector<uint32_t> window;
                    for (int dy = -radius; dy <= radius; ++dy)
                        for (int dx = -radius; dx <= radius; ++dx)
                            window.push_back(picture[static_cast<size_t>(std::clamp(y + dy, 0, 10) * 13 +
                                                                         std::clamp(x + dx, 0, 12))] >>
                                                 shift &
                                             0xFF);
                    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
                    expected |= window[window.size() / 2] << shift;
                }
                ASSERT_EQ(out[static_cast<size_t>(y * 13 + x)], expected)
                    << "radius " << radius << " at " << x << "," << y;
            }
        }
    }
}

TEST(NeighbourhoodFilterTest, BlurKeepsTheMeanAndFlatAreasFlat) {
    // Detail inside a flat margin wider than the kernel: repeated edges add nothing, so the
    // blur only moves colour around.
    std::vector<uint32_t> picture = Picture(40, 30, false);
    // Everything outside the 20 x 10 middle becomes one flat colour, a margin of 10 pixels against
    // a radius of 3.
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 40; ++x)
            if (x < 10 || y < 10 || x >= 30 || y >= 20) picture[y * 40 + x] = Opaque(0x605040);
    auto mean = [](const std::vector<uint32_t>& p, int shift) {
        double sum = 0;
        for (uint32_t v : p) sum += v >> shift & 0xFF;
        return sum / static_cast<double>(p.size());
    };
    TestBitmap bitmap(40, 30);
    bitmap.SetPixels(picture);
    RunJob(bitmap, [](auto h) { image_asyn_gauss_blur(h, 3); });
    const std::vector<uint32_t> out = bitmap.Pixels();
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(mean(out, shift), mean(picture, shift), 0.5) << "channel at " << shift;
    // The blur did change something.
    EXPECT_NE(out, picture);

    TestBitmap flat(9, 9);
    // A half-transparent flat field must come back bit for bit, edges included.
    flat.SetPixels(std::vector<uint32_t>(81, 0x80402010u));
    RunJob(flat, [](auto h) { image_asyn_gauss_blur(h, 5); });
    EXPECT_EQ(flat.Pixels(), std::vector<uint32_t>(81, 0x80402010u));
}

TEST(NeighbourhoodFilterTest, OverlayBlendModesOnOpaqueColours) {
    const struct {
        int mode;
        uint32_t expected;
    } cases[] = {{0, 0x4080C0}, {1, 0x204060}, {2, 0xA0C0E0}, {5, 0x408080}, {6, 0x8080C0}, {7, 0x400040}};
    // Base grey 0x80 under cover 0x4080C0: mode 0 expects the cover itself, mode 1 expects 0x40 x
    // 0x80 / 255, about 0x20, per channel, and mode 2 expects 255 - (255 - 0x40)(255 - 0x80)/255,
    // about 0xA0.
    for (const auto& c : cases) {
        TestBitmap bitmap(2, 2);
        bitmap.SetPixels(std::vector<uint32_t>(4, Opaque(0x808080)));
        // A cover the library owns and frees after the job.
        auto* cover = static_cast<PictavoBitmapHandle*>(std::calloc(1, sizeof(PictavoBitmapHandle)));
        // A one-pixel cover with a stride of one pixel.
        cover->width = cover->height = cover->lineStride32 = 1;
        cover->pixels = static_cast<uint32_t*>(std::malloc(4));
        cover->pixels[0] = Opaque(0x4080C0);
        RunJob(bitmap, [&](auto h) { image_asyn_overlay(h, cover, c.mode); });
        // Blue is checked on all four pixels, so the single cover pixel must reach each of them;
        // red is checked only on the first.
        for (uint32_t p : bitmap.Pixels())
            EXPECT_NEAR(static_cast<double>(p & 0xFF), c.expected & 0xFF, 1) << c.mode;
        EXPECT_NEAR(static_cast<double>(bitmap.Pixels()[0] >> 16 & 0xFF), c.expected >> 16 & 0xFF, 1)
            << c.mode;
    }
}

TEST(DeleteColorTest, SessionsDeleteRedoAndEnd) {
    // A white frame around a white dot inside a black ring: "border" mode keeps the dot.
    std::vector<uint32_t> picture(7 * 7, Opaque(0xFFFFFF));
    // The ring is the square from 1 to 5; the dot is its centre (3,3) and the corners belong to
    // the outer frame.
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 6; ++x)
            if (y == 1 || y == 5 || x == 1 || x == 5)
                picture[static_cast<size_t>(y * 7 + x)] = Opaque(0x000000);
    for (const auto& [mode, dotKept] : {std::pair{0, false}, std::pair{1, true}}) {
        TestBitmap bitmap(7, 7);
        bitmap.SetPixels(picture);
        void* pointers[10] = {bitmap.Handle()};
        // Colour to delete, then the mode; the cases expect both modes to clear the corner and
        // only mode 1 to keep the enclosed dot.
        int64_t values[10] = {0xFFFFFF, mode, 0, 10, 0};
        int32_t results[10] = {};
        FWPictavoFunction(pictavo::kDeleteColorAlloc, pointers, values, results);
        // A positive result is the session handle used by update and free.
        ASSERT_GT(results[0], 0);
        EXPECT_EQ(bitmap.Pixels()[0], 0u);
        EXPECT_EQ(bitmap.Pixels()[3 * 7 + 3], dotKept ? Opaque(0xFFFFFF) : 0u) << "mode " << mode;
        EXPECT_EQ(bitmap.Pixels()[1 * 7 + 1], Opaque(0x000000));
        // Redo with a tolerance that takes black too: from the original pixels.
        pointers[1] = reinterpret_cast<void*>(static_cast<uintptr_t>(results[0]));
        int64_t wider[10] = {1000, 0};
        FWPictavoFunction(pictavo::kDeleteColorUpdate, pointers, wider, results);
        // Black is gone too, and in mode 1 the kept dot with it, so update works from the original
        // pixels.
        EXPECT_EQ(bitmap.Pixels(), std::vector<uint32_t>(49, 0u));
        FWPictavoFunction(pictavo::kDeleteColorFree, pointers, wider, results);
        // Fresh pixels let the ended session show that it changes nothing.
        bitmap.SetPixels(picture);
        FWPictavoFunction(pictavo::kDeleteColorUpdate, pointers, wider, results);  // ended: nothing
        EXPECT_EQ(bitmap.Pixels(), picture);
    }
}

TEST(LayoutTest, PaddedAndBottomUpBitmapsGiveWhatPackedOnesGive) {
    const std::vector<uint32_t> picture = Picture(23, 17);
    // Each operation runs as a job on two bitmaps of the same picture, one packed and one built
    // with the extra arguments the test name calls padded and bottom-up.
    const std::function<void(PictavoBitmapHandle*)> operations[] = {
        [](auto h) { image_asyn_hue(h, 77, 0); },
        [](auto h) { image_asyn_gauss_blur(h, 2); },
        [](auto h) { image_asyn_unsharp_mask(h, 150, 2, 3); },
        [](auto h) {
            int64_t values[10] = {2500, 5};
            void* pointers[10] = {h};
            int32_t results[10] = {};
            // Median with the radius in the same thousandths as above, and threshold 5.
            FWPictavoFunction(pictavo::kMedian, pointers, values, results);
        },
        [](auto h) { image_asyn_delete_color(h, 0x000000, 1, 2, 0.3f, 0.1f); },
    };
    for (size_t i = 0; i < std::size(operations); ++i) {
        TestBitmap packed(23, 17), odd(23, 17, 5, true);
        packed.SetPixels(picture);
        odd.SetPixels(picture);
        RunJob(packed, operations[i]);
        RunJob(odd, operations[i]);
        EXPECT_EQ(odd.Pixels(), packed.Pixels()) << "operation " << i;
        // Each operation must change the picture, or equal results would prove nothing.
        EXPECT_NE(packed.Pixels(), picture) << "operation " << i;
        EXPECT_TRUE(odd.PaddingUntouched()) << "operation " << i;
        // Premultiplied output: no channel above alpha.
        for (uint32_t p : packed.Pixels()) {
            const uint32_t a = p >> 24;
            ASSERT_TRUE((p >> 16 & 0xFF) <= a && (p >> 8 & 0xFF) <= a && (p & 0xFF) <= a)
                << "premultiplied, op " << i;
        }
    }
}

}  // namespace
}  // namespace pictavotest
