/*
 * Converts between UTF-8 and wide strings so that invalid bytes survive a round trip: each byte
 * that does not begin a valid sequence becomes one code in U+DC80..U+DCFF, and WideToUtf8 writes
 * such codes back as the original byte. Utf8ToWide decodes one sequence at a time and rejects
 * overlong forms, surrogates and values past U+10FFFF. WideToUtf8 writes other out-of-range or
 * surrogate values as U+FFFD and encodes the rest through Append.
 */
#include "platform/text/Utf8.h"

#include <cstdint>

namespace platform::text {

namespace {

constexpr char32_t kEscapeBase = 0xDC80;  // lone bytes 0x80..0xFF map to U+DC80..U+DCFF

// Encodes one value in 1 to 4 bytes chosen by its range; U+00E9 gives 0xC3 0xA9.
void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int length = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        // The lead byte's top bits give the sequence length and keep its payload bits; leads
        // 0x80..0xBF and 0xF8..0xFF leave length 0 and are escaped.
        if ((b & 0xE0) == 0xC0) {
            length = 2, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, c = b & 0x07, min = 0x10000;
        }
        // A sequence that runs past the end is invalid; only its first byte is escaped, and
        // decoding resumes at the next byte.
        bool valid = length > 0 && i + static_cast<size_t>(length) <= n;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char t = s[i + static_cast<size_t>(k)];
            if ((t & 0xC0) != 0x80) {
                valid = false;
            } else {
                c = (c << 6) | (t & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (valid && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
        if (valid) {
            out.push_back(static_cast<wchar_t>(c));
            i += static_cast<size_t>(length);
        } else {
            // A lone byte 0xC3 becomes U+DCC3, which is 0xDC80 + 0x43.
            out.push_back(static_cast<wchar_t>(kEscapeBase + (b - 0x80)));
            ++i;
        }
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t w : text) {
        // Going through uint32_t turns a negative wchar_t into a large value, which is then caught
        // as past U+10FFFF.
        const auto c = static_cast<char32_t>(static_cast<uint32_t>(w));
        // These codes lie inside the surrogate range, so this test must come before the U+FFFD
        // check or escaped bytes would be lost.
        if (c >= kEscapeBase && c <= kEscapeBase + 0x7F) {
            out.push_back(static_cast<char>(0x80 + (c - kEscapeBase)));  // an escaped raw byte
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            Append(out, 0xFFFD);
        } else {
            Append(out, c);
        }
    }
    return out;
}

}  // namespace platform::text
