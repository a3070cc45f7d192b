#include "platform/toolkit/Painting.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform::toolkit {
namespace {

void SetColor(cairo_t* cr, uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

void FillBox(cairo_t* cr, int l, int t, int r, int b, uint32_t argb) {
    if (r <= l || b <= t) return;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    SetColor(cr, argb);
    cairo_rectangle(cr, l, t, r - l, b - t);
    cairo_fill(cr);
    cairo_restore(cr);
}

void RoundedPath(cairo_t* cr, const RECT& r, double radius) {
    double x = r.left, y = r.top, w = r.Width(), h = r.Height();
    radius = std::min({radius, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -G_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, G_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, G_PI / 2, G_PI);
    cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
}

// Draws the `src` part of `image` stretched over `dst`.
void DrawPiece(cairo_t* cr, cairo_surface_t* image, const RECT& src, const RECT& dst) {
    if (src.Empty() || dst.Empty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_clip(cr);
    cairo_translate(cr, dst.left, dst.top);
    cairo_scale(cr, double(dst.Width()) / src.Width(), double(dst.Height()) / src.Height());
    // A view of just this piece, so stretching never pulls in pixels of the neighbouring pieces.
    cairo_surface_t* piece =
        cairo_surface_create_for_rectangle(image, src.left, src.top, src.Width(), src.Height());
    cairo_set_source_surface(cr, piece, 0, 0);
    cairo_surface_destroy(piece);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    bool same = dst.Width() == src.Width() && dst.Height() == src.Height();
    cairo_pattern_set_filter(pattern, same ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, src.Width(), src.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

PangoFontDescription* Describe(const FontSpec& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.name.c_str());
    pango_font_description_set_absolute_size(d, double(font.size) * PANGO_SCALE);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return d;
}

// One layout context for measuring without a target surface.
cairo_t* MeasureContext() {
    static cairo_t* cr = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* c = cairo_create(s);
        cairo_surface_destroy(s);
        return c;
    }();
    return cr;
}

PangoLayout* MakeLayout(cairo_t* cr, std::string_view utf8, const FontSpec& font, bool html) {
    InstallFontAliases();
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* d = Describe(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    if (html) {
        MarkedText marked = ParseColorMarkup(utf8);
        pango_layout_set_text(layout, marked.text.data(), int(marked.text.size()));
        PangoAttrList* attrs = pango_attr_list_new();
        for (const ColorRun& run : marked.runs) {
            PangoAttribute* a = pango_attr_foreground_new(uint16_t(((run.argb >> 16) & 0xFF) * 257),
                                                          uint16_t(((run.argb >> 8) & 0xFF) * 257),
                                                          uint16_t((run.argb & 0xFF) * 257));
            a->start_index = unsigned(run.begin);
            a->end_index = unsigned(run.end);
            pango_attr_list_insert(attrs, a);
        }
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    } else {
        pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    }
    return layout;
}

constexpr const char* kAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>微软雅黑</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="strong"><family>Arial</family><prefer><family>Liberation Sans</family></prefer></alias>
</fontconfig>
)";

}  // namespace

void InstallFontAliases() {
    static std::once_flag once;
    std::call_once(once, [] {
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (!config) return;
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue);
        FcConfigSetCurrent(config);
        FcConfigDestroy(config);  // the current-config slot keeps its own reference
    });
}

std::string ResolvedFamily(const std::string& name) {
    InstallFontAliases();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string family;
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
        family = reinterpret_cast<const char*>(value);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

MarkedText ParseColorMarkup(std::string_view s) {
    MarkedText out;
    out.text.reserve(s.size());
    size_t runStart = 0;
    uint32_t color = 0;
    bool inRun = false;
    size_t i = 0;
    while (i < s.size()) {
        if (!inRun && s.compare(i, 3, "<c ") == 0) {
            size_t close = s.find('>', i);
            uint32_t argb;
            if (close != std::string_view::npos && ParseColor(s.substr(i + 3, close - i - 3), &argb)) {
                inRun = true;
                color = argb | 0xFF000000u;
                runStart = out.text.size();
                i = close + 1;
                continue;
            }
        } else if (inRun && s.compare(i, 4, "</c>") == 0) {
            out.runs.push_back({runStart, out.text.size(), color});
            inRun = false;
            i += 4;
            continue;
        }
        if (s[i] == '&') {
            bool decoded = false;
            for (auto [entity, ch] : {std::pair{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}}) {
                const size_t n = std::char_traits<char>::length(entity);
                if (s.compare(i, n, entity) == 0) {
                    out.text.push_back(ch);
                    i += n;
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        out.text.push_back(s[i++]);
    }
    if (inRun) out.runs.push_back({runStart, out.text.size(), color});
    return out;
}

std::wstring EscapeColorMarkup(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'<')
            out += L"&lt;";
        else if (c == L'>')
            out += L"&gt;";
        else if (c == L'&')
            out += L"&amp;";
        else
            out.push_back(c);
    }
    return out;
}

void CRenderEngine::DrawColor(cairo_t* cr, const RECT& r, uint32_t argb) {
    FillBox(cr, r.left, r.top, r.right, r.bottom, argb);
}

void CRenderEngine::DrawRoundColor(cairo_t* cr, const RECT& r, int radius, uint32_t argb) {
    if (radius <= 0) return DrawColor(cr, r, argb);
    cairo_save(cr);
    SetColor(cr, argb);
    RoundedPath(cr, r, radius);
    cairo_fill(cr);
    cairo_restore(cr);
}

void CRenderEngine::DrawLine(cairo_t* cr, POINT a, POINT b, int width, uint32_t argb) {
    if (width <= 0) return;
    int lo = width / 2;
    int cap = width > 1 ? lo : 0;  // a wide pen's ends reach half its width past the points
    if (a.x == b.x) {
        FillBox(cr, a.x - lo, std::min(a.y, b.y) - cap, a.x - lo + width, std::max(a.y, b.y) + cap, argb);
    } else if (a.y == b.y) {
        FillBox(cr, std::min(a.x, b.x) - cap, a.y - lo, std::max(a.x, b.x) + cap, a.y - lo + width, argb);
    } else {
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        SetColor(cr, argb);
        cairo_set_line_width(cr, width);
        cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
        cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

void CRenderEngine::DrawRect(cairo_t* cr, const RECT& r, int size, uint32_t argb) {
    if (size <= 0 || r.Empty()) return;
    FillBox(cr, r.left, r.top, r.right, std::min(r.bottom, r.top + size), argb);
    FillBox(cr, r.left, std::max(r.top + size, r.bottom - size), r.right, r.bottom, argb);
    FillBox(cr, r.left, r.top + size, std::min(r.right, r.left + size), r.bottom - size, argb);
    FillBox(cr, std::max(r.left + size, r.right - size), r.top + size, r.right, r.bottom - size, argb);
}

void CRenderEngine::DrawRoundRect(cairo_t* cr, const RECT& r, int size, int radius, uint32_t argb) {
    if (radius <= 0) return DrawRect(cr, r, size, argb);
    if (size <= 0 || r.Empty()) return;
    cairo_save(cr);
    SetColor(cr, argb);
    cairo_set_line_width(cr, size);
    RECT inner{r.left, r.top, r.right, r.bottom};
    cairo_translate(cr, size / 2.0, size / 2.0);
    inner.right -= size;
    inner.bottom -= size;
    RoundedPath(cr, inner, radius);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CRenderEngine::DrawImage(cairo_t* cr, cairo_surface_t* image, const RECT& rect,
                              const ImageDescription& d) {
    if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return;
    int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    RECT src = d.source.Empty() ? RECT{0, 0, iw, ih} : d.source;
    RECT dst = d.dest.Empty() ? rect
                              : RECT{rect.left + d.dest.left, rect.top + d.dest.top, rect.left + d.dest.right,
                                     rect.top + d.dest.bottom};
    // A source reaching beyond the picture: draw only its part inside, where it would land.
    RECT inside = Intersect(src, RECT{0, 0, iw, ih});
    if (inside.Empty()) return;
    if (!(inside == src)) {
        double sx = double(dst.Width()) / src.Width(), sy = double(dst.Height()) / src.Height();
        dst = RECT{dst.left + int((inside.left - src.left) * sx), dst.top + int((inside.top - src.top) * sy),
                   dst.right - int((src.right - inside.right) * sx),
                   dst.bottom - int((src.bottom - inside.bottom) * sy)};
        src = inside;
    }
    const RECT& c = d.corner;
    if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
        if (!d.hole) DrawPiece(cr, image, src, dst);
        return;
    }
    int sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
    int sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
    int dx[4] = {dst.left, dst.left + c.left, dst.right - c.right, dst.right};
    int dy[4] = {dst.top, dst.top + c.top, dst.bottom - c.bottom, dst.bottom};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1 && d.hole) continue;
            DrawPiece(cr, image, RECT{sx[col], sy[row], sx[col + 1], sy[row + 1]},
                      RECT{dx[col], dy[row], dx[col + 1], dy[row + 1]});
        }
}

int CRenderEngine::DrawText(cairo_t* cr, const RECT& rect, std::string_view utf8, const FontSpec& font,
                            uint32_t argb, UINT flags, bool html) {
    if (utf8.empty()) return 0;
    PangoLayout* layout = MakeLayout(cr, utf8, font, html);
    int width = rect.Width();
    if (flags & DT_WORDBREAK) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else if (flags & DT_END_ELLIPSIS) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    if (flags & DT_WORDBREAK)
        pango_layout_set_alignment(layout, (flags & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                           : (flags & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                : PANGO_ALIGN_LEFT);
    int tw, th;
    pango_layout_get_pixel_size(layout, &tw, &th);
    double x = rect.left, y = rect.top;
    if (!(flags & DT_WORDBREAK)) {
        if (flags & DT_CENTER)
            x = rect.left + (width - tw) / 2.0;
        else if (flags & DT_RIGHT)
            x = rect.right - tw;
    }
    if (flags & DT_VCENTER)
        y = rect.top + (rect.Height() - th) / 2.0;
    else if (flags & DT_BOTTOM)
        y = rect.bottom - th;
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_clip(cr);
    SetColor(cr, argb);
    cairo_move_to(cr, int(x), int(y));
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    return tw;
}

SIZE CRenderEngine::MeasureText(std::string_view utf8, const FontSpec& font, bool html) {
    PangoLayout* layout = MakeLayout(MeasureContext(), utf8, font, html);
    int w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return SIZE{w, h};
}

int CRenderEngine::UnknownGlyphs(std::string_view utf8, const FontSpec& font) {
    PangoLayout* layout = MakeLayout(MeasureContext(), utf8, font, false);
    int unknown = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    return unknown;
}

cairo_surface_t* SurfaceFromPng(const uint8_t* data, size_t size) {
    struct Reader {
        const uint8_t* p;
        size_t left;
    } reader{data, size};
    auto read = [](void* closure, unsigned char* out, unsigned int length) -> cairo_status_t {
        auto* r = static_cast<Reader*>(closure);
        if (length > r->left) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->p, length);
        r->p += length;
        r->left -= length;
        return CAIRO_STATUS_SUCCESS;
    };
    if (!data || size == 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

}  // namespace platform::toolkit
