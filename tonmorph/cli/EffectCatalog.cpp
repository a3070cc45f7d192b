/*
 * Builds the printable effect table once from the library's catalogue rows and looks effects up in
 * it. Effects fills a function-local static vector on its first call, with each setting's range
 * and default turned into text. FindEffect and EffectNames both read that same vector, so the
 * pointers FindEffect returns stay valid for the rest of the program.
 */
#include "tonmorph/cli/EffectCatalog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "tonmorph/effect/Catalogue.h"

namespace cli {

namespace {
// A number as the table shows it: "0.05", "-22050".
std::string Shown(float v) {
    char text[32];
    // "%g" drops trailing zeros, so 0.05f prints "0.05" and -22050 prints "-22050"; very large or
    // very small values switch to exponent form.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

std::string RangeText(const effect::SettingRow& row) {
    return row.AnyPositive() ? "> 0" : Shown(row.low) + ".." + Shown(row.high);
}
}  // namespace

const std::vector<EffectInfo>& Effects() {
    static const std::vector<EffectInfo> effects = [] {
        std::vector<EffectInfo> all;
        for (const effect::EffectRow& row : effect::kCatalogue) {
            EffectInfo info{row.number, row.name, row.description, {}};
            for (const effect::SettingRow& setting : row.settings)
                info.settings.push_back({setting.meaning, RangeText(setting), Shown(setting.byDefault)});
            all.push_back(std::move(info));
        }
        return all;
    }();
    return effects;
}

const EffectInfo* FindEffect(const std::string& text) {
    if (text.empty()) return nullptr;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // The text counts as numeric only when strtol consumed all of it: "7" matches effect 7, while
    // "Robot1" or "7x" go to the name comparison instead.
    const bool numeric = end != nullptr && *end == '\0';
    for (const EffectInfo& e : Effects()) {
        if (numeric && e.number == number) return &e;
        // A numeric text is never compared against names, so a number with no matching effect
        // gives null.
        if (numeric) continue;
        const std::string name = e.name;
        // Names of a different length cannot match, so only equal-length names are compared letter
        // by letter.
        if (name.size() != text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(name[i])) ==
                   std::tolower(static_cast<unsigned char>(text[i]));
        }
        if (same) return &e;
    }
    return nullptr;
}

std::string EffectNames() {
    std::string names;
    for (const EffectInfo& e : Effects()) {
        if (!names.empty()) names += ", ";
        names += e.name;
    }
    return names;
}

}  // namespace cli
