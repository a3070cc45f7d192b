// The toolbar, popup and notice pictures: 32 x 32 button icons in a dark grey (their disabled
// twins in a pale grey), small 12-24 px icons, check box states, slider and progress bars, the
// dark rounded toast background, the window shadow and the program icon.

#include <cmath>

#include "vistrel/resources/art/ArtSet.h"

namespace vistrel::art {

namespace {

// Angles for cairo_arc are in radians and, because the y axis points down, grow clockwise on
// screen: 0 is to the right and kPi / 2 is straight down.
constexpr double kPi = 3.14159265358979;

// Unlike the cursor set's colour, this one carries its own alpha, so Set needs no separate alpha
// argument.
struct Colour {
    double r, g, b, a;
};
constexpr Colour kInk{0.24, 0.25, 0.29, 1};       // icons
constexpr Colour kDisabled{0.76, 0.77, 0.80, 1};  // the same icons, disabled
constexpr Colour kRed{0.94, 0.27, 0.29, 1};       // record, end
constexpr Colour kBlue{0.0, 0.58, 0.95, 1};       // selections, the progress bar
constexpr Colour kOff{0.62, 0.64, 0.69, 1};       // microphone and speaker when off

// Only sets the source; the next fill, stroke or paint on cr uses it until another source is set.
void Set(cairo_t* cr, Colour c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Adds four quarter arcs clockwise, starting at the top-right corner, and closes the path; it only
// builds the path, so the caller fills or strokes it. new_sub_path keeps the first arc from being
// joined to any current point. r must not exceed half of w or h, or the corners overlap. Example:
// RoundedRect(cr, 0, 0, 16, 16, 4) centres its arcs at (12, 4), (12, 12), (4, 12) and (4, 4).
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// Consumes the current path. The width, round caps and round joins stay set on cr for any later
// stroke, because nothing saves or restores them.
void Stroke(cairo_t* cr, Colour c, double width) {
    Set(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// A dashed frame with corner marks: the capture area.
void CaptureIcon(cairo_t* cr, Colour c) {
    // Each corner is an L of two arms n = 6 px long, begun with move_to so the four corners stay
    // separate subpaths and no line runs between them; all four are stroked at once.
    const double l = 5, t = 7, r = 27, b = 25, n = 6;
    cairo_move_to(cr, l, t + n);
    cairo_line_to(cr, l, t);
    cairo_line_to(cr, l + n, t);
    cairo_move_to(cr, r - n, t);
    cairo_line_to(cr, r, t);
    cairo_line_to(cr, r, t + n);
    cairo_move_to(cr, r, b - n);
    cairo_line_to(cr, r, b);
    cairo_line_to(cr, r - n, b);
    cairo_move_to(cr, l + n, b);
    cairo_line_to(cr, l, b);
    cairo_line_to(cr, l, b - n);
    Stroke(cr, c, 2.2);
    cairo_arc(cr, 16, 16, 3.2, 0, 2 * kPi);
    Set(cr, c);
    cairo_fill(cr);
}

// A box from x 6 to 11 and y 12 to 20 that opens into a cone reaching x 17, y 6 to 26; the sound
// waves elsewhere are centred on that tip, (17, 16).
void SpeakerShape(cairo_t* cr, Colour c) {
    cairo_move_to(cr, 6, 12);
    cairo_line_to(cr, 11, 12);
    cairo_line_to(cr, 17, 6);
    cairo_line_to(cr, 17, 26);
    cairo_line_to(cr, 11, 20);
    cairo_line_to(cr, 6, 20);
    cairo_close_path(cr);
    Set(cr, c);
    cairo_fill(cr);
}

// The body is 8 px wide with radius 4, so its ends are fully round. The arc from 0 to kPi runs
// clockwise from (24, 14) through (16, 22) to (8, 14), a U under the body; the move_to after it
// starts the stem at the U's lowest point without a joining line.
void MicrophoneShape(cairo_t* cr, Colour c) {
    RoundedRect(cr, 12, 4, 8, 15, 4);
    Set(cr, c);
    cairo_fill(cr);
    cairo_arc(cr, 16, 14, 8, 0, kPi);
    cairo_move_to(cr, 16, 22);
    cairo_line_to(cr, 16, 27);
    cairo_move_to(cr, 11, 27);
    cairo_line_to(cr, 21, 27);
    Stroke(cr, c, 2);
}

// The audio button: a speaker with a sound wave.
void AudioIcon(cairo_t* cr, Colour c) {
    // The first arc has no line leading into it because the speaker's fill cleared the path;
    // new_sub_path does the same for the second arc, so the two 90-degree waves are stroked as
    // separate curves.
    SpeakerShape(cr, c);
    cairo_arc(cr, 17, 16, 6, -kPi / 4, kPi / 4);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 17, 16, 10, -kPi / 4, kPi / 4);
    Stroke(cr, c, 2);
}

// The drawing is 43 px wide, and x = (width - 43) / 2 centres it; with the registered width of 43
// the offset is 0. The lens disc is painted opaque white over the body, not cleared, so it stays
// white on any background.
void CameraIcon(cairo_t* cr, Colour c, double width) {
    const double x = (width - 43) / 2;
    RoundedRect(cr, x + 3, 8, 28, 18, 3);
    Set(cr, c);
    cairo_fill(cr);
    cairo_move_to(cr, x + 32, 15);
    cairo_line_to(cr, x + 40, 10);
    cairo_line_to(cr, x + 40, 24);
    cairo_line_to(cr, x + 32, 19);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_arc(cr, x + 17, 17, 5, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
}

// A gear: the settings button.
void SettingIcon(cairo_t* cr, Colour c) {
    // Each tooth is a 5 x 6 rectangle from 13 to 7 px above the centre, turned by i times 45
    // degrees; save and restore undo the translate and rotate before the next tooth. The body's
    // radius of 8.5 reaches past the teeth's inner ends at 7, so they join it. The CLEAR operator
    // punches the hole to full transparency, and OVER is restored so any later drawing on cr
    // composites instead of erasing.
    Set(cr, c);
    for (int i = 0; i < 8; ++i) {
        double a = i * kPi / 4;
        cairo_save(cr);
        cairo_translate(cr, 16, 16);
        cairo_rotate(cr, a);
        cairo_rectangle(cr, -2.5, -13, 5, 6);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_arc(cr, 16, 16, 8.5, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_arc(cr, 16, 16, 3.5, 0, 2 * kPi);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// Dispatches on id alone; the registered size has to match the fixed coordinates each case draws
// in. Ink and disabled twins share one drawing function, and an id with no case draws nothing,
// leaving the surface transparent.
void DrawButtonIcon(cairo_t* cr, int id) {
    switch (id) {
        case 146:
            return CaptureIcon(cr, kInk);
        case 198:
            return CaptureIcon(cr, kDisabled);
        case 144:
            return AudioIcon(cr, kInk);
        case 196:
            return AudioIcon(cr, kDisabled);
        case 157:
            return SettingIcon(cr, kInk);
        case 199:
            return SettingIcon(cr, kDisabled);
        case 193:
            return CameraIcon(cr, kInk, 43);
        case 197:
            return CameraIcon(cr, kDisabled, 43);
        // The ring of radius 12 with a 2-px line spans radii 11 to 13 and the dot reaches 7,
        // leaving a transparent gap between them.
        case 159:  // record: a red dot in a ring
            cairo_arc(cr, 16, 16, 12, 0, 2 * kPi);
            Stroke(cr, kRed, 2);
            cairo_arc(cr, 16, 16, 7, 0, 2 * kPi);
            Set(cr, kRed);
            cairo_fill(cr);
            return;
        case 163:  // pause: two bars in a ring
            cairo_arc(cr, 16, 16, 12, 0, 2 * kPi);
            Stroke(cr, kInk, 2);
            Set(cr, kInk);
            // Bars from 11 to 14.5 and from 17.5 to 21 lie symmetric about x = 16, with a 3-px
            // gap.
            cairo_rectangle(cr, 11, 10, 3.5, 12);
            cairo_rectangle(cr, 17.5, 10, 3.5, 12);
            cairo_fill(cr);
            return;
        // The ring is in ink but the 10 x 10 square, from 11 to 21, is red.
        case 142:  // end: a square in a ring
            cairo_arc(cr, 16, 16, 12, 0, 2 * kPi);
            Stroke(cr, kInk, 2);
            RoundedRect(cr, 11, 11, 10, 10, 1.5);
            Set(cr, kRed);
            cairo_fill(cr);
            return;
        case 141:  // move: four arrows
            // A translucent black disc backs four white arrows. Each arrow is a head with its tip
            // 11 px out and its base at 7, plus a shaft from the centre to the base, turned by
            // multiples of 90 degrees; save and restore also undo the width and caps Stroke sets.
            cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
            cairo_arc(cr, 16, 16, 15, 0, 2 * kPi);
            cairo_fill(cr);
            for (int i = 0; i < 4; ++i) {
                cairo_save(cr);
                cairo_translate(cr, 16, 16);
                cairo_rotate(cr, i * kPi / 2);
                cairo_move_to(cr, 0, -11);
                cairo_line_to(cr, 4, -7);
                cairo_line_to(cr, -4, -7);
                cairo_close_path(cr);
                cairo_set_source_rgba(cr, 1, 1, 1, 1);
                cairo_fill(cr);
                cairo_move_to(cr, 0, -7);
                cairo_line_to(cr, 0, 0);
                Stroke(cr, Colour{1, 1, 1, 1}, 2);
                cairo_restore(cr);
            }
            return;
        case 160:  // microphone off: grey, struck through
        case 165:  // microphone on
            // One shape serves both ids; only the colour differs, and only 160 gets the red stroke
            // drawn over it.
            MicrophoneShape(cr, id == 165 ? kInk : kOff);
            if (id == 160) {
                cairo_move_to(cr, 7, 6);
                cairo_line_to(cr, 25, 26);
                Stroke(cr, kRed, 2.2);
            }
            return;
        // The on state draws the same two waves as AudioIcon; the off state draws a red X in the
        // same place, between x 20 and 27.
        case 162:  // speaker off
        case 166:  // speaker on
            SpeakerShape(cr, id == 166 ? kInk : kOff);
            if (id == 166) {
                cairo_arc(cr, 17, 16, 6, -kPi / 4, kPi / 4);
                cairo_new_sub_path(cr);
                cairo_arc(cr, 17, 16, 10, -kPi / 4, kPi / 4);
                Stroke(cr, kInk, 2);
            } else {
                cairo_move_to(cr, 20, 12);
                cairo_line_to(cr, 27, 20);
                cairo_move_to(cr, 27, 12);
                cairo_line_to(cr, 20, 20);
                Stroke(cr, kRed, 2.2);
            }
            return;
        default:
            return;
    }
}

// The registered sizes differ by id: 139 and 179 are 12 x 12, 137, 138, 140 and 182 are 24 x 24,
// and 143 is 16 x 16, so each case draws inside its own piece's bounds.
void DrawSmallIcon(cairo_t* cr, int id) {
    switch (id) {
        case 139:  // close: an X
            cairo_move_to(cr, 2, 2);
            cairo_line_to(cr, 10, 10);
            cairo_move_to(cr, 10, 2);
            cairo_line_to(cr, 2, 10);
            Stroke(cr, kInk, 1.6);
            return;
        case 179:  // minimise: a bar
            cairo_move_to(cr, 2, 9);
            cairo_line_to(cr, 10, 9);
            Stroke(cr, kInk, 1.6);
            return;
        case 137:  // 4:3 frame
        case 138:  // 16:9 frame
            // 16 x 12 is 4:3 and 20 x 11.25 is 16:9 (20 / 11.25 = 1.78).
            if (id == 137)
                cairo_rectangle(cr, 4, 5, 16, 12);
            else
                cairo_rectangle(cr, 2, 7, 20, 11.25);
            Stroke(cr, kInk, 1.6);
            return;
        case 140:  // custom: a dashed selection with a cursor cross
            // Dashes of 2.5 px with 2-px gaps. The dash is switched off again after the frame's
            // stroke; without that, the cross would be drawn dashed too.
            static const double dash[] = {2.5, 2};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_rectangle(cr, 3, 4, 15, 13);
            Stroke(cr, kInk, 1.4);
            cairo_set_dash(cr, nullptr, 0, 0);
            cairo_move_to(cr, 18, 14);
            cairo_line_to(cr, 18, 22);
            cairo_move_to(cr, 14, 18);
            cairo_line_to(cr, 22, 18);
            Stroke(cr, kBlue, 1.6);
            return;
        // The screen, then its stand: a stem from the screen's bottom edge at y 17 down to a foot
        // from x 8 to 16.
        case 182:  // full screen: a monitor
            cairo_rectangle(cr, 2.5, 4, 19, 13);
            Stroke(cr, kInk, 1.6);
            cairo_move_to(cr, 8, 21);
            cairo_line_to(cr, 16, 21);
            cairo_move_to(cr, 12, 17);
            cairo_line_to(cr, 12, 21);
            Stroke(cr, kInk, 1.6);
            return;
        case 143:  // history: a clock
            // The hands start with move_to, so no line joins them to the circle; both are stroked
            // together.
            cairo_arc(cr, 8, 8, 6.2, 0, 2 * kPi);
            cairo_move_to(cr, 8, 4.5);
            cairo_line_to(cr, 8, 8);
            cairo_line_to(cr, 10.5, 9.5);
            Stroke(cr, kInk, 1.4);
            return;
        default:
            return;
    }
}

// Check box states and the slider thumb, 16 x 16.
void DrawCheck(cairo_t* cr, int id) {
    // Unchecked and hot share one shape and differ only in border colour. A rectangle starting at
    // 1.5 with a 1-px stroke puts the border exactly on pixel column and row 1, so it is sharp.
    switch (id) {
        case 183:  // unchecked
        case 185:  // hot
            RoundedRect(cr, 1.5, 1.5, 13, 13, 2.5);
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_fill_preserve(cr);
            Stroke(cr, id == 185 ? kBlue : Colour{0.75, 0.8, 0.85, 1}, 1);
            return;
        case 184:  // checked
            RoundedRect(cr, 1, 1, 14, 14, 2.5);
            Set(cr, kBlue);
            cairo_fill(cr);
            cairo_move_to(cr, 4, 8.5);
            cairo_line_to(cr, 7, 11.5);
            cairo_line_to(cr, 12, 5);
            Stroke(cr, Colour{1, 1, 1, 1}, 1.8);
            return;
        case 186:  // slider thumb
            // A 6.5 radius plus half of the 2-px rim reaches 7.5, inside the 16 x 16 piece.
            cairo_arc(cr, 8, 8, 6.5, 0, 2 * kPi);
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_fill_preserve(cr);
            Stroke(cr, kBlue, 2);
            return;
        default:
            return;
    }
}

// Bars drawn stretched: the track (188) and the filled part (190).
void DrawBar(cairo_t* cr, int id) {
    // paint covers the whole 16 x 4 surface, so no path is needed; any id other than 190 gets the
    // track grey.
    Set(cr, id == 190 ? kBlue : Colour{0.87, 0.88, 0.90, 1});
    cairo_paint(cr);
}

// The "no decoration" choice: a circle struck through, 76 x 76.
void DrawNone(cairo_t* cr, int) {
    // The slash runs 11 px along each axis from the centre, about 15.6 px, so both ends stop just
    // inside the ring of radius 16.
    cairo_arc(cr, 38, 38, 16, 0, 2 * kPi);
    cairo_move_to(cr, 27, 49);
    cairo_line_to(cr, 49, 27);
    Stroke(cr, kOff, 3);
}

// Scroll bar parts (149-156): arrows, track and thumb in normal and hot tones, 8 x 16.
void DrawScroll(cairo_t* cr, int id) {
    // The offset from 149 gives both the tone and the part: an odd offset is hot, and offset / 2
    // picks the part. Example: 154 has offset 5, so it is the thumb (5 / 2 = 2) in the hot tone;
    // 155 and 156 fall to the track.
    const bool hot = (id - 149) % 2 == 1;
    const Colour c = hot ? Colour{0.6, 0.62, 0.66, 1} : Colour{0.8, 0.81, 0.84, 1};
    switch ((id - 149) / 2) {
        case 0:  // up arrow
            cairo_move_to(cr, 1, 11);
            cairo_line_to(cr, 4, 5);
            cairo_line_to(cr, 7, 11);
            cairo_close_path(cr);
            Set(cr, c);
            cairo_fill(cr);
            return;
        case 1:  // down arrow
            cairo_move_to(cr, 1, 5);
            cairo_line_to(cr, 4, 11);
            cairo_line_to(cr, 7, 5);
            cairo_close_path(cr);
            Set(cr, c);
            cairo_fill(cr);
            return;
        case 2:  // thumb
            // The radius of 3 is half the 6-px width, so both ends are fully round.
            RoundedRect(cr, 1, 0, 6, 16, 3);
            Set(cr, c);
            cairo_fill(cr);
            return;
        default:  // track
            // The track ignores c: it uses its own near-white, and the hot tone only changes its
            // alpha, 1 against 0.6.
            cairo_set_source_rgba(cr, 0.95, 0.95, 0.96, hot ? 1 : 0.6);
            cairo_paint(cr);
            return;
    }
}

// The toast background: dark, rounded, 4-px corners, drawn as a nine-slice.
void DrawToast(cairo_t* cr, int) {
    RoundedRect(cr, 0, 0, 16, 16, 4);
    cairo_set_source_rgba(cr, 0.12, 0.12, 0.13, 0.92);
    cairo_fill(cr);
}

// The window shadow: a soft dark border fading outward, 48 x 48, for a nine-slice with the
// windows' corners.
void DrawShadow(cairo_t* cr, int) {
    // Twelve nested rounded rectangles, each inset one more pixel with its corner radius 0.5
    // smaller, are laid over one another, so darkness builds inward. An outermost pixel gets only
    // the first layer's 0.018 alpha, while the middle gets all twelve layers (0.018 to 0.216),
    // about 0.78 combined. The smallest, at i = 11, is 26 px with radius 6.5, still a valid
    // rounded shape.
    for (int i = 0; i < 12; ++i) {
        RoundedRect(cr, i, i, 48 - 2 * i, 48 - 2 * i, 12 - i * 0.5);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.018 * (i + 1));
        cairo_fill(cr);
    }
}

// The program icon: a red record dot on a dark rounded square, 48 x 48.
void DrawProgramIcon(cairo_t* cr, int) {
    // A 44-px square with 2-px margins, a white ring of radius 14 and a red dot of radius 8, all
    // centred at (24, 24).
    RoundedRect(cr, 2, 2, 44, 44, 10);
    cairo_set_source_rgba(cr, 0.15, 0.16, 0.2, 1);
    cairo_fill(cr);
    cairo_arc(cr, 24, 24, 14, 0, 2 * kPi);
    Stroke(cr, Colour{1, 1, 1, 1}, 3);
    cairo_arc(cr, 24, 24, 8, 0, 2 * kPi);
    Set(cr, kRed);
    cairo_fill(cr);
}

}  // namespace

// Each id appears once, which matters because the writer names each output file after its id. The
// sizes here must match the coordinates the drawing functions assume, as those functions never
// read the size.
std::vector<ArtPiece> UiArt() {
    std::vector<ArtPiece> pieces;
    for (int id : {141, 142, 144, 146, 157, 159, 160, 162, 163, 165, 166, 196, 198, 199})
        pieces.push_back({id, 32, 32, &DrawButtonIcon});
    // A width of 43 makes CameraIcon's offset (43 - 43) / 2 = 0.
    for (int id : {193, 197}) pieces.push_back({id, 43, 32, &DrawButtonIcon});
    for (int id : {139, 179}) pieces.push_back({id, 12, 12, &DrawSmallIcon});
    for (int id : {137, 138, 140, 182}) pieces.push_back({id, 24, 24, &DrawSmallIcon});
    pieces.push_back({143, 16, 16, &DrawSmallIcon});
    for (int id : {183, 184, 185, 186}) pieces.push_back({id, 16, 16, &DrawCheck});
    // Drawn 16 x 4 and meant to be stretched; DrawBar's paint fills whatever size is given.
    for (int id : {188, 190}) pieces.push_back({id, 16, 4, &DrawBar});
    pieces.push_back({145, 76, 76, &DrawNone});
    // Eight ids: four parts, each in a normal and a hot tone, decoded by DrawScroll's offset
    // arithmetic.
    for (int id = 149; id <= 156; ++id) pieces.push_back({id, 8, 16, &DrawScroll});
    pieces.push_back({194, 16, 16, &DrawToast});
    pieces.push_back({158, 48, 48, &DrawShadow});
    pieces.push_back({181, 48, 48, &DrawProgramIcon});
    return pieces;
}

}  // namespace vistrel::art
