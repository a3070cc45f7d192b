/*
 * Builds and draws the cursor decoration. Style indexes map through three fixed tables to PNG
 * resource ids. The chosen PNGs are decoded and layered into a normal image and a pressed image on
 * one shared canvas. drawCursorOverlay then blends the image that matches the current button state
 * into each captured frame, centred on the pointer. The images and half sizes are written only by
 * the build functions and are only read while drawing; the position and button state are atomics
 * written elsewhere.
 */
#include "vistrel/engine/CursorOverlay.h"

#include <algorithm>
#include <string>

#include "platform/resources/Resources.h"

PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel {

namespace {

using platform::image::ArgbImage;

constexpr int kPointImages[12] = {101, 104, 107, 110, 102, 105, 108, 111, 103, 106, 109, 112};
constexpr int kShapeImages[12] = {125, 128, 131, 134, 126, 129, 132, 135, 127, 130, 133, 136};
constexpr int kPressImages[12] = {113, 116, 119, 122, 114, 117, 120, 123, 115, 118, 121, 124};

// Any style outside 0 to 11, negative included, gives -1, which LoadPng treats as no image.
int Lookup(const int (&table)[12], int style) {
    return style >= 0 && style < 12 ? table[style] : -1;
}

// Returns false for a negative id, a resource not found under type PNG, a decode failure or an
// empty picture; the decoder's error text is discarded.
bool LoadPng(int id, ArgbImage* out) {
    if (id < 0) return false;
    const platform::resources::Resource* resource = platform::resources::Find(VistrelResources(), "PNG", id);
    std::string ignored;
    return resource != nullptr &&
           platform::image::DecodePngPremultiplied(resource->data, resource->size, out, &ignored) &&
           !out->Empty();
}

// The offsets use integer halving: a 5-wide image on an 8-wide canvas lands at x = 4 - 2 = 2.
void DrawCentred(const ArgbImage* image, ArgbImage* canvas) {
    if (image == nullptr || image->Empty()) return;
    platform::image::BlendOver(*image, canvas->width / 2 - image->width / 2,
                               canvas->height / 2 - image->height / 2, canvas);
}

}  // namespace

int pointStyleImage(int style) {
    return Lookup(kPointImages, style);
}
int shapeStyleImage(int style) {
    return Lookup(kShapeImages, style);
}
int pressStyleImage(int style) {
    return Lookup(kPressImages, style);
}

CursorOverlay& CursorOverlay::instance() {
    static CursorOverlay* overlay = new CursorOverlay();  // the capture thread may still read it at exit
    return *overlay;
}

void buildCursorImages(int pointId, int shapeId, int pressId, CursorOverlay& overlay) {
    ArgbImage point, shape, press;
    composeCursorImages(LoadPng(pointId, &point) ? &point : nullptr,
                        LoadPng(shapeId, &shape) ? &shape : nullptr,
                        LoadPng(pressId, &press) ? &press : nullptr, overlay);
}

void composeCursorImages(const ArgbImage* point, const ArgbImage* shape, const ArgbImage* press,
                         CursorOverlay& overlay) {
    int width = 0, height = 0;
    // The canvas takes the largest width and the largest height separately: a 32x32 point and a
    // 48x40 press give a 48x40 canvas. A missing layer adds nothing.
    for (const ArgbImage* image : {point, shape, press}) {
        if (image == nullptr) continue;
        width = std::max(width, image->width);
        height = std::max(height, image->height);
    }
    overlay.normalImage = platform::image::TransparentArgb(width, height);
    overlay.pressedImage = platform::image::TransparentArgb(width, height);
    // With no layer at all, both canvases are made at 0 x 0, nothing is drawn, and the half sizes
    // end at 0.
    if (width > 0 && height > 0) {
        // The order sets the stacking: the point is blended last, so it sits above the shape or
        // the press layer.
        DrawCentred(shape, &overlay.normalImage);
        DrawCentred(point, &overlay.normalImage);
        DrawCentred(press, &overlay.pressedImage);
        DrawCentred(point, &overlay.pressedImage);
    }
    overlay.halfWidth = width / 2;
    overlay.halfHeight = height / 2;
}

void drawCursorOverlay(uint8_t* frame, int left, int top, int right, int bottom,
                       const CursorOverlay& overlay) {
    const int x = overlay.x.load(std::memory_order_relaxed);
    const int y = overlay.y.load(std::memory_order_relaxed);
    const int pressed = overlay.pressed.load(std::memory_order_relaxed);
    const int hw = overlay.halfWidth, hh = overlay.halfHeight;
    // This culls on the image box around the pointer. With x = 100, hw = 16 and left = 120, x + hw
    // is 116 < 120, so nothing is drawn. If x + hw equals left, the image is still drawn.
    if (x + hw < left || x - hw > right || y + hh < top || y - hh > bottom) return;
    if (pressed != 0 && pressed != 1) return;
    const ArgbImage& image = pressed == 1 ? overlay.pressedImage : overlay.normalImage;
    // The frame's stride is width times 4 bytes, so `frame` must hold (right - left) x (bottom -
    // top) packed pixels. The offsets put the box's top-left corner in frame coordinates.
    const int width = right - left, height = bottom - top;
    platform::image::BlendOverBgrx(image, x - hw - left, y - hh - top, frame, width, height,
                                   static_cast<size_t>(width) * 4);
}

}  // namespace vistrel
