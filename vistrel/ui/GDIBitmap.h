#pragma once

// Decoded pictures of the program's PNG resources (the cursor art uses them). GDIBitmapEx also
// keeps the PNG bytes it decoded, as long as the picture lives.

#include <memory>
#include <vector>

#include "platform/image/Png.h"
#include "platform/resources/Resources.h"

namespace vistrel::ui {

class GDIBitmap {
  public:
    GDIBitmap() = default;
    virtual ~GDIBitmap() = default;
    GDIBitmap(const GDIBitmap&) = delete;
    GDIBitmap& operator=(const GDIBitmap&) = delete;

    // Straight-alpha RGBA; null when nothing is loaded.
    const platform::image::Image* Get() const { return bitmap_.get(); }
    int Width() const { return bitmap_ ? bitmap_->width : 0; }
    int Height() const { return bitmap_ ? bitmap_->height : 0; }

  protected:
    std::unique_ptr<platform::image::Image> bitmap_;
};

class GDIBitmapEx : public GDIBitmap {
  public:
    // Loads PNG resource `id` of `table` (the program's own by default). False, with nothing
    // loaded, when it is missing, empty or not a PNG.
    bool LoadFromResource(int id);
    bool LoadFromResource(int id, const platform::resources::Table& table);
    const std::vector<uint8_t>& Bytes() const { return block_; }

  private:
    std::vector<uint8_t> block_;
};

}  // namespace vistrel::ui
