/*
 * Looks up a PNG resource by id, copies its bytes and decodes them into an image that is kept next
 * to that copy.
 */
#include "vistrel/ui/GDIBitmap.h"

#include <string>

PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel::ui {

bool GDIBitmapEx::LoadFromResource(int id) {
    return LoadFromResource(id, VistrelResources());
}

bool GDIBitmapEx::LoadFromResource(int id, const platform::resources::Table& table) {
    // The old picture and bytes are dropped first, so every failure path leaves nothing loaded.
    bitmap_.reset();
    block_.clear();
    const platform::resources::Resource* r = platform::resources::Find(table, "PNG", id);
    if (!r || r->size == 0) return false;
    block_.assign(r->data, r->data + r->size);
    auto image = std::make_unique<platform::image::Image>();
    std::string error;
    // Decoding reads block_, the owned copy; on failure the bytes are cleared as well and the
    // error text is discarded.
    if (!platform::image::DecodePng(block_.data(), block_.size(), image.get(), &error)) {
        block_.clear();
        return false;
    }
    bitmap_ = std::move(image);
    return true;
}

}  // namespace vistrel::ui
