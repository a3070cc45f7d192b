/*
 * Finds bright regions in frames. FindRegions flood-fills 4-connected pixels whose weighted
 * brightness is above a threshold, keeps regions of at least kMinRegionPixels and returns their
 * centres, largest region first. RecognitionObject keeps a size and a copy of the last pushed
 * frame: PushFrame stores the frame and counts its regions at kDefaultThreshold, while Points
 * scans the caller's pixels at a given threshold without storing them and returns the centres as a
 * malloc'ed list of x, y pairs.
 */
#include "platform/gnosta/lib/Recognition.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace gnosta {

namespace {

// The threshold is compared on the weighted sum times 1000, which avoids a division: at threshold
// 128 the grey 0x808080 sums to exactly 128000 and, because the test is strict, is not bright.
bool Bright(uint32_t pixel, int64_t threshold1000) {
    const int64_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return 299 * r + 587 * g + 114 * b > threshold1000;
}

struct Region {
    int64_t size;
    Point centre;
};

// Integer division truncates toward zero, which equals floor for sums that are never negative: a
// sum of 5 over 2 pixels gives 2.
int64_t FloorDiv(int64_t sum, int64_t count) {
    return sum / count;  // sums of coordinates are never negative
}

}  // namespace

std::vector<Point> FindRegions(const uint32_t* pixels, int32_t width, int32_t height, int32_t threshold) {
    std::vector<Point> centres;
    if (pixels == nullptr || width <= 0 || height <= 0) return centres;
    const int64_t threshold1000 = int64_t{threshold} * 1000;
    const size_t count = size_t(width) * size_t(height);
    // A pixel is marked when it is pushed, so each pixel enters the stack at most once across all
    // regions.
    std::vector<uint8_t> seen(count, 0);
    // An explicit stack takes the place of recursion, so a region covering the whole frame does
    // not deepen the call stack.
    std::vector<size_t> stack;
    std::vector<Region> regions;
    for (size_t start = 0; start < count; ++start) {
        if (seen[start] || !Bright(pixels[start], threshold1000)) continue;
        seen[start] = 1;
        stack.assign(1, start);
        int64_t size = 0, sumX = 0, sumY = 0;
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            const int64_t x = int64_t(at % size_t(width)), y = int64_t(at / size_t(width));
            ++size;
            sumX += x;
            sumY += y;
            const auto visit = [&](size_t next) {
                if (!seen[next] && Bright(pixels[next], threshold1000)) {
                    seen[next] = 1;
                    stack.push_back(next);
                }
            };
            // The x checks keep neighbours in the same row: at x = width-1, at+1 would be the
            // first pixel of the next row.
            if (x > 0) visit(at - 1);
            if (x + 1 < width) visit(at + 1);
            if (y > 0) visit(at - size_t(width));
            if (y + 1 < height) visit(at + size_t(width));
        }
        // Regions that are too small are dropped, but their pixels stay marked and are not scanned
        // again.
        if (size >= kMinRegionPixels) {
            regions.push_back(
                {size,
                 {static_cast<int32_t>(FloorDiv(sumX, size)), static_cast<int32_t>(FloorDiv(sumY, size))}});
        }
    }
    // Ties in size are ordered by y and then x, so equal inputs always give the same order.
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) {
        if (a.size != b.size) return a.size > b.size;
        if (a.centre.y != b.centre.y) return a.centre.y < b.centre.y;
        return a.centre.x < b.centre.x;
    });
    for (const Region& region : regions) centres.push_back(region.centre);
    return centres;
}

RecognitionObject::RecognitionObject(const uint32_t* pixels, int64_t bytes, int32_t width, int32_t height)
    : width_(width), height_(height) {
    // When the first frame does not fit, frame_ stays empty and the object is still made.
    Keep(pixels, bytes);
}

int32_t RecognitionObject::Set(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return 0;
    int32_t number = 0;
    const char* end = value + std::strlen(value);
    const auto [stop, error] = std::from_chars(value, end, number);
    // Zero is accepted here; Fits then refuses every frame until both sides are positive.
    if (error != std::errc() || stop != end || number < 0) return 0;
    if (std::strcmp(name, "width") == 0) {
        width_ = number;
    } else if (std::strcmp(name, "height") == 0) {
        height_ = number;
    } else {
        return 0;
    }
    return 1;
}

bool RecognitionObject::Fits(int64_t bytes) const {
    return width_ > 0 && height_ > 0 && bytes == int64_t{width_} * height_ * 4;
}

bool RecognitionObject::Keep(const uint32_t* pixels, int64_t bytes) {
    if (pixels == nullptr || !Fits(bytes)) return false;
    // The frame is copied, so the caller's buffer may be reused once the command returns.
    frame_.assign(pixels, pixels + bytes / 4);
    return true;
}

int32_t RecognitionObject::PushFrame(const uint32_t* pixels, int64_t bytes) {
    if (!Keep(pixels, bytes)) return 0;
    // Regions are searched in the stored copy, and only their count is returned.
    return static_cast<int32_t>(FindRegions(frame_.data(), width_, height_, kDefaultThreshold).size());
}

int32_t RecognitionObject::Points(const uint32_t* pixels, int64_t bytes, int32_t threshold, void** list) {
    if (pixels == nullptr || !Fits(bytes)) return 0;
    const std::vector<Point> centres = FindRegions(pixels, width_, height_, threshold);
    // At least one integer's room, so an empty answer is still a list.
    auto* out = static_cast<int32_t*>(std::malloc(std::max<size_t>(1, centres.size() * 2) * sizeof(int32_t)));
    if (out == nullptr) return 0;
    for (size_t i = 0; i < centres.size(); ++i) {
        out[2 * i] = centres[i].x;
        out[2 * i + 1] = centres[i].y;
    }
    *list = out;
    // The result counts integers, two per centre: 3 regions give 6.
    return static_cast<int32_t>(std::min<size_t>(centres.size() * 2, INT32_MAX));
}

}  // namespace gnosta
