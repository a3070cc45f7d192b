/*
 * Builds the recorder's options. The defaults put the log in the user's folder. The command-line
 * words are then gathered into name/value pairs in a map and copied into the matching fields. The
 * lang value goes through a decimal reader that stops at the int limits.
 */
#include "vistrel/engine/Options.h"

#include <climits>
#include <cstdlib>
#include <map>

#include "platform/fs/Folders.h"
#include "vistrel/engine/Text.h"

namespace vistrel {

namespace {

std::string UserFolder() {
    const char* profile = std::getenv("USERPROFILE");
    if (profile != nullptr && profile[0] != '\0') return profile;
    return platform::fs::UserHomeFolder();
}

}  // namespace

Options DefaultOptions() {
    Options options;
    options.log = AnsiToWide(UserFolder()) + L"/log.txt";
    return options;
}

int ParseDecimal(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    bool negative = false;
    // A lone sign with no digits after it reads as 0.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Stopping once the value passes INT_MAX + 1 keeps long digit runs from overflowing. The +
        // 1 lets "-2147483648" reach INT_MIN exactly.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void ParseArguments(const std::vector<std::wstring>& args, Options* options) {
    std::map<std::wstring, std::wstring> pairs;
    for (size_t i = 0; i < args.size();) {
        const bool option = !args[i].empty() && args[i][0] == L'-';
        // A value may be an empty word. For example, "-a -b c" skips -a and pairs b with c.
        const bool valued = i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != L'-');
        if (option && valued) {
            // The name is stored without its dash. A repeated name overwrites, so the last value
            // wins.
            pairs[args[i].substr(1)] = args[i + 1];
            i += 2;
        } else {
            ++i;
        }
    }
    // The map iterates in name order, but each name sets its own field, so the order changes
    // nothing.
    for (const auto& [name, value] : pairs) {
        if (name == L"video") {
            options->video = value;
        } else if (name == L"camera") {
            options->camera = value;
        } else if (name == L"setting") {
            options->setting = value;
        } else if (name == L"log") {
            options->log = value;
        } else if (name == L"lang") {
            options->lang = ParseDecimal(value);
        }
    }
}

}  // namespace vistrel
