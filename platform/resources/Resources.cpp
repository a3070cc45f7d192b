/*
 * Finds an embedded resource by scanning the table in order, matching the id exactly and the type
 * without regard to ASCII case.
 */
#include "platform/resources/Resources.h"

namespace platform::resources {

namespace {

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Lengths are compared first, so "PN" never matches "PNG"; then each byte is compared upper-cased,
// so "pNg" equals "PNG".
bool SameType(std::string_view known, std::string_view asked) {
    if (known.size() != asked.size()) return false;
    for (size_t i = 0; i < known.size(); ++i) {
        if (AsciiUpper(known[i]) != AsciiUpper(asked[i])) return false;
    }
    return true;
}

}  // namespace

// Returns the first match; a count of 0 returns null without reading entries.
const Resource* Find(const Table& table, std::string_view type, int32_t id) {
    for (size_t i = 0; i < table.count; ++i) {
        const Resource& r = table.entries[i];
        if (r.id == id && SameType(r.type, type)) return &r;
    }
    return nullptr;
}

}  // namespace platform::resources
