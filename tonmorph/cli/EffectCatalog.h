#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// What a user needs to know of each effect: its number, its name and the settings
// it reads (by index), with their ranges and the values the effect starts with.
struct EffectSetting {
    const char* meaning;
    const char* range;
    const char* byDefault;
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
