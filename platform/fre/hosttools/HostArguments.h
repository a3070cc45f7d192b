#pragma once

// What the extensions' host programs share: reading a command line of the shape
//   PROGRAM EXTENSION INPUT [options] FUNCTION [ARG...] [+ FUNCTION [ARG...]]...
// (options only before the first FUNCTION, so "-50" is an ARG), turning ARG texts into host
// values, bitmaps to and from PNG pictures, and answers into printable text.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fre/FreHost.h"
#include "platform/image/Png.h"

namespace fre::hosttools {

struct CallText {
    std::string function;
    std::vector<std::string> args;
};

struct CommandLine {
    std::vector<std::string> positional;         // before the options
    std::map<std::string, std::string> options;  // "--name" -> value ("" for a flag)
    std::vector<CallText> calls;
};

// `positionalCount` leading words, then options (those in `valued` take the next word), then
// the calls. False with a reason for an unknown option, a missing value or no call at all
// (unless `callsOptional`).
bool ParseCommandLine(const std::vector<std::string>& words, size_t positionalCount,
                      const std::set<std::string>& flags, const std::set<std::string>& valued,
                      bool callsOptional, CommandLine* out, std::string* error);

// A Number in decimal ("60", "-12.5", "1e3") or hexadecimal ("0xFF00FF"); nullopt otherwise.
std::optional<double> ParseNumber(const std::string& text);
// A whole Number in [low, high]; nullopt otherwise.
std::optional<long long> WholeNumber(const std::string& text, long long low, long long high);

// One ARG: a Number, "s:TEXT", "[1,2,3]" (an Array of ARGs), "@FILE.png" (a BitmapData),
// "null", or "ret:N" (the answer of the N-th call, counted from 1 among `answers`). nullopt
// with a reason when the text is none of these or the file cannot be read.
std::optional<FREObject> ParseValue(const std::string& text, const std::vector<FREObject>& answers,
                                    std::string* error);

// A BitmapData with the picture's pixels (premultiplied), in the layout the host chose.
FREObject BitmapFromImage(const platform::image::Image& image);
// The bitmap's pixels as straight-alpha RGBA.
std::optional<platform::image::Image> ImageFromBitmap(FREObject bitmap);

// "null", a Number in its shortest form ("1", "0.5"), a JSON string, an Array as a JSON array of
// these, "BitmapData WxH", or the kind of any other value.
std::string FormatAnswer(FREObject answer);

}  // namespace fre::hosttools
