#pragma once

// Gesture objects: frames of the object's size; the centre of the pixels whose luma changed by
// more than kChangeThreshold since the previous frame is followed, and a move of that centre one
// way by more than a quarter of the width (or height) within kSwipeFrames frames is a swipe:
// event code "gesture", type "swipe", data {"direction":"left"|"right"|"up"|"down"}.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/gnosta/GnostaLayout.h"

namespace gnosta {

inline constexpr int kChangeThreshold = 40;
inline constexpr uint64_t kSwipeFrames = 10;

class GestureObject {
  public:
    GestureObject(int32_t width, int32_t height);

    GnostaObjectHead* Head() { return &head_; }
    // 1 when the frame was taken, 0 when its byte count is not width x height x 4.
    int32_t PushFrame(const uint32_t* pixels, int64_t bytes);
    // "width" and "height" (1..8192) resize and forget the frames so far: 1, else 0.
    int32_t Set(const char* name, const char* value);

  private:
    struct Centre {
        uint64_t frame;
        double x, y;
    };
    const char* Swipe(const Centre& now) const;

    GnostaObjectHead head_{};  // first: the extension reads it at the object's address
    int32_t width_, height_;
    std::vector<uint8_t> previous_;  // luma of the previous frame; empty before the first
    std::vector<uint8_t> current_;
    std::deque<Centre> centres_;
    uint64_t frame_ = 0;
};

}  // namespace gnosta
