#pragma once

// Recognition objects: bright regions of a frame, found as 4-connected pixels whose luma
// 0.299 R + 0.587 G + 0.114 B exceeds a threshold, at least kMinRegionPixels each.

#include <cstdint>
#include <string>
#include <vector>

namespace gnosta {

inline constexpr int kMinRegionPixels = 4;
inline constexpr int32_t kDefaultThreshold = 100;

struct Point {
    int32_t x;
    int32_t y;
};

// The centres (floor of the mean x and y) of the regions of packed top-down 0xAARRGGBB pixels,
// largest first, then by y, then by x.
std::vector<Point> FindRegions(const uint32_t* pixels, int32_t width, int32_t height, int32_t threshold);

class RecognitionObject {
  public:
    RecognitionObject(const uint32_t* pixels, int64_t bytes, int32_t width, int32_t height);

    // "width" and "height" take a decimal text; 1 when taken, 0 for other names or bad values.
    int32_t Set(const char* name, const char* value);
    // The number of regions of a frame (kDefaultThreshold); 0 when the byte count is not the
    // object's width x height x 4.
    int32_t PushFrame(const uint32_t* pixels, int64_t bytes);
    // The regions as x, y pairs in a malloc'ed list; the number of integers, or 0 and no list for
    // a byte count that does not fit.
    int32_t Points(const uint32_t* pixels, int64_t bytes, int32_t threshold, void** list);

  private:
    bool Fits(int64_t bytes) const;
    bool Keep(const uint32_t* pixels, int64_t bytes);

    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> frame_;  // the last frame given
};

}  // namespace gnosta
