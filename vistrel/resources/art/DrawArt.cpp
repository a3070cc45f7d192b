// Writes every piece of the program's art as "<id>.png" into a folder.
// Usage: vistrel_art OUTPUT_FOLDER [SET...]   (no set named: all of them)

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vistrel/resources/art/ArtSet.h"

namespace {

// Each art set is one source file; a new set adds its line here.
const vistrel::art::ArtSet kSets[] = {
    {"cursor", &vistrel::art::CursorArt},
};

bool Wanted(const char* name, int argc, char** argv) {
    if (argc <= 2) return true;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [SET...]\n", argv[0]);
        return 2;
    }
    int written = 0;
    for (const vistrel::art::ArtSet& set : kSets) {
        if (!Wanted(set.name, argc, argv)) continue;
        for (const vistrel::art::ArtPiece& piece : set.pieces()) {
            cairo_surface_t* surface =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, piece.width, piece.height);
            cairo_t* cr = cairo_create(surface);
            piece.draw(cr, piece.id);
            cairo_destroy(cr);
            const std::string path = std::string(argv[1]) + "/" + std::to_string(piece.id) + ".png";
            const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
            cairo_surface_destroy(surface);
            if (status != CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), cairo_status_to_string(status));
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d pictures written to %s\n", written, argv[1]);
    return 0;
}
