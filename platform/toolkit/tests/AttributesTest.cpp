/*
 * Tests for the attribute parsers behind the XML layouts: colours, rectangles and sizes, image
 * descriptions, the `<c>` colour markup and its escaping, and how font families resolve. Most
 * tests are tables of text, expected success and expected value. A value is only compared when the
 * parse should succeed.
 */
#include <gtest/gtest.h>

#include "platform/text/Utf8.h"
#include "platform/toolkit/Attributes.h"
#include "platform/toolkit/Painting.h"

namespace platform::toolkit {
namespace {

// Both `#` and `0x`/`0X` prefixes take eight hex digits as ARGB. Six digits after `#` get an
// opaque alpha, so `#1F2937` gives 0xFF1F2937. Five digits, a missing prefix, non-hex digits and
// empty text are all rejected.
TEST(Attributes, ColoursInBothNotations) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t argb;
    } cases[] = {{"#FF1F2937", true, 0xFF1F2937},
                 {"0x80FFFFFF", true, 0x80FFFFFF},
                 {"0XFFD4D7E1", true, 0xFFD4D7E1},
                 {"#1F2937", true, 0xFF1F2937},
                 {"#12345", false, 0},
                 {"FF1F2937", false, 0},
                 {"#GG000000", false, 0},
                 {"", false, 0}};
    // `v` is checked only for accepted text, so these cases set no rule for what a failed parse
    // leaves in it.
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(ParseColor(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.argb) << c.text;
        }
    }
}

TEST(Attributes, RectanglesAndSizes) {
    RECT r;
    // Spaces around the commas are allowed, and negative numbers are read. Exactly four integers
    // are required: three, five or a non-number fail.
    EXPECT_TRUE(ParseRect("0, 32,64 ,96", &r));
    EXPECT_EQ(r, (RECT{0, 32, 64, 96}));
    EXPECT_TRUE(ParseRect("-4,-4,4,4", &r));
    EXPECT_FALSE(ParseRect("1,2,3", &r));
    EXPECT_FALSE(ParseRect("1,2,3,4,5", &r));
    EXPECT_FALSE(ParseRect("1,x,3,4", &r));
    SIZE s;
    EXPECT_TRUE(ParseSize("384,96", &s));
    EXPECT_EQ(s.cx, 384);
    EXPECT_EQ(s.cy, 96);
}

// The expected values show the defaults. restype is "PNG" and keeps the case it is given. res is
// -1 when a file names the picture. A bare word is taken as a file name. corner and scale9 fill
// the same field. Text that names no picture, has a short dest or has an unclosed quote fails.
TEST(Attributes, ImageDescriptions) {
    struct Case {
        const char* text;
        bool ok;
        ImageDescription expected;
    } cases[] = {
        {"res='159' restype='PNG'", true, {"", 159, "PNG", {}, {}, {}, false}},
        {"res='159' restype='png'", true, {"", 159, "png", {}, {}, {}, false}},
        {"res=\"145\"", true, {"", 145, "PNG", {}, {}, {}, false}},
        {"file='desktopImage-3' source='10,20,60,70' dest='0,0,200,200'",
         true,
         {"desktopImage-3", -1, "PNG", {10, 20, 60, 70}, {0, 0, 200, 200}, {}, false}},
        {"file='desktopMask' scale9='5,6,7,8' hole='true'",
         true,
         {"desktopMask", -1, "PNG", {}, {}, {5, 6, 7, 8}, true}},
        {"res='194' corner='4,4,4,4'", true, {"", 194, "PNG", {}, {}, {4, 4, 4, 4}, false}},
        {"desktopMask", true, {"desktopMask", -1, "PNG", {}, {}, {}, false}},
        {"res='x'", false, {}},
        {"source='0,0,1,1'", false, {}},  // names no picture
        {"res='1' dest='0,0,1'", false, {}},
        {"res='1", false, {}},
    };
    // The whole struct is compared, so every default field must match as well.
    for (const Case& c : cases) {
        ImageDescription d;
        EXPECT_EQ(ParseImageDescription(c.text, &d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(d, c.expected) << c.text;
        }
    }
}

TEST(Attributes, ColourMarkupKeepsEverythingElseLiteral) {
    // Only a `<c #colour>…</c>` pair with a valid colour becomes a run. Other tags, a stray `</c>`
    // and `<c x>` stay in the text as written. A six-digit colour gets alpha FF, giving
    // 0xFFFF1744.
    MarkedText m = ParseColorMarkup("Press <c #ff1744>Ctrl Alt F7</c> to stop; a<b & c>d </c> <c x>");
    EXPECT_EQ(m.text, "Press Ctrl Alt F7 to stop; a<b & c>d </c> <c x>");
    ASSERT_EQ(m.runs.size(), 1u);
    EXPECT_EQ(m.text.substr(m.runs[0].begin, m.runs[0].end - m.runs[0].begin), "Ctrl Alt F7");
    EXPECT_EQ(m.runs[0].argb, 0xFFFF1744u);
    // Chinese text around a run: byte offsets stay on character boundaries.
    MarkedText zh = ParseColorMarkup("按<c #FF1744>F10</c>结束");
    EXPECT_EQ(zh.text, "按F10结束");
    // The first character takes three UTF-8 bytes, so the run for F10 covers bytes 3 to 6 of the
    // result.
    EXPECT_EQ(zh.runs[0].begin, 3u);
    EXPECT_EQ(zh.runs[0].end, 6u);
}

TEST(Attributes, EscapedTextStaysLiteralInsideAndOutsideARun) {
    // The same escaped text goes inside a run and after it. Both copies must come back exactly as
    // the original: markup-like pieces make no extra run, and even `&lt;` stays as written instead
    // of being unescaped.
    const std::wstring hostile = L"</c><c #00ff00>&lt;x";
    const std::string escaped = text::WideToUtf8(EscapeColorMarkup(hostile));
    MarkedText m = ParseColorMarkup("a <c #ef444b>" + escaped + "</c> b " + escaped);
    EXPECT_EQ(m.text, "a </c><c #00ff00>&lt;x b </c><c #00ff00>&lt;x");
    ASSERT_EQ(m.runs.size(), 1u);
    EXPECT_EQ(m.text.substr(m.runs[0].begin, m.runs[0].end - m.runs[0].begin), "</c><c #00ff00>&lt;x");
    EXPECT_EQ(m.runs[0].argb, 0xFFEF444Bu);
}

TEST(Fonts, TheLayoutsFamiliesResolveToInstalledFonts) {
    // Each family name used by the layouts must map to a font that is installed. UnknownGlyphs
    // counts characters no installed font can draw, so the interface strings must give zero.
    EXPECT_EQ(ResolvedFamily("微软雅黑"), "WenQuanYi Micro Hei");
    EXPECT_EQ(ResolvedFamily("Arial"), "Liberation Sans");
    EXPECT_EQ(CRenderEngine::UnknownGlyphs("屏幕录制 开始录制 结束录制", FontSpec{"微软雅黑", 12, false}), 0);
    // The check itself can fail: a character no installed font has shows up.
    EXPECT_GT(CRenderEngine::UnknownGlyphs("\xF3\xB0\x80\x80", FontSpec{"微软雅黑", 12, false}), 0);
}

}  // namespace
}  // namespace platform::toolkit
