#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// What a user needs to know of each effect: its number, its name and the settings
// it reads (by index), with their ranges and the values the effect starts with, as the
// tool prints them. Built from the library's catalogue rows.
struct EffectSetting {
    const char* meaning;
    std::string range;  // "LOW..HIGH", or "> 0" for a setting that only has to be positive
    std::string byDefault;
};

struct EffectInfo {
    int32_t number;
    const char* name;
    const char* description;
    std::vector<EffectSetting> settings;
};

const std::vector<EffectInfo>& Effects();
// By number ("7") or by name, case-insensitively ("child"); null when there is none.
const EffectInfo* FindEffect(const std::string& text);
// "Alien, Robot1, ..." for error messages.
std::string EffectNames();

}  // namespace cli
