/*
 * Turns layout attribute text into typed values: text is trimmed, integers go through
 * std::from_chars, and rectangles and sizes are split on commas into an exact count of integers.
 * Each reader writes its output only after all of the text has parsed, so a failure leaves the
 * caller's value alone.
 */
#include "platform/toolkit/Attributes.h"

#include <cctype>
#include <charconv>

namespace platform::toolkit {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Reads `count` comma-separated integers, no more and no fewer.
bool ParseInts(std::string_view text, int* out, int count) {
    for (int i = 0; i < count; ++i) {
        size_t comma = text.find(',');
        // A comma must follow every field but the last and never the last, so with count 4,
        // "1,2,3" fails at the third field and "1,2,3,4,5" at the fourth.
        if ((comma == std::string_view::npos) != (i == count - 1)) return false;
        if (!ParseInt(text.substr(0, comma), &out[i])) return false;
        if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
    }
    return true;
}

}  // namespace

bool ParseInt(std::string_view text, int* out) {
    text = Trim(text);
    // One leading plus is dropped because std::from_chars accepts only a minus sign, so "  +12 "
    // yields 12; overflow, trailing text such as "12px" and empty text fail.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    *out = value;
    return true;
}

bool ParseColor(std::string_view text, uint32_t* argb) {
    text = Trim(text);
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    else
        return false;
    if (text.size() != 8 && text.size() != 6) return false;
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Six digits get an opaque alpha byte, so "#336699" becomes 0xFF336699; eight digits are taken
    // as written.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    *argb = text.size() == 6 ? (0xFF000000u | value) : value;
    return true;
}

bool ParseRect(std::string_view text, RECT* out) {
    int v[4];
    if (!ParseInts(text, v, 4)) return false;
    *out = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseSize(std::string_view text, SIZE* out) {
    int v[2];
    if (!ParseInts(text, v, 2)) return false;
    *out = SIZE{v[0], v[1]};
    return true;
}

bool ParseBool(std::string_view text) {
    // Case-sensitive: "True" and "1" read as false.
    return Trim(text) == "true";
}

bool ParseImageDescription(std::string_view text, ImageDescription* out) {
    ImageDescription d;
    text = Trim(text);
    if (text.empty()) return false;
    // Text without '=' is a bare image name and becomes `file` whole.
    if (text.find('=') == std::string_view::npos) {
        d.file = std::string(text);
        *out = d;
        return true;
    }
    while (true) {
        text = Trim(text);
        if (text.empty()) break;
        size_t eq = text.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view key = Trim(text.substr(0, eq));
        text.remove_prefix(eq + 1);
        text = Trim(text);
        // Values are quoted with ' or " and end at the next matching quote, with no escape;
        // unknown keys are skipped but their values must still be quoted, and a repeated key keeps
        // its last value.
        if (text.empty() || (text.front() != '\'' && text.front() != '"')) return false;
        char quote = text.front();
        size_t close = text.find(quote, 1);
        if (close == std::string_view::npos) return false;
        std::string_view value = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
        bool ok = true;
        if (key == "file")
            d.file = std::string(value);
        else if (key == "res")
            ok = ParseInt(value, &d.res);
        else if (key == "restype")
            d.restype = std::string(value);
        else if (key == "source")
            ok = ParseRect(value, &d.source);
        else if (key == "dest")
            ok = ParseRect(value, &d.dest);
        else if (key == "corner" || key == "scale9")
            ok = ParseRect(value, &d.corner);
        else if (key == "hole")
            d.hole = ParseBool(value);
        if (!ok) return false;
    }
    // Either a file or a resource must be named, so "source='0,0,10,10'" alone is rejected.
    if (d.file.empty() && d.res < 0) return false;
    *out = d;
    return true;
}

}  // namespace platform::toolkit
