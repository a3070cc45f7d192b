#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Option values as both `tonmorph render` and `tonmorph play` read them.

// A finite number and nothing after it.
bool ParseNumber(const std::string& text, double* out);
// Numbers separated by commas ("0.5,1,2").
bool ParseList(const std::string& text, std::vector<double>* out);
// "START-END" in milliseconds, 0 <= START <= END.
bool ParseRange(const std::string& text, int32_t* from, int32_t* to);
// True when the path names a file this user can read; otherwise *why says what is wrong
// ("it is a directory", or the system's reason).
bool IsReadableFile(const std::string& path, std::string* why);
// The complaint for an --effect value that names no effect, listing the valid ones.
std::string UnknownEffect(const std::string& text);

}  // namespace cli
