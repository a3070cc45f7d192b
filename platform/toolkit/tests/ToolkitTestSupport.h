#pragma once

// Small helpers of the toolkit's tests: pixels of rendered surfaces, PNG bytes made on the spot.

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::toolkit::testing {

// The pixel at (x, y) as 0xAARRGGBB (premultiplied, as cairo keeps it).
inline uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    uint32_t p;
    std::memcpy(&p, data + y * cairo_image_surface_get_stride(s) + x * 4, 4);
    return p;
}

// A PNG of `w` × `h` filled with `argb` (opaque colours only, so premultiplication changes nothing).
inline std::vector<uint8_t> SolidPng(int w, int h, uint32_t argb) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* v = static_cast<std::vector<uint8_t>*>(closure);
            v->insert(v->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

inline bool SavePng(cairo_surface_t* s, const std::string& path) {
    return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform::toolkit::testing
