/*
 * Detects swipes from a stream of frames. Each frame is turned into luma and compared pixel by
 * pixel with the previous one, and the mean position of the changed pixels becomes a centre.
 * Centres older than kSwipeFrames are dropped, and the new centre is checked against each
 * remaining one; a large enough move sends a swipe event and clears the history. Set changes the
 * size and forgets the previous frame and the centres, so the next frame only starts a new
 * comparison.
 */
#include "platform/gnosta/lib/Gesture.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gnosta/lib/ObjectEvents.h"

namespace gnosta {

GestureObject::GestureObject(int32_t width, int32_t height) : width_(width), height_(height) {}

int32_t GestureObject::PushFrame(const uint32_t* pixels, int64_t bytes) {
    // The frame must be exactly width x height pixels of 4 bytes: 320x240 needs 307200 bytes.
    if (pixels == nullptr || width_ <= 0 || height_ <= 0 || bytes != int64_t{width_} * height_ * 4) return 0;
    const size_t count = size_t(width_) * size_t(height_);
    current_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        // Integer luma with weights summing to 1000: pure red 0xFFFF0000 gives 299*255/1000 = 76.
        current_[i] = static_cast<uint8_t>(
            (299 * ((p >> 16) & 0xFF) + 587 * ((p >> 8) & 0xFF) + 114 * (p & 0xFF)) / 1000);
    }
    ++frame_;
    // The first frame after construction or Set has nothing to compare with and only becomes the
    // previous frame.
    if (previous_.size() == count) {
        double sumX = 0, sumY = 0;
        uint64_t changed = 0;
        for (size_t i = 0; i < count; ++i) {
            if (std::abs(int(current_[i]) - int(previous_[i])) > kChangeThreshold) {
                sumX += double(i % size_t(width_));
                sumY += double(i / size_t(width_));
                ++changed;
            }
        }
        while (!centres_.empty() && frame_ - centres_.front().frame > kSwipeFrames) centres_.pop_front();
        // A frame without change adds no centre, but older centres still age out above.
        if (changed != 0) {
            const Centre now{frame_, sumX / double(changed), sumY / double(changed)};
            if (const char* direction = Swipe(now)) {
                centres_.clear();  // one swipe per movement
                SendObjectEvent(&head_, "gesture", "swipe",
                                std::string("{\"direction\":\"") + direction + "\"}");
            } else {
                centres_.push_back(now);
            }
        }
    }
    // The new luma becomes the previous frame, and the old buffer is resized and reused for the
    // next frame.
    previous_.swap(current_);
    return 1;
}

const char* GestureObject::Swipe(const Centre& now) const {
    for (const Centre& then : centres_) {
        const double dx = now.x - then.x, dy = now.y - then.y;
        // Centres are tried oldest first, and the horizontal test comes first; the move must
        // exceed a quarter of the size along its dominant axis: at a width of 640, dx = 200 with
        // dy = 50 is a swipe to the right.
        if (std::abs(dx) > width_ / 4.0 && std::abs(dx) > std::abs(dy)) return dx > 0 ? "right" : "left";
        if (std::abs(dy) > height_ / 4.0 && std::abs(dy) > std::abs(dx)) return dy > 0 ? "down" : "up";
    }
    return nullptr;
}

int32_t GestureObject::Set(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return 0;
    const char* end = value + std::strlen(value);
    int32_t number = 0;
    const auto [stop, error] = std::from_chars(value, end, number);
    // The value is checked before the name, so a bad value is refused for any name.
    if (error != std::errc() || stop != end || number < 1 || number > 8192) return 0;
    if (std::strcmp(name, "width") == 0) {
        width_ = number;
    } else if (std::strcmp(name, "height") == 0) {
        height_ = number;
    } else {
        return 0;
    }
    previous_.clear();
    centres_.clear();
    return 1;
}

}  // namespace gnosta
