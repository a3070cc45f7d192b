#include "tonmorph/render/EmbeddedResources.h"

#include <iterator>

// The sound files are assembled into the library's read-only data from the committed files in
// render/resources (the build passes their folder as TONMORPH_RESOURCE_DIR): nothing has to sit
// beside the library at run time. The symbols are hidden, so they stay inside the library.
#ifndef TONMORPH_RESOURCE_DIR
#error "TONMORPH_RESOURCE_DIR must name the folder of the embedded sound files"
#endif

#define TONMORPH_EMBED(symbol, file)                                                   \
    asm(".pushsection .rodata.tonmorph_resources, \"a\", @progbits\n"                   \
        ".balign 16\n"                                                                  \
        ".globl " #symbol "_begin\n"                                                    \
        ".hidden " #symbol "_begin\n" #symbol "_begin:\n"                               \
        ".incbin \"" TONMORPH_RESOURCE_DIR "/" file "\"\n"                              \
        ".globl " #symbol "_end\n"                                                      \
        ".hidden " #symbol "_end\n" #symbol "_end:\n"                                   \
        ".byte 0\n"                                                                     \
        ".popsection\n");                                                               \
    extern "C" __attribute__((visibility("hidden"))) const unsigned char symbol##_begin[]; \
    extern "C" __attribute__((visibility("hidden"))) const unsigned char symbol##_end[];

TONMORPH_EMBED(tonmorph_resource_102, "102.wav")
TONMORPH_EMBED(tonmorph_resource_104, "104.wav")
TONMORPH_EMBED(tonmorph_resource_105, "105.wav")
TONMORPH_EMBED(tonmorph_resource_106, "106.wav")
TONMORPH_EMBED(tonmorph_resource_108, "108.wav")
TONMORPH_EMBED(tonmorph_resource_110, "110.wav")
TONMORPH_EMBED(tonmorph_resource_111, "111.wav")
TONMORPH_EMBED(tonmorph_resource_114, "114.wav")
TONMORPH_EMBED(tonmorph_resource_112, "112.mp3")
TONMORPH_EMBED(tonmorph_resource_113, "113.mp3")

namespace kelvane::render {

namespace {

#define TONMORPH_ENTRY(id, type) \
    {id, type, tonmorph_resource_##id##_begin, static_cast<size_t>(tonmorph_resource_##id##_end - tonmorph_resource_##id##_begin)}

const EmbeddedResource kResources[] = {
    TONMORPH_ENTRY(102, "WAV"), TONMORPH_ENTRY(104, "WAV"), TONMORPH_ENTRY(105, "WAV"), TONMORPH_ENTRY(106, "WAV"),
    TONMORPH_ENTRY(108, "WAV"), TONMORPH_ENTRY(110, "WAV"), TONMORPH_ENTRY(111, "WAV"), TONMORPH_ENTRY(114, "WAV"),
    TONMORPH_ENTRY(112, "MP3"), TONMORPH_ENTRY(113, "MP3"),
};

#undef TONMORPH_ENTRY

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool SameType(const char* known, std::wstring_view asked) {
    size_t i = 0;
    for (; known[i] != '\0'; ++i) {
        if (i >= asked.size() || AsciiUpper(asked[i]) != static_cast<wchar_t>(known[i])) return false;
    }
    return i == asked.size();
}

}  // namespace

const EmbeddedResource* FindEmbeddedResource(int32_t id, std::wstring_view type) {
    for (const EmbeddedResource& r : kResources) {
        if (r.id == id && SameType(r.type, type)) return &r;
    }
    return nullptr;
}

const EmbeddedResource* EmbeddedResources(size_t* count) {
    if (count != nullptr) *count = std::size(kResources);
    return kResources;
}

}  // namespace kelvane::render
