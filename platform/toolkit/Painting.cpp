/*
 * Draws controls' colours, lines, frames, pictures and text on cairo contexts, and parses the
 * colour markup of text. Each drawing call first tries a direct path. When the context only
 * translates by whole pixels and its target is an ARGB32 image, pixman writes the pixels through
 * images cached as surface user data, and the surface is then marked dirty for cairo; otherwise
 * cairo does the work. Text is shaped through per-thread caches of pango layouts and of their
 * rendered glyphs, so repeated draws of the same string reuse both. Fontconfig aliases are
 * installed once, before the first layout or font lookup.
 */
#include "platform/toolkit/Painting.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform::toolkit {
namespace {

// Colours are 0xAARRGGBB and not premultiplied. For example, 0x80FF0000 gives red 1.0 at alpha
// 128/255, about 0.5.
void SetColor(cairo_t* cr, uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// Cairo wraps its surfaces in a new pixman image for every drawing operation; repaints draw the same
// pictures over and over, so the plain cases (solid boxes, pictures pixel for pixel) go to pixman
// directly with one image kept per surface, and allocate nothing once warm.
const cairo_user_data_key_t kPixmanKey{};

// The pixman image wraps the surface's own pixel memory, so writes through it change the surface.
// It is created once and stored as user data, which cairo releases when the surface is destroyed.
// Other formats and non-image surfaces get null and take the cairo path.
pixman_image_t* PixmanFor(cairo_surface_t* s) {
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    if (auto* image = static_cast<pixman_image_t*>(cairo_surface_get_user_data(s, &kPixmanKey))) return image;
    pixman_image_t* image = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)), cairo_image_surface_get_stride(s));
    if (!image) return nullptr;
    if (cairo_surface_set_user_data(s, &kPixmanKey, image, [](void* p) {
            pixman_image_unref(static_cast<pixman_image_t*>(p));
        }) != CAIRO_STATUS_SUCCESS) {
        pixman_image_unref(image);
        return nullptr;
    }
    return image;
}

// Where a direct draw may write: the context's target as a pixman image and the clip in its pixels.
// Only for a whole-pixel translation and a clip that is one rectangle (every clip here is).
struct DirectTarget {
    pixman_image_t* image = nullptr;
    cairo_surface_t* surface = nullptr;
    int dx = 0, dy = 0;  // user space to pixels
    RECT clip;           // in pixels
};

// Any scaling, rotation or fractional offset refuses the direct path. The clip's extents are
// rounded inward, so 10.5 to 20.5 becomes pixels 11 to 20 and a pixel only partly inside is left
// alone; the result is then cut to the surface. The flush makes cairo's pending drawing land
// before pixman writes.
bool Direct(cairo_t* cr, DirectTarget* out) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::floor(m.x0) ||
        m.y0 != std::floor(m.y0))
        return false;
    cairo_surface_t* surface = cairo_get_target(cr);
    pixman_image_t* image = PixmanFor(surface);
    if (!image) return false;
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    out->image = image;
    out->surface = surface;
    out->dx = int(m.x0);
    out->dy = int(m.y0);
    out->clip = Intersect(
        RECT{int(std::ceil(x1)) + out->dx, int(std::ceil(y1)) + out->dy, int(std::floor(x2)) + out->dx,
             int(std::floor(y2)) + out->dy},
        RECT{0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)});
    cairo_surface_flush(surface);
    return true;
}

// Tells cairo that pixels changed outside its own drawing, so it drops anything it cached about
// them.
void Touched(const DirectTarget& t, const RECT& r) {
    cairo_surface_mark_dirty_rectangle(t.surface, r.left, r.top, r.Width(), r.Height());
}

// Solid sources of translucent colours, kept per colour (a toolbar uses a handful) and per thread.
pixman_image_t* SolidImage(uint32_t argb) {
    // Sixteen colours are kept and replaced round-robin. A replaced image is released at once, so
    // a returned image is good only until the next call on the same thread.
    struct Cache {
        std::array<std::pair<uint32_t, pixman_image_t*>, 16> slots{};
        size_t next = 0;
        ~Cache() {
            for (auto& [c, image] : slots)
                if (image) pixman_image_unref(image);
        }
    };
    thread_local Cache cache;
    for (auto& [c, image] : cache.slots)
        if (image && c == argb) return image;
    uint32_t a = argb >> 24;
    // Premultiplied and rounded as cairo does, so both paths give the same pixels.
    auto channel = [&](int shift) {
        return uint16_t(((argb >> shift) & 0xFF) / 255.0 * (a / 255.0) * 65535.0 + 0.5);
    };
    // For 0x80FF0000: alpha is 128*257 = 32896, and red is 255/255 * 128/255 * 65535 + 0.5 =
    // 32896.5, stored as 32896. Red therefore equals alpha, as premultiplication requires.
    pixman_color_t color{channel(16), channel(8), channel(0), uint16_t(a * 257)};  // premultiplied
    auto& slot = cache.slots[cache.next++ % cache.slots.size()];
    if (slot.second) pixman_image_unref(slot.second);
    slot = {argb, pixman_image_create_solid_fill(&color)};
    return slot.second;
}

// An empty box or a fully transparent colour draws nothing. An opaque colour is written straight
// in, since OVER with an opaque source equals the source; pixman_fill takes the stride in 32-bit
// words, hence the division by 4. A translucent colour blends a cached solid source OVER the box.
void FillBox(cairo_t* cr, int l, int t, int r, int b, uint32_t argb) {
    if (r <= l || b <= t) return;
    DirectTarget target;
    if (Direct(cr, &target)) {
        RECT box = Intersect(RECT{l + target.dx, t + target.dy, r + target.dx, b + target.dy}, target.clip);
        if (box.Empty() || (argb >> 24) == 0) return;
        if ((argb >> 24) == 0xFF) {
            pixman_fill(pixman_image_get_data(target.image), pixman_image_get_stride(target.image) / 4, 32,
                        box.left, box.top, box.Width(), box.Height(), argb);
        } else if (pixman_image_t* solid = SolidImage(argb)) {
            pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, target.image, 0, 0, 0, 0, box.left,
                                     box.top, box.Width(), box.Height());
        }
        Touched(target, box);
        return;
    }
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    SetColor(cr, argb);
    cairo_rectangle(cr, l, t, r - l, b - t);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The radius is cut to half the smaller side so the arcs meet: 20x10 with radius 8 uses 5. The
// four arcs run clockwise from the top-right corner.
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

// Draws the `src` part of `image` stretched over `dst` through cairo (the general path).
void DrawPieceWithCairo(cairo_t* cr, cairo_surface_t* image, const RECT& src, const RECT& dst) {
    cairo_save(cr);
    cairo_rectangle(cr, dst.left, dst.top, dst.Width(), dst.Height());
    cairo_clip(cr);
    cairo_translate(cr, dst.left, dst.top);
    // The scale maps the piece's size onto the target; a 10-pixel source drawn over 40 pixels
    // scales by 4.
    cairo_scale(cr, double(dst.Width()) / src.Width(), double(dst.Height()) / src.Height());
    // A view of just this piece, so stretching never pulls in pixels of the neighbouring pieces.
    cairo_surface_t* piece =
        cairo_surface_create_for_rectangle(image, src.left, src.top, src.Width(), src.Height());
    cairo_set_source_surface(cr, piece, 0, 0);
    // The source pattern holds its own reference, so the view can be released here.
    cairo_surface_destroy(piece);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // PAD repeats the piece's edge pixels, so filtering at the borders does not blend in
    // transparency. The nearest filter for an unscaled piece keeps the pixels exact.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    bool same = dst.Width() == src.Width() && dst.Height() == src.Height();
    cairo_pattern_set_filter(pattern, same ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, src.Width(), src.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

// Stretched pieces of a picture, kept with the picture (a nine-slice frame is stretched the same way
// at every repaint). They do not refer back to it, so they go when it goes.
class ScaledPieces {
  public:
    ~ScaledPieces() {
        for (Piece& p : pieces_)
            if (p.surface) cairo_surface_destroy(p.surface);
    }
    // Pieces are matched by source rectangle and target size. Twenty-four are kept and replaced
    // round-robin, and each is rendered once through the cairo path into its own ARGB32 surface.
    cairo_surface_t* Get(cairo_surface_t* image, const RECT& src, SIZE size) {
        for (Piece& p : pieces_)
            if (p.surface && p.src == src && p.size.cx == size.cx && p.size.cy == size.cy) return p.surface;
        Piece& p = pieces_[next_++ % pieces_.size()];
        if (p.surface) cairo_surface_destroy(p.surface);
        p = Piece{src, size, cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy)};
        cairo_t* cr = cairo_create(p.surface);
        DrawPieceWithCairo(cr, image, src, RECT{0, 0, size.cx, size.cy});
        cairo_destroy(cr);
        cairo_surface_flush(p.surface);
        return p.surface;
    }
    // Created on first use and attached to the picture as user data, so it is deleted with the
    // picture. Null if cairo refuses the user data.
    static ScaledPieces* Of(cairo_surface_t* image) {
        static const cairo_user_data_key_t key{};
        if (auto* pieces = static_cast<ScaledPieces*>(cairo_surface_get_user_data(image, &key)))
            return pieces;
        auto* pieces = new ScaledPieces;
        if (cairo_surface_set_user_data(image, &key, pieces, [](void* p) {
                delete static_cast<ScaledPieces*>(p);
            }) != CAIRO_STATUS_SUCCESS) {
            delete pieces;
            return nullptr;
        }
        return pieces;
    }

  private:
    struct Piece {
        RECT src;
        SIZE size{};
        cairo_surface_t* surface = nullptr;
    };
    std::array<Piece, 24> pieces_{};
    size_t next_ = 0;
};

// Draws the `src` part of `image` stretched over `dst`.
void DrawPiece(cairo_t* cr, cairo_surface_t* image, const RECT& src, const RECT& dst) {
    if (src.Empty() || dst.Empty()) return;
    DirectTarget target;
    // The direct path needs both the target and the picture to be ARGB32 images. A stretched piece
    // is first fetched or rendered at the target size, so pixman only copies it. Its pixels then
    // start at 0,0, hence the new value of from.
    if (Direct(cr, &target) && PixmanFor(image)) {
        RECT from = src;
        cairo_surface_t* picture = image;
        if (dst.Width() != src.Width() || dst.Height() != src.Height()) {
            ScaledPieces* pieces = ScaledPieces::Of(image);
            picture = pieces ? pieces->Get(image, src, SIZE{dst.Width(), dst.Height()}) : nullptr;
            from = RECT{0, 0, dst.Width(), dst.Height()};
        }
        if (pixman_image_t* source = picture ? PixmanFor(picture) : nullptr) {
            RECT to = Intersect(RECT{dst.left + target.dx, dst.top + target.dy, dst.right + target.dx,
                                     dst.bottom + target.dy},
                                target.clip);
            if (to.Empty()) return;
            // The source is shifted by whatever the clip cut off the left and top. With no
            // translation, dst.left 10 and the clip starting at pixel 15 read from from.left + 5.
            const int sx = from.left + (to.left - dst.left - target.dx),
                      sy = from.top + (to.top - dst.top - target.dy);
            pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target.image, sx, sy, 0, 0, to.left,
                                     to.top, to.Width(), to.Height());
            Touched(target, to);
            return;
        }
    }
    // Reached when the target or the picture is not an ARGB32 image, or when no scaled piece could
    // be kept.
    DrawPieceWithCairo(cr, image, src, dst);
}

PangoFontDescription* Describe(const FontSpec& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.name.c_str());
    // The size is an absolute size in device units rather than points, so on an unscaled image
    // target 12 means 12 pixels.
    pango_font_description_set_absolute_size(d, double(font.size) * PANGO_SCALE);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return d;
}

// One layout context per thread for measuring and for the cached layouts (pango objects are not
// shared between threads). Its target is an ARGB image as every window's is, so a layout made here
// draws on a window exactly as one made on the window's own context.
cairo_t* MeasureContext() {
    struct Holder {
        cairo_t* cr;
        Holder() {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
            cr = cairo_create(s);
            cairo_surface_destroy(s);
        }
        ~Holder() { cairo_destroy(cr); }
    };
    thread_local Holder holder;
    return holder.cr;
}

// The caller owns the returned layout. With html set, the colour markup is stripped, and each run
// becomes a foreground attribute over its byte range of the stripped text. Channels are widened by
// 257, so 0xFF gives 65535; a run's alpha is not used.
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

// The flags that shape a layout (the rest only place it).
constexpr UINT kLayoutFlags = DT_WORDBREAK | DT_END_ELLIPSIS | DT_CENTER | DT_RIGHT;

// Word-breaking wraps to `width` and takes its alignment from DT_CENTER or DT_RIGHT. Otherwise
// DT_END_ELLIPSIS cuts the text at `width` with an ellipsis. With both flags only the wrap
// applies; with neither, the layout has no width and never wraps.
void ApplyFlags(PangoLayout* layout, UINT flags, int width) {
    if (flags & DT_WORDBREAK) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, (flags & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                           : (flags & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                : PANGO_ALIGN_LEFT);
    } else if (flags & DT_END_ELLIPSIS) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
}

// The layouts of recent draws, so a repaint of unchanged text shapes nothing and allocates nothing:
// a window's labels are drawn again and again with the same text. A changed text takes the least
// recently used slot.
class LayoutCache {
  public:
    struct Slot {
        PangoLayout* layout = nullptr;
        std::string text, family;
        int size = 0, width = 0;
        bool bold = false, html = false;
        UINT flags = 0;
        uint64_t used = 0;
        // The drawn glyphs in one colour, kept for the next draw of the same text and colour.
        cairo_surface_t* ink = nullptr;
        uint32_t inkArgb = 0;
        PangoRectangle inkRect{};  // where the picture sits, from the layout's origin

        void DropInk() {
            if (ink) cairo_surface_destroy(ink);
            ink = nullptr;
        }
    };

    ~LayoutCache() {
        for (Slot& slot : slots_) {
            slot.DropInk();
            if (slot.layout) g_object_unref(slot.layout);
        }
    }

    // Flags are reduced to those that shape the text, so vertical placement alone never splits
    // entries. The width is dropped when nothing uses it: the same label drawn 80 and 120 wide,
    // without wrap or ellipsis, shares one slot. Unused slots have a use tick of 0 and are taken
    // first. The returned slot stays valid only until a later Get replaces it.
    Slot& Get(std::string_view utf8, const FontSpec& font, bool html, UINT flags, int width) {
        flags &= kLayoutFlags;
        if (!(flags & (DT_WORDBREAK | DT_END_ELLIPSIS))) width = 0;  // the width does not matter then
        ++tick_;
        Slot* oldest = &slots_[0];
        for (Slot& slot : slots_) {
            if (slot.layout && slot.text == utf8 && slot.family == font.name && slot.size == font.size &&
                slot.bold == font.bold && slot.html == html && slot.flags == flags && slot.width == width) {
                slot.used = tick_;
                return slot;
            }
            if (slot.used < oldest->used) oldest = &slot;
        }
        // The cached glyph picture belongs to the old text and is dropped with it.
        oldest->DropInk();
        if (oldest->layout) g_object_unref(oldest->layout);
        oldest->layout = MakeLayout(MeasureContext(), utf8, font, html);
        ApplyFlags(oldest->layout, flags, width);
        oldest->text.assign(utf8);
        oldest->family = font.name;
        oldest->size = font.size;
        oldest->bold = font.bold;
        oldest->html = html;
        oldest->flags = flags;
        oldest->width = width;
        oldest->used = tick_;
        return *oldest;
    }

  private:
    std::array<Slot, 64> slots_;
    uint64_t tick_ = 0;
};

// Kept per thread because pango objects are not shared between threads.
LayoutCache& Layouts() {
    thread_local LayoutCache cache;
    return cache;
}

// The slot's glyphs drawn in `argb` on a transparent picture of their ink extents; null when the
// text draws nothing.
cairo_surface_t* Ink(LayoutCache::Slot& slot, uint32_t argb) {
    // Rebuilt only when the colour changes, and the ink extents are read again at each rebuild.
    // Ink may start left of or above the layout origin, so drawing at minus the ink origin puts
    // the ink's top-left at the picture's 0,0.
    if (slot.ink && slot.inkArgb == argb) return slot.ink;
    slot.DropInk();
    PangoRectangle logical;
    pango_layout_get_pixel_extents(slot.layout, &slot.inkRect, &logical);
    if (slot.inkRect.width <= 0 || slot.inkRect.height <= 0) return nullptr;
    slot.ink = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, slot.inkRect.width, slot.inkRect.height);
    cairo_t* cr = cairo_create(slot.ink);
    SetColor(cr, argb);
    cairo_move_to(cr, -slot.inkRect.x, -slot.inkRect.y);
    pango_cairo_show_layout(cr, slot.layout);
    cairo_destroy(cr);
    cairo_surface_flush(slot.ink);
    slot.inkArgb = argb;
    return slot.ink;
}

constexpr const char* kAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>微软雅黑</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="strong"><family>Arial</family><prefer><family>Liberation Sans</family></prefer></alias>
</fontconfig>
)";

}  // namespace

// Runs once per process, and later calls return at once. If fontconfig fails to load its
// configuration, nothing is installed and no later call tries again.
void InstallFontAliases() {
    static std::once_flag once;
    std::call_once(once, [] {
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (!config) return;
        // The alias rules are added on top of the system configuration; FcTrue makes fontconfig
        // report errors in them.
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue);
        FcConfigSetCurrent(config);
        FcConfigDestroy(config);  // the current-config slot keeps its own reference
    });
}

// Applies the same substitutions as a real font match, so the result is the family the name
// actually resolves to. Empty when nothing matches.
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

// Runs are "<c COLOR>" ... "</c>" and do not nest: inside a run, "<c " is plain text. A "<c "
// whose colour does not parse is copied as text, and an unclosed run ends where the text ends.
// &lt;, &gt; and &amp; are decoded everywhere, and any other '&' stays. Offsets count bytes of the
// output text: "a<c X>bc</c>&lt;", with X a colour ParseColor accepts, gives "abc<" with one run
// over bytes 1 to 3.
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
                // Run colours are forced opaque.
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

// Every '<', '>' and '&' is escaped, so text passed through here can never open or close a run,
// and ParseColorMarkup gives it back unchanged.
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

// Rounded fills always go through cairo with antialiasing. A radius of 0 or less gives a plain
// box.
void CRenderEngine::DrawRoundColor(cairo_t* cr, const RECT& r, int radius, uint32_t argb) {
    if (radius <= 0) return DrawColor(cr, r, argb);
    cairo_save(cr);
    SetColor(cr, argb);
    RoundedPath(cr, r, radius);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The pen is centred on the line and the box is half-open. Width 3 from (10,5) to (10,20) sets lo
// and cap to 1 and gives {9,4,12,21}. Width 1 gives {10,5,11,20}, so the end point itself is not
// covered. Lines that are neither horizontal nor vertical get an empty box.
RECT CRenderEngine::LineBox(POINT a, POINT b, int width) {
    if (width <= 0) return RECT{};
    int lo = width / 2;
    int cap = width > 1 ? lo : 0;  // a wide pen's ends reach half its width past the points
    if (a.x == b.x)
        return RECT{a.x - lo, std::min(a.y, b.y) - cap, a.x - lo + width, std::max(a.y, b.y) + cap};
    if (a.y == b.y)
        return RECT{std::min(a.x, b.x) - cap, a.y - lo, std::max(a.x, b.x) + cap, a.y - lo + width};
    return RECT{};
}

void CRenderEngine::DrawLine(cairo_t* cr, POINT a, POINT b, int width, uint32_t argb) {
    if (width <= 0) return;
    if (a.x == b.x || a.y == b.y) {
        const RECT box = LineBox(a, b, width);
        FillBox(cr, box.left, box.top, box.right, box.bottom, argb);
    } else {
        cairo_save(cr);
        // Diagonal lines are stroked through pixel centres without antialiasing, so they stay
        // hard-edged like the boxes drawn for straight lines.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        SetColor(cr, argb);
        cairo_set_line_width(cr, width);
        cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
        cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// Draws four strips: full-width top and bottom, then left and right between them. With r
// {0,0,10,10} and size 2 they are {0,0,10,2}, {0,8,10,10}, {0,2,2,8} and {8,2,10,8}. When size is
// more than half of r, the min and max keep the strips inside r; the side strips then come out
// empty and draw nothing.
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
    // The path is moved in by half the pen and shrunk by a whole pen, so the stroke stays inside
    // r. A 20-wide r with size 2 strokes a path from 1 to 19, covering 0 to 20.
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
    // An empty source means the whole picture. A non-empty dest is an offset rectangle within
    // `rect`.
    RECT src = d.source.Empty() ? RECT{0, 0, iw, ih} : d.source;
    RECT dst = d.dest.Empty() ? rect
                              : RECT{rect.left + d.dest.left, rect.top + d.dest.top, rect.left + d.dest.right,
                                     rect.top + d.dest.bottom};
    // A source reaching beyond the picture: draw only its part inside, where it would land.
    RECT inside = Intersect(src, RECT{0, 0, iw, ih});
    if (inside.Empty()) return;
    // dst is cut in the same proportion as src. For src {-10,0,90,100} on an 80-pixel-wide picture
    // drawn 200 wide, the scale is 2, inside is {0,0,80,100}, and dst loses 20 on the left and 20
    // on the right.
    if (!(inside == src)) {
        double sx = double(dst.Width()) / src.Width(), sy = double(dst.Height()) / src.Height();
        dst = RECT{dst.left + int((inside.left - src.left) * sx), dst.top + int((inside.top - src.top) * sy),
                   dst.right - int((src.right - inside.right) * sx),
                   dst.bottom - int((src.bottom - inside.bottom) * sy)};
        src = inside;
    }
    const RECT& c = d.corner;
    // Without corners the picture is one piece; with hole set, nothing is drawn.
    if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
        if (!d.hole) DrawPiece(cr, image, src, dst);
        return;
    }
    // Nine-slice grid: corners keep their size, edges stretch along one axis, the centre stretches
    // both ways, and hole skips the centre. Corners of 4 with src 0 to 20 and dst 0 to 100 map
    // source columns 0,4,16,20 onto 0,4,96,100.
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

// Returns the layout's pixel width, or 0 for empty text.
int CRenderEngine::DrawText(cairo_t* cr, const RECT& rect, std::string_view utf8, const FontSpec& font,
                            uint32_t argb, UINT flags, bool html) {
    if (utf8.empty()) return 0;
    const int width = rect.Width();
    LayoutCache::Slot& slot = Layouts().Get(utf8, font, html, flags, width);
    PangoLayout* layout = slot.layout;
    int tw, th;
    pango_layout_get_pixel_size(layout, &tw, &th);
    double x = rect.left, y = rect.top;
    // Pango aligns wrapped text itself; only unwrapped text is placed by hand within rect.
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
    DirectTarget target;
    if (Direct(cr, &target)) {
        // Repaints of the same text put the same glyph picture down again.
        cairo_surface_t* ink = Ink(slot, argb);
        pixman_image_t* source = ink ? PixmanFor(ink) : nullptr;
        if (!source) return tw;
        // Positions are truncated to whole pixels so the cached ink lands exactly. The picture is
        // cut to rect as well as to the clip.
        const int left = int(x) + slot.inkRect.x + target.dx, top = int(y) + slot.inkRect.y + target.dy;
        RECT to = Intersect(Intersect(RECT{left, top, left + slot.inkRect.width, top + slot.inkRect.height},
                                      RECT{rect.left + target.dx, rect.top + target.dy,
                                           rect.right + target.dx, rect.bottom + target.dy}),
                            target.clip);
        if (to.Empty()) return tw;
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target.image, to.left - left, to.top - top,
                                 0, 0, to.left, to.top, to.Width(), to.Height());
        Touched(target, to);
        return tw;
    }
    // The cairo path also clips to rect, so both paths show the same part of the text.
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_clip(cr);
    SetColor(cr, argb);
    cairo_move_to(cr, int(x), int(y));
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    return tw;
}

// Flags of 0 and a width of 0 give the unwrapped size, from the same cache the draws use.
SIZE CRenderEngine::MeasureText(std::string_view utf8, const FontSpec& font, bool html) {
    PangoLayout* layout = Layouts().Get(utf8, font, html, 0, 0).layout;
    int w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    return SIZE{w, h};
}

int CRenderEngine::UnknownGlyphs(std::string_view utf8, const FontSpec& font) {
    // A fresh layout, not cached and released at once. The count is of characters the font cannot
    // show.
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
        // A request beyond the remaining bytes fails, so truncated data gives an error surface and
        // null rather than a partial picture.
        if (length > r->left) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->p, length);
        r->p += length;
        r->left -= length;
        return CAIRO_STATUS_SUCCESS;
    };
    // Null when there are no bytes. Otherwise the caller owns the returned surface.
    if (!data || size == 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

}  // namespace platform::toolkit
