#pragma once

// The cursor decoration drawn into every recorded frame (the screen copy holds no pointer): a
// pointer picture, with a halo while no button is down or a click effect while the left button
// is, centred on the pointer.

#include <atomic>
#include <cstdint>

#include "platform/image/Blend.h"

namespace vistrel {

// Style index (0-11) -> image resource id, for the three kinds; -1 or any other index: no image.
int pointStyleImage(int style);
int shapeStyleImage(int style);
int pressStyleImage(int style);

// One per process, never freed. The mouse hook writes the position and the button state from the
// UI thread while the capture thread reads them, without a lock: a frame may pair a new x with an
// old y. The images are replaced only while no recording runs.
class CursorOverlay {
  public:
    static CursorOverlay& instance();

    std::atomic<int> x{0};
    std::atomic<int> y{0};
    std::atomic<int> pressed{0};  // 1 from a left press until the next mouse event, else 0

    int halfWidth = 0;
    int halfHeight = 0;
    platform::image::ArgbImage normalImage;
    platform::image::ArgbImage pressedImage;
};

// Composes the overlay's two images from the program's PNG resources (-1 or a missing resource:
// that layer is left out).
void buildCursorImages(int pointId, int shapeId, int pressId,
                       CursorOverlay& overlay = CursorOverlay::instance());

// The same from pictures already decoded (null: none). Each is drawn centred on a canvas as large
// as the largest; normal = shape, then point; pressed = press, then point.
void composeCursorImages(const platform::image::ArgbImage* point, const platform::image::ArgbImage* shape,
                         const platform::image::ArgbImage* press, CursorOverlay& overlay);

// Draws the current image into a B, G, R, X frame that shows the screen rectangle [left, right) x
// [top, bottom) (rows packed). Nothing when the image's box lies wholly outside the rectangle
// (touching edges count as inside) or `pressed` is neither 0 nor 1.
void drawCursorOverlay(uint8_t* frame, int left, int top, int right, int bottom,
                       const CursorOverlay& overlay = CursorOverlay::instance());

}  // namespace vistrel
