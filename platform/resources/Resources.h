#pragma once

// Files carried inside a program or library, keyed by (type, id): "101.png" is ("PNG", 101).
// A component embeds a folder with the CMake function embed_resources(TARGET NAME FOLDER), which
// gives it a table function of that name; declare it with PLATFORM_RESOURCE_TABLE(NAME).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::resources {

struct Resource {
    const char* type;  // the file's extension in capitals
    int32_t id;        // the file's name, a decimal number
    const unsigned char* data;
    size_t size;
};

struct Table {
    const Resource* entries;
    size_t count;
};

// The resource of this type (ASCII case ignored) and id; null when the table has none.
const Resource* Find(const Table& table, std::string_view type, int32_t id);

}  // namespace platform::resources

#define PLATFORM_RESOURCE_TABLE(name) const ::platform::resources::Table& name()
