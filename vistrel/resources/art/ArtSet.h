#pragma once

// The program's pictures are drawn by code, not by hand: each art set is one source file that
// lists its pieces (resource id, size, drawing function). draw-art.sh runs them all and writes
// "<id>.png" into vistrel/resources, where the build embeds them.

#include <cairo.h>

#include <vector>

namespace vistrel::art {

struct ArtPiece {
    int id;
    int width;
    int height;
    // Draws on a transparent surface of width x height.
    void (*draw)(cairo_t* cr, int id);
};

struct ArtSet {
    const char* name;
    std::vector<ArtPiece> (*pieces)();
};

// Cursor pointers (101-112), click effects (113-124) and halos (125-136).
std::vector<ArtPiece> CursorArt();

}  // namespace vistrel::art
