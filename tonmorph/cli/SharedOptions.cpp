/*
 * Builds the option rows that several subcommands share. Each row pairs a short and a long
 * spelling, a value name and help text with a handler lambda that keeps the caller's pointer, so
 * whatever those pointers point to must outlive the rows. A handler parses the value, stores the
 * result through that pointer, and returns an empty string on success or a complaint otherwise.
 */
#include "tonmorph/cli/SharedOptions.h"

#include <cmath>

#include "tonmorph/cli/Arguments.h"
#include "tonmorph/cli/EffectCatalog.h"

namespace cli {

namespace {
// Joins the spelling used, the value as given and what was expected: ("--jobs", "9", "expected 1,
// 2, 3 or 4") gives "bad --jobs '9': expected 1, 2, 3 or 4".
std::string Bad(const std::string& spelled, const std::string& value, const std::string& expected) {
    return "bad " + spelled + " '" + value + "': " + expected;
}
}  // namespace

Option EffectOption(int32_t* number) {
    return {"-e",
            "--effect",
            "N|NAME",
            "the voice effect, by number or name (see 'tonmorph effects'); none by default",
            "an effect number or name",
            [number](const std::string&, const std::string& value) {
                const EffectInfo* e = FindEffect(value);
                // An unknown name or number leaves *number as it was and returns UnknownEffect's
                // complaint instead.
                if (e == nullptr) return UnknownEffect(value);
                *number = e->number;
                return std::string();
            }};
}

Option ParamsOption(std::vector<double>* params, std::string* text) {
    return {"-p",
            "--params",
            "V,V,...",
            "the effect's settings, in the order 'tonmorph effects' lists them",
            nullptr,
            [params, text](const std::string& spelled, const std::string& value) {
                if (!ParseList(value, params))
                    return Bad(spelled, value, "expected numbers separated by commas");
                if (text != nullptr) *text = value;
                return std::string();
            }};
}

Option RangeOption(std::vector<int32_t>* ranges) {
    return {"-r",
            "--range",
            "S-E",
            "play only S..E milliseconds of the input; repeat for several ranges",
            nullptr,
            [ranges](const std::string& spelled, const std::string& value) {
                int32_t from = 0, to = 0;
                if (!ParseRange(value, &from, &to)) {
                    return Bad(spelled, value, "expected START-END in ms, START <= END");
                }
                // Ranges sit flat in the vector as start,end pairs, so back() is the previous end
                // and size()-2 is its start. A start equal to that end passes, and -r 2000-3000
                // then -r 1000-1500 fails, quoting (2000-3000).
                if (!ranges->empty() && from < ranges->back()) {
                    return Bad(spelled, value,
                               "ranges must come in order, each after the last (" +
                                   std::to_string((*ranges)[ranges->size() - 2]) + "-" +
                                   std::to_string(ranges->back()) + ")");
                }
                ranges->push_back(from);
                ranges->push_back(to);
                return std::string();
            }};
}

// The help text reads *jobs when the row is built, so the caller must set the default before
// calling.
Option JobsOption(int32_t* jobs) {
    return {"-j",
            "--jobs",
            "N",
            "files rendered at once, 1..4 (default " + std::to_string(*jobs) + ")",
            nullptr,
            [jobs](const std::string& spelled, const std::string& value) {
                double n = 0;
                // Accepts only whole values from 1 to 4: 2.5 fails n != floor(n), and 0 and 5 fail
                // the bounds.
                if (!ParseNumber(value, &n) || n < 1 || n > 4 || n != std::floor(n)) {
                    return Bad(spelled, value, "expected 1, 2, 3 or 4");
                }
                *jobs = static_cast<int32_t>(n);
                return std::string();
            }};
}

Option QuietOption(bool* quiet) {
    return FlagOption("-q", "--quiet", "no progress display", quiet);
}

// The handler ignores the value and only ever sets *on to true; nothing here clears it.
Option FlagOption(const char* shortName, const char* longName, const char* help, bool* on) {
    return {shortName, longName, nullptr, help, nullptr, [on](const std::string&, const std::string&) {
                *on = true;
                return std::string();
            }};
}

}  // namespace cli
