// The cursor decoration drawn over recordings: 76 x 76 pictures centred on the pointer, so the
// pointer's tip sits at the centre (38, 38) and rings and halos surround it.
//
// In each kind of twelve (pointers 101-112, click effects 113-124, halos 125-136), id = first + k:
// k % 3 picks the colour and k / 3 the shape, so the style table's rows (indices 0-3, 4-7, 8-11)
// differ by colour and its columns by shape.

#include <cmath>

#include "vistrel/resources/art/ArtSet.h"

namespace vistrel::art {

namespace {

constexpr int kSize = 76;
constexpr double kCentre = kSize / 2.0;
constexpr double kPi = 3.14159265358979;
constexpr int kPointerFirst = 101, kClickFirst = 113, kHaloFirst = 125;

struct Colour {
    double r, g, b;
};

void SetColour(cairo_t* cr, Colour c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Pointer colours: fill and outline.
constexpr Colour kPointerFill[3] = {{1, 1, 1}, {0.08, 0.08, 0.08}, {0.18, 0.48, 0.96}};
constexpr Colour kPointerEdge[3] = {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}};
constexpr Colour kClickColour[3] = {{1.0, 0.23, 0.19}, {0.04, 0.52, 1.0}, {0.20, 0.78, 0.35}};
constexpr Colour kHaloColour[3] = {{1.0, 0.84, 0.04}, {0.39, 0.82, 1.0}, {1.0, 0.18, 0.57}};

void FillAndOutline(cairo_t* cr, Colour fill, Colour edge, double edgeWidth) {
    SetColour(cr, fill);
    cairo_fill_preserve(cr);
    SetColour(cr, edge);
    cairo_set_line_width(cr, edgeWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// An arrow whose tip is the origin, pointing up and to the left.
void ArrowPath(cairo_t* cr, const double (*points)[2], int count, double scale) {
    cairo_move_to(cr, kCentre, kCentre);
    for (int i = 0; i < count; ++i)
        cairo_line_to(cr, kCentre + points[i][0] * scale, kCentre + points[i][1] * scale);
    cairo_close_path(cr);
}

void DrawPointer(cairo_t* cr, int id) {
    const int k = id - kPointerFirst;
    const Colour fill = kPointerFill[k % 3], edge = kPointerEdge[k % 3];
    switch (k / 3) {
        case 0: {  // the classic arrow with a tail
            static const double arrow[][2] = {{0, 17}, {4, 13}, {7, 20}, {9.5, 19}, {6.5, 12}, {12, 12}};
            ArrowPath(cr, arrow, 6, 1.3);
            FillAndOutline(cr, fill, edge, 1.6);
            break;
        }
        case 1: {  // a slim arrow head without a tail
            static const double head[][2] = {{3, 18}, {7, 11}, {15, 9}};
            ArrowPath(cr, head, 3, 1.3);
            FillAndOutline(cr, fill, edge, 1.6);
            break;
        }
        case 2:  // a dot on the spot
            cairo_arc(cr, kCentre, kCentre, 6, 0, 2 * kPi);
            FillAndOutline(cr, fill, edge, 2);
            break;
        default: {  // a crosshair with an open centre
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            for (int pass = 0; pass < 2; ++pass) {
                SetColour(cr, pass == 0 ? edge : fill);
                cairo_set_line_width(cr, pass == 0 ? 4.5 : 2.0);
                for (int side = 0; side < 4; ++side) {
                    const double dx = side == 0   ? 1
                                      : side == 1 ? -1
                                                  : 0,
                                 dy = side == 2   ? 1
                                      : side == 3 ? -1
                                                  : 0;
                    cairo_move_to(cr, kCentre + dx * 4, kCentre + dy * 4);
                    cairo_line_to(cr, kCentre + dx * 14, kCentre + dy * 14);
                }
                cairo_stroke(cr);
            }
            cairo_arc(cr, kCentre, kCentre, 1.5, 0, 2 * kPi);
            SetColour(cr, fill);
            cairo_fill(cr);
            break;
        }
    }
}

void DrawClick(cairo_t* cr, int id) {
    const int k = id - kClickFirst;
    const Colour c = kClickColour[k % 3];
    switch (k / 3) {
        case 0:  // one ring
            cairo_arc(cr, kCentre, kCentre, 20, 0, 2 * kPi);
            SetColour(cr, c, 0.9);
            cairo_set_line_width(cr, 4);
            cairo_stroke(cr);
            break;
        case 1:  // two rings
            cairo_set_line_width(cr, 3);
            cairo_arc(cr, kCentre, kCentre, 13, 0, 2 * kPi);
            SetColour(cr, c, 0.95);
            cairo_stroke(cr);
            cairo_arc(cr, kCentre, kCentre, 26, 0, 2 * kPi);
            SetColour(cr, c, 0.6);
            cairo_stroke(cr);
            break;
        case 2:  // a burst of rays
            cairo_set_line_width(cr, 3.5);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            SetColour(cr, c, 0.95);
            for (int ray = 0; ray < 8; ++ray) {
                const double a = ray * kPi / 4;
                cairo_move_to(cr, kCentre + 14 * std::cos(a), kCentre + 14 * std::sin(a));
                cairo_line_to(cr, kCentre + 28 * std::cos(a), kCentre + 28 * std::sin(a));
            }
            cairo_stroke(cr);
            break;
        default:  // a filled disc with a rim
            cairo_arc(cr, kCentre, kCentre, 24, 0, 2 * kPi);
            SetColour(cr, c, 0.4);
            cairo_fill_preserve(cr);
            SetColour(cr, c, 0.95);
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
            break;
    }
}

void DrawHalo(cairo_t* cr, int id) {
    const int k = id - kHaloFirst;
    const Colour c = kHaloColour[k % 3];
    switch (k / 3) {
        case 0:  // a plain disc
            cairo_arc(cr, kCentre, kCentre, 30, 0, 2 * kPi);
            SetColour(cr, c, 0.38);
            cairo_fill(cr);
            break;
        case 1: {  // a soft glow
            cairo_pattern_t* glow = cairo_pattern_create_radial(kCentre, kCentre, 0, kCentre, kCentre, 36);
            cairo_pattern_add_color_stop_rgba(glow, 0, c.r, c.g, c.b, 0.65);
            cairo_pattern_add_color_stop_rgba(glow, 1, c.r, c.g, c.b, 0);
            cairo_set_source(cr, glow);
            cairo_arc(cr, kCentre, kCentre, 36, 0, 2 * kPi);
            cairo_fill(cr);
            cairo_pattern_destroy(glow);
            break;
        }
        case 2:  // a wide ring
            cairo_arc(cr, kCentre, kCentre, 28, 0, 2 * kPi);
            SetColour(cr, c, 0.6);
            cairo_set_line_width(cr, 7);
            cairo_stroke(cr);
            break;
        default: {  // a rounded square
            const double half = 26, radius = 10;
            const double l = kCentre - half, t = kCentre - half, r = kCentre + half, b = kCentre + half;
            cairo_new_sub_path(cr);
            cairo_arc(cr, r - radius, t + radius, radius, -kPi / 2, 0);
            cairo_arc(cr, r - radius, b - radius, radius, 0, kPi / 2);
            cairo_arc(cr, l + radius, b - radius, radius, kPi / 2, kPi);
            cairo_arc(cr, l + radius, t + radius, radius, kPi, 3 * kPi / 2);
            cairo_close_path(cr);
            SetColour(cr, c, 0.38);
            cairo_fill(cr);
            break;
        }
    }
}

}  // namespace

std::vector<ArtPiece> CursorArt() {
    std::vector<ArtPiece> pieces;
    for (int k = 0; k < 12; ++k) {
        pieces.push_back({kPointerFirst + k, kSize, kSize, &DrawPointer});
        pieces.push_back({kClickFirst + k, kSize, kSize, &DrawClick});
        pieces.push_back({kHaloFirst + k, kSize, kSize, &DrawHalo});
    }
    return pieces;
}

}  // namespace vistrel::art
