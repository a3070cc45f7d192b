// Repaints draw the plain cases (boxes, pictures, text) straight into the window's pixels and keep
// what they made for the next repaint. Each case here is drawn that way and through cairo's general
// path (a target cairo draws on itself), and the pixels must be the same, also after the text, its
// colour or the picture's stretch changed between draws.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/Painting.h"

namespace platform::toolkit {
namespace {

constexpr int kW = 160, kH = 60;

// A 24 x 24 picture with a different colour in every pixel and translucent corners, so a wrong
// source pixel or a wrong blend shows.
cairo_surface_t* Picture() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 24);
    cairo_surface_flush(s);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            bool corner = (x < 4 || x >= 20) && (y < 4 || y >= 20);
            uint32_t a = corner ? 0x80 : 0xFF;
            uint32_t r = (x * 10) * a / 255, g = (y * 10) * a / 255, b = ((x + y) * 5) * a / 255;
            px[y * stride + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    cairo_surface_mark_dirty(s);
    return s;
}

using Draw = std::function<void(cairo_t*)>;

// The pixels of `draw` on a grey background, drawn straight (the target is an image) or through
// cairo (the target is a view of the image, which the direct path does not take).
std::vector<uint8_t> Render(const Draw& draw, bool throughCairo) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_surface_t* target = throughCairo ? cairo_surface_create_for_rectangle(image, 0, 0, kW, kH) : image;
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    cairo_rectangle(cr, 3, 2, kW - 6, kH - 5);  // a repaint's dirty rectangle
    cairo_clip(cr);
    draw(cr);
    cairo_destroy(cr);
    if (throughCairo) cairo_surface_destroy(target);
    cairo_surface_flush(image);
    const uint8_t* data = cairo_image_surface_get_data(image);
    std::vector<uint8_t> pixels(data, data + size_t(cairo_image_surface_get_stride(image)) * kH);
    cairo_surface_destroy(image);
    return pixels;
}

TEST(Painting, DirectDrawingGivesCairosPixelsAndFollowsChanges) {
    cairo_surface_t* picture = Picture();
    ImageDescription whole, stretched, nineSlice, part;
    stretched.dest = RECT{2, 2, 50, 40};
    nineSlice.corner = RECT{4, 4, 4, 4};
    nineSlice.dest = RECT{0, 0, 70, 50};
    part.source = RECT{6, 6, 18, 18};
    part.dest = RECT{-4, -4, 8, 8};  // partly outside the dirty rectangle
    FontSpec font;
    font.size = 14;
    struct Case {
        const char* name;
        Draw draw;
    };
    const Case cases[] = {
        {"opaque box",
         [](cairo_t* cr) {
             CRenderEngine::DrawColor(cr, RECT{0, 0, 40, 30}, 0xFF3366CC);
         }},
        {"translucent box",
         [](cairo_t* cr) {
             CRenderEngine::DrawColor(cr, RECT{10, 5, 90, 50}, 0xAAF2F2F2);
         }},
        {"frame",
         [](cairo_t* cr) {
             CRenderEngine::DrawRect(cr, RECT{1, 1, 100, 40}, 2, 0xFFCDCDCD);
         }},
        {"picture",
         [&](cairo_t* cr) {
             CRenderEngine::DrawImage(cr, picture, RECT{20, 10, 44, 34}, whole);
         }},
        {"picture moved",
         [&](cairo_t* cr) {
             cairo_translate(cr, 7, 3);
             CRenderEngine::DrawImage(cr, picture, RECT{20, 10, 44, 34}, whole);
         }},
        {"stretched",
         [&](cairo_t* cr) {
             CRenderEngine::DrawImage(cr, picture, RECT{5, 5, 80, 55}, stretched);
         }},
        {"stretched again, another size",
         [&](cairo_t* cr) {
             CRenderEngine::DrawImage(cr, picture, RECT{5, 5, 120, 40}, stretched);
         }},
        {"nine-slice",
         [&](cairo_t* cr) {
             CRenderEngine::DrawImage(cr, picture, RECT{30, 4, 150, 60}, nineSlice);
         }},
        {"part of a picture",
         [&](cairo_t* cr) {
             CRenderEngine::DrawImage(cr, picture, RECT{0, 0, 30, 30}, part);
         }},
        {"text",
         [&](cairo_t* cr) {
             CRenderEngine::DrawText(cr, RECT{4, 4, 150, 30}, "00:00:01", font, 0xFF333333, DT_VCENTER,
                                     false);
         }},
        {"the same text in another colour",
         [&](cairo_t* cr) {
             CRenderEngine::DrawText(cr, RECT{4, 4, 150, 30}, "00:00:01", font, 0xFFEF444B, DT_VCENTER,
                                     false);
         }},
        {"the next second",
         [&](cairo_t* cr) {
             CRenderEngine::DrawText(cr, RECT{4, 4, 150, 30}, "00:00:02", font, 0xFF333333, DT_VCENTER,
                                     false);
         }},
        {"coloured markup, centred",
         [&](cairo_t* cr) {
             CRenderEngine::DrawText(cr, RECT{0, 0, kW, kH}, "Press <c #ef444b>F10</c> end recording", font,
                                     0xFF000000, DT_CENTER | DT_VCENTER, true);
         }},
        {"cut by its rectangle and the dirty one",
         [&](cairo_t* cr) {
             CRenderEngine::DrawText(cr, RECT{-6, 20, 60, 29}, "Screen Capturer", font, 0xFF000000, 0, false);
         }},
        {"ellipsis",
         [&](cairo_t* cr) {
             CRenderEngine::DrawText(cr, RECT{4, 4, 70, 30}, "Something in speaker goes wrong", font,
                                     0xFF000000, DT_END_ELLIPSIS, false);
         }},
        {"wrapped, right",
         [&](cairo_t* cr) {
             CRenderEngine::DrawText(cr, RECT{4, 4, 90, 58}, "Something in speaker goes wrong", font,
                                     0xFF000000, DT_WORDBREAK | DT_RIGHT, false);
         }},
    };
    for (int round = 0; round < 2; ++round)  // the second round draws from what the first kept
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (round ? " (again)" : ""));
            EXPECT_TRUE(Render(c.draw, false) == Render(c.draw, true));
        }
    cairo_surface_destroy(picture);
}

}  // namespace
}  // namespace platform::toolkit
