#pragma once

// Drawing on a cairo surface the way the windows expect it: solid fills, unantialiased lines on
// whole pixels, image descriptions with nine-slice stretching, text through pango.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/Attributes.h"
#include "platform/toolkit/UiTypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::toolkit {

struct FontSpec {
    std::string name = "Arial";
    int size = 12;  // pixel height of the em
    bool bold = false;
};

// Adds our family aliases to fontconfig, in memory and once per process ("微软雅黑" → WenQuanYi Micro
// Hei, "Arial" → Liberation Sans). Call before the first text is measured or drawn.
void InstallFontAliases();
// The family fontconfig picks for `name` (after the aliases); for checks.
std::string ResolvedFamily(const std::string& name);

// Text of a label with `showhtml`: `<c #rrggbb>`…`</c>` colours a run; "&lt;", "&gt;" and "&amp;"
// stand for "<", ">" and "&"; everything else is literal.
struct ColorRun {
    size_t begin, end;  // byte offsets in `text`
    uint32_t argb;
};
struct MarkedText {
    std::string text;  // UTF-8
    std::vector<ColorRun> runs;
};
MarkedText ParseColorMarkup(std::string_view utf8);
// `text` as literal text inside such markup: no part of it can open or close a run.
std::wstring EscapeColorMarkup(const std::wstring& text);

class CRenderEngine {
  public:
    static void DrawColor(cairo_t* cr, const RECT& rect, uint32_t argb);
    static void DrawRoundColor(cairo_t* cr, const RECT& rect, int radius, uint32_t argb);
    // A pen of `width` along a horizontal or vertical line covers [c - width/2, c - width/2 + width)
    // across it. A 1-px line leaves out its end point; a wider one reaches width/2 past both ends.
    static void DrawLine(cairo_t* cr, POINT from, POINT to, int width, uint32_t argb);
    // The pixels DrawLine covers for a horizontal or vertical line (empty for any other).
    static RECT LineBox(POINT from, POINT to, int width);
    // A frame of `size` inside `rect`.
    static void DrawRect(cairo_t* cr, const RECT& rect, int size, uint32_t argb);
    static void DrawRoundRect(cairo_t* cr, const RECT& rect, int size, int radius, uint32_t argb);
    // Draws `image` per `description` into the control rectangle `rect`. Source parts outside the
    // image are left undrawn.
    static void DrawImage(cairo_t* cr, cairo_surface_t* image, const RECT& rect,
                          const ImageDescription& description);
    // Draws UTF-8 text with DT_* flags; returns the width the text needs (for autocalcwidth).
    static int DrawText(cairo_t* cr, const RECT& rect, std::string_view utf8, const FontSpec& font,
                        uint32_t argb, UINT flags, bool html);
    static SIZE MeasureText(std::string_view utf8, const FontSpec& font, bool html);
    // Glyphs the chosen fonts lack (0 when every character has a glyph).
    static int UnknownGlyphs(std::string_view utf8, const FontSpec& font);
};

// Decodes PNG bytes into a cairo ARGB surface; null when the bytes are not a PNG.
cairo_surface_t* SurfaceFromPng(const uint8_t* data, size_t size);

}  // namespace platform::toolkit
