/*
 * Checks that Utf8ToWide and WideToUtf8 undo each other on path-like strings, with each case
 * converted in both directions, including bytes that are not valid UTF-8 and must come back
 * unchanged.
 */
#include <gtest/gtest.h>

#include "platform/text/Utf8.h"

namespace platform::text {
namespace {

TEST(Utf8, PathsSurviveTheRoundTripThroughWideStrings) {
    const struct {
        const char* name;
        std::string narrow;
        std::wstring wide;
    } cases[] = {
        {"ascii", "/tmp/a b/104.wav", L"/tmp/a b/104.wav"},
        {"two, three and four bytes",
         "/tmp/Gr\xC3\xBC\xC3\x9F"
         "e/\xE6\x97\xA5/\xF0\x9F\x98\x80",
         L"/tmp/Gr\u00FC\u00DFe/\u65E5/\U0001F600"},
        // Bytes that are not UTF-8 stay those bytes.
        {"stray bytes",
         "a\xFF\xFE"
         "b\xC3",
         L"a\xDCFF\xDCFE"
         L"b\xDCC3"},
        {"overlong form", "\xC0\xAF", L"\xDCC0\xDCAF"},
        {"encoded surrogate", "\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.narrow), c.wide) << c.name;
        EXPECT_EQ(WideToUtf8(c.wide), c.narrow) << c.name;
    }
    // A wide value above the Unicode range has no UTF-8 form, so it converts one way only, to the
    // three bytes shown.
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))),
              "\xEF\xBF\xBD");  // not a character
}

}  // namespace
}  // namespace platform::text
