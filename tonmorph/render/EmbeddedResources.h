#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane::render {

// The sounds carried inside the library, keyed by (id, type).
struct EmbeddedResource {
    int32_t id;
    const char* type;  // "WAV" or "MP3"
    const unsigned char* data;
    size_t size;
};

// The resource of this id whose type matches `type` without regard to ASCII case; null when absent.
const EmbeddedResource* FindEmbeddedResource(int32_t id, std::wstring_view type);

// Every embedded resource, for listings and tests.
const EmbeddedResource* EmbeddedResources(size_t* count);

}  // namespace kelvane::render
