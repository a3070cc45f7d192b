/*
 * Captures the root window of the default X display as a malloc'ed GnostaSnapshot whose pixels are
 * packed 0xAARRGGBB with the alpha forced to 0xFF. Each call opens its own display connection and
 * reads the whole root window as one ZPixmap image. It then converts the image row by row, and
 * destroys the image and closes the display on every path that got them. An image of 32 bits,
 * LSBFirst and the 0xFF0000/0xFF00/0xFF masks is copied by masking whole words; any other layout
 * goes pixel by pixel through XGetPixel and Channel. The caller frees both the pixels and the
 * record.
 */
#include "platform/gnosta/lib/Snapshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace gnosta {

namespace {

// Where a channel mask's lowest bit sits, and the channel as 8 bits.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
    // Without this, a zero mask would keep the shift loop below from ever stopping, so a missing
    // channel reads as 0.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    // The channel is scaled from its own width to 8 bits: a 5-bit mask 0xF800 gives shift 11 and
    // top 31, so 31 becomes 255 and 16 becomes 16*255/31 = 131.
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = mask >> shift;
    return static_cast<uint32_t>(value * 255 / top);
}

}  // namespace

GnostaSnapshot* SnapRootWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    GnostaSnapshot* record = nullptr;
    XImage* image = nullptr;
    // A zero or negative size, or failed attribute query, leaves image null, so no record is made
    // but the display is still closed.
    if (XGetWindowAttributes(display, root, &attributes) != 0 && attributes.width > 0 &&
        attributes.height > 0)
        image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                          AllPlanes, ZPixmap);
    if (image != nullptr) {
        const size_t count = size_t(image->width) * size_t(image->height);
        record = static_cast<GnostaSnapshot*>(std::calloc(1, sizeof(GnostaSnapshot)));
        auto* pixels = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
        // If either allocation fails, both are freed and null is returned; the image is still
        // destroyed below.
        if (record == nullptr || pixels == nullptr) {
            std::free(record);
            std::free(pixels);
            record = nullptr;
        } else {
            record->width = image->width;
            record->height = image->height;
            record->pixels = pixels;
            const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                                image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                                image->blue_mask == 0xFF;
            for (int y = 0; y < image->height; ++y) {
                // Output rows are packed at width pixels each, while input rows are stepped by
                // bytes_per_line, which may include padding.
                uint32_t* out = pixels + size_t(y) * size_t(image->width);
                if (direct) {
                    // B, G, R, X bytes: the X byte becomes an opaque alpha.
                    const auto* in =
                        reinterpret_cast<const uint32_t*>(image->data + size_t(y) * image->bytes_per_line);
                    // Masking to the low 24 bits keeps red, green and blue in place and drops
                    // whatever the fourth byte held.
                    for (int x = 0; x < image->width; ++x) out[x] = 0xFF000000u | (in[x] & 0xFFFFFFu);
                } else {
                    for (int x = 0; x < image->width; ++x) {
                        // The general path, used for any other depth, byte order or mask layout.
                        const unsigned long p = XGetPixel(image, x, y);
                        out[x] = 0xFF000000u | Channel(p, image->red_mask) << 16 |
                                 Channel(p, image->green_mask) << 8 | Channel(p, image->blue_mask);
                    }
                }
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return record;
}

}  // namespace gnosta
