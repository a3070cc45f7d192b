/*
 * Splits a host tool's command-line words into positional arguments, options and a chain of
 * extension calls, and turns each call's argument text into an FRE value through the host's
 * constructors. Argument texts are Numbers, s: strings, bracketed arrays that may nest, PNG files
 * read into premultiplied bitmaps, null, or ret:N for the answer of an earlier call.
 * ImageFromBitmap undoes the premultiplication to give an image back, and FormatAnswer prints an
 * answer as text, recursing into arrays.
 */
#include "platform/fre/hosttools/HostArguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace fre::hosttools {

// Resets *out, then takes the positional words, then options, then calls. With one positional
// word, "in -v f 1 + g s:x" gives positional [in], option -v (if it is a flag), and calls f(1) and
// g(s:x). A repeated option keeps its last value.
bool ParseCommandLine(const std::vector<std::string>& words, size_t positionalCount,
                      const std::set<std::string>& flags, const std::set<std::string>& valued,
                      bool callsOptional, CommandLine* out, std::string* error) {
    *out = CommandLine{};
    if (words.size() < positionalCount) {
        *error = "too few arguments";
        return false;
    }
    out->positional.assign(words.begin(), words.begin() + static_cast<long>(positionalCount));
    size_t at = positionalCount;
    // Options end at the first word that does not start with "-": the first FUNCTION.
    for (; at < words.size() && words[at].size() > 1 && words[at][0] == '-'; ++at) {
        const std::string& word = words[at];
        if (flags.count(word) != 0) {
            out->options[word] = "";
        } else if (valued.count(word) != 0) {
            if (at + 1 >= words.size()) {
                *error = word + " needs a value";
                return false;
            }
            out->options[word] = words[++at];
        } else {
            *error = "unknown option " + word;
            return false;
        }
    }
    for (; at < words.size(); ++at) {
        // "+" must follow a call and be followed by a name that is not another "+", so a leading,
        // trailing or doubled "+" is an error.
        if (words[at] == "+") {
            if (out->calls.empty() || at + 1 >= words.size() || words[at + 1] == "+") {
                *error = "\"+\" must stand between two calls";
                return false;
            }
            out->calls.push_back(CallText{words[++at], {}});
        } else if (out->calls.empty()) {
            out->calls.push_back(CallText{words[at], {}});
        } else {
            out->calls.back().args.push_back(words[at]);
        }
    }
    if (out->calls.empty() && !callsOptional) {
        *error = "no FUNCTION given";
        return false;
    }
    return true;
}

// Hex takes unsigned integers that fit in 64 bits, with an optional sign: "-0x10" gives -16 and
// "+0x1F" gives 31. Bare "0x" goes to the decimal path, which stops at the x and fails. The
// decimal path skips a '+' itself because from_chars takes only '-'.
std::optional<double> ParseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const bool negative = text[0] == '-';
    const std::string body = negative || text[0] == '+' ? text.substr(1) : text;
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        uint64_t value = 0;
        const char* end = body.data() + body.size();
        const auto [next, failure] = std::from_chars(body.data() + 2, end, value, 16);
        if (failure != std::errc() || next != end) return std::nullopt;
        return negative ? -static_cast<double>(value) : static_cast<double>(value);
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const char* begin = text[0] == '+' ? text.data() + 1 : text.data();
    const auto [next, failure] = std::from_chars(begin, end, value);
    if (failure != std::errc() || next != end) return std::nullopt;
    return value;
}

namespace {

// Splits "[a,b,[c,d]]"'s inside at the top-level commas.
std::optional<std::vector<std::string>> Elements(const std::string& inside) {
    std::vector<std::string> parts;
    if (inside.empty()) return parts;
    int depth = 0;
    std::string part;
    for (const char c : inside) {
        // Commas count as separators only at depth 0, so "1,[2,3],s:x" splits into "1", "[2,3]"
        // and "s:x". A ']' with no open bracket fails at once. Commas inside s: text split too.
        if (c == '[') ++depth;
        if (c == ']' && --depth < 0) return std::nullopt;
        if (c == ',' && depth == 0) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (depth != 0) return std::nullopt;
    parts.push_back(part);
    return parts;
}

uint8_t Channel(uint32_t pixel, int shift) {
    return static_cast<uint8_t>(pixel >> shift & 0xFFu);
}

}  // namespace

// The number must survive a round trip through long long, so "2.5" fails, while "0x10" with the
// range 0..255 gives 16.
std::optional<long long> WholeNumber(const std::string& text, long long low, long long high) {
    const std::optional<double> number = ParseNumber(text);
    if (!number || *number != static_cast<double>(static_cast<long long>(*number)) || *number < low ||
        *number > high) {
        return std::nullopt;
    }
    return static_cast<long long>(*number);
}

// The checks run in order: "null" exactly, then "s:" takes the rest as it stands ("s:1" is the
// string "1"), then ret:N counts from 1 (ret:2 is answers[1]), then @FILE, brackets, and finally a
// Number.
std::optional<FREObject> ParseValue(const std::string& text, const std::vector<FREObject>& answers,
                                    std::string* error) {
    if (text == "null") return FREObject{nullptr};
    if (text.rfind("s:", 0) == 0) return host::NewString(text.substr(2));
    if (text.rfind("ret:", 0) == 0) {
        const std::optional<double> n = ParseNumber(text.substr(4));
        if (!n || *n < 1 || *n > static_cast<double>(answers.size()) || std::trunc(*n) != *n) {
            *error = text + ": no such earlier call";
            return std::nullopt;
        }
        return answers[static_cast<size_t>(*n) - 1];
    }
    if (text.rfind("@", 0) == 0) {
        platform::image::Image image;
        std::string reason;
        if (!platform::image::ReadPngFile(text.substr(1), &image, &reason)) {
            *error = text.substr(1) + ": " + reason;
            return std::nullopt;
        }
        FREObject bitmap = BitmapFromImage(image);
        if (bitmap == nullptr) *error = text.substr(1) + ": too large for a bitmap";
        return bitmap != nullptr ? std::optional<FREObject>(bitmap) : std::nullopt;
    }
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        const std::optional<std::vector<std::string>> parts = Elements(text.substr(1, text.size() - 2));
        if (!parts) {
            *error = text + ": unbalanced brackets";
            return std::nullopt;
        }
        std::vector<FREObject> elements;
        for (const std::string& part : *parts) {
            // A failing element fails the whole array, and its own error text is kept.
            const std::optional<FREObject> element = ParseValue(part, answers, error);
            if (!element) return std::nullopt;
            elements.push_back(*element);
        }
        return host::NewArray(elements);
    }
    if (const std::optional<double> number = ParseNumber(text)) return host::NewDouble(*number);
    *error = "\"" + text + "\" is not an ARG (a Number, s:TEXT, [..], @FILE.png, null or ret:N)";
    return std::nullopt;
}

// Returns null for an empty image or when NewBitmap refuses it, for example one over the size
// limits. An opaque image gives a non-transparent bitmap with alpha forced to 255. The RGBA bytes
// are repacked as premultiplied 0xAARRGGBB with the same rounding as Premultiply, replacing the
// fill of 0.
FREObject BitmapFromImage(const platform::image::Image& image) {
    if (image.Empty()) return nullptr;
    const bool transparent = !image.Opaque();
    FREObject bitmap = host::NewBitmap(static_cast<uint32_t>(image.width),
                                       static_cast<uint32_t>(image.height), transparent, 0);
    if (bitmap == nullptr) return nullptr;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = &image.rgba[i * 4];
        const uint32_t a = transparent ? p[3] : 255u;
        auto premultiplied = [a](uint32_t c) { return (c * a + 127u) / 255u; };
        pixels[i] = a << 24 | premultiplied(p[0]) << 16 | premultiplied(p[1]) << 8 | premultiplied(p[2]);
    }
    host::SetBitmapPixels(bitmap, pixels);
    return bitmap;
}

// Undoes premultiplication with rounding, capped at 255; alpha 0 gives all zero bytes. Example:
// 0x80800000 has a = 128, so red is (128·255 + 64) / 128 = 255, the value that premultiplied to
// 128.
std::optional<platform::image::Image> ImageFromBitmap(FREObject bitmap) {
    const std::optional<host::BitmapState> state = host::BitmapOf(bitmap);
    if (!state) return std::nullopt;
    platform::image::Image image;
    image.width = static_cast<int>(state->width);
    image.height = static_cast<int>(state->height);
    image.rgba.resize(state->pixels.size() * 4);
    for (size_t i = 0; i < state->pixels.size(); ++i) {
        const uint32_t pixel = state->pixels[i];
        const uint32_t a = pixel >> 24;
        auto straight = [a](uint8_t c) {
            return a == 0 ? uint8_t{0}
                          : static_cast<uint8_t>(std::min<uint32_t>(255u, (c * 255u + a / 2) / a));
        };
        image.rgba[i * 4 + 0] = straight(Channel(pixel, 16));
        image.rgba[i * 4 + 1] = straight(Channel(pixel, 8));
        image.rgba[i * 4 + 2] = straight(Channel(pixel, 0));
        image.rgba[i * 4 + 3] = static_cast<uint8_t>(a);
    }
    return image;
}

// Prints a handle TypeOf rejects as "(not a value)". Numbers use to_chars' shortest form, strings
// are quoted with '"' and '\' escaped, and arrays recurse, joined by commas with no spaces:
// [1,"a",null].
std::string FormatAnswer(FREObject answer) {
    const std::optional<FREObjectType> type = host::TypeOf(answer);
    if (!type) return "(not a value)";
    switch (*type) {
        case FRE_TYPE_NULL:
            return "null";
        case FRE_TYPE_NUMBER: {
            char text[64];
            const auto [end, failure] = std::to_chars(text, text + sizeof text, *host::AsDouble(answer));
            return failure == std::errc() ? std::string(text, end) : "NaN";
        }
        case FRE_TYPE_STRING: {
            const std::string text = host::AsString(answer).value_or("");
            std::string quoted = "\"";
            for (const char c : text) {
                if (c == '"' || c == '\\') quoted += '\\';
                quoted += c;
            }
            return quoted + "\"";
        }
        case FRE_TYPE_BOOLEAN:
            return *host::AsBool(answer) ? "true" : "false";
        case FRE_TYPE_ARRAY: {
            std::string text = "[";
            for (const FREObject element : host::AsArray(answer).value_or(std::vector<FREObject>{})) {
                // Only the opening "[" is in the text before the first element, so a comma goes
                // before every later one.
                if (text.size() > 1) text += ",";
                text += FormatAnswer(element);
            }
            return text + "]";
        }
        case FRE_TYPE_BITMAPDATA: {
            const std::optional<host::BitmapState> bitmap = host::BitmapOf(answer);
            return bitmap
                       ? "BitmapData " + std::to_string(bitmap->width) + "x" + std::to_string(bitmap->height)
                       : "(BitmapData)";
        }
        default:
            return "(Object)";
    }
}

}  // namespace fre::hosttools
