#include "tonmorph/render/EmbeddedResources.h"

#include <vector>

#include "platform/resources/Resources.h"
#include "platform/text/Utf8.h"

// The sound files of render/resources, assembled into the library's read-only data by the build
// (embed_resources in CMakeLists.txt): nothing has to sit beside the library at run time, and the
// symbols stay hidden inside it.
PLATFORM_RESOURCE_TABLE(TonmorphResources);

namespace kelvane::render {

namespace {

const std::vector<EmbeddedResource>& Listing() {
    static const std::vector<EmbeddedResource>* listing = [] {
        auto* list = new std::vector<EmbeddedResource>;
        const platform::resources::Table& table = TonmorphResources();
        for (size_t i = 0; i < table.count; ++i) {
            const platform::resources::Resource& r = table.entries[i];
            list->push_back(EmbeddedResource{r.id, r.type, r.data, r.size});
        }
        return list;
    }();
    return *listing;
}

}  // namespace

const EmbeddedResource* FindEmbeddedResource(int32_t id, std::wstring_view type) {
    const platform::resources::Resource* found =
        platform::resources::Find(TonmorphResources(), platform::text::WideToUtf8(type), id);
    if (found == nullptr) return nullptr;
    const std::vector<EmbeddedResource>& listing = Listing();
    return &listing[static_cast<size_t>(found - TonmorphResources().entries)];
}

const EmbeddedResource* EmbeddedResources(size_t* count) {
    if (count != nullptr) *count = Listing().size();
    return Listing().data();
}

}  // namespace kelvane::render
