#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gnosta/lib/Recognition.h"
#include "platform/gnosta/tests/GnostaTestKit.h"

namespace {

using namespace gnostatest;

// Three bright rectangles of different sizes and a dim one (luma 80) on black.
Frame Shapes() {
    Frame frame(64, 48);
    frame.Fill(40, 30, 10, 10, 0xFFFFFFFF);  // 100 pixels, centre (44, 34)
    frame.Fill(2, 2, 6, 4, 0xFFFFFF00);      // 24 pixels, centre (4, 3)
    frame.Fill(20, 5, 3, 3, 0xFF00FF00);     // 9 pixels, luma 149, centre (21, 6)
    frame.Fill(5, 40, 5, 5, 0xFF505050);     // 25 pixels, luma 80, centre (7, 42)
    frame.Fill(60, 0, 1, 3, 0xFFFFFFFF);     // 3 pixels: too small
    return frame;
}

std::vector<int32_t> Points(void* object, const Frame& frame, int32_t threshold, int32_t* count) {
    Slots s;
    s.p[0] = object;
    s.p[1] = const_cast<uint32_t*>(frame.pixels.data());
    s.v[0] = frame.Bytes();
    s.v[1] = threshold;
    *count = FWGnostaFunction(gnosta::kRecogPoints, s.p, s.v, s.r);
    auto* list = static_cast<int32_t*>(s.r[0]);
    std::vector<int32_t> out;
    if (list != nullptr) out.assign(list, list + *count);
    std::free(list);
    return out;
}

void* Alloc(const Frame& frame) {
    Slots s;
    s.p[0] = const_cast<uint32_t*>(frame.pixels.data());
    s.v[0] = frame.Bytes();
    s.v[1] = frame.width;
    s.v[2] = frame.height;
    FWGnostaFunction(gnosta::kRecogAlloc, s.p, s.v, s.r);
    return s.r[0];
}

int32_t Set(void* object, const char* name, const char* value) {
    Slots s;
    s.p[0] = object;
    s.p[1] = const_cast<char*>(name);
    s.p[2] = const_cast<char*>(value);
    return FWGnostaFunction(gnosta::kRecogSet, s.p, s.v, s.r);
}

void Free(void* object) {
    Slots s;
    s.p[0] = object;
    FWGnostaFunction(gnosta::kRecogFree, s.p, s.v, s.r);
}

TEST(Recognition, BrightRegionsLargestFirstAndTheThresholdDecides) {
    const Frame frame = Shapes();
    void* object = Alloc(frame);
    ASSERT_NE(object, nullptr);
    int32_t count = 0;
    EXPECT_EQ(Points(object, frame, 100, &count), (std::vector<int32_t>{44, 34, 4, 3, 21, 6}));
    EXPECT_EQ(count, 6);
    // Below the dim rectangle's luma it counts too, ordered by size.
    EXPECT_EQ(Points(object, frame, 79, &count), (std::vector<int32_t>{44, 34, 7, 42, 4, 3, 21, 6}));
    // Above the green one's only the white and yellow stay.
    EXPECT_EQ(Points(object, frame, 150, &count), (std::vector<int32_t>{44, 34, 4, 3}));

    Slots push;
    push.p[0] = object;
    push.p[1] = const_cast<uint32_t*>(frame.pixels.data());
    push.v[0] = frame.Bytes();
    EXPECT_EQ(FWGnostaFunction(gnosta::kRecogPushFrame, push.p, push.v, push.r), 3);
    Free(object);
}

TEST(Recognition, EqualSizesByRowThenColumnAndTouchingDiagonalsApart) {
    Frame frame(20, 20);
    frame.Fill(10, 2, 2, 2, 0xFFFFFFFF);
    frame.Fill(2, 2, 2, 2, 0xFFFFFFFF);
    frame.Fill(4, 4, 2, 2, 0xFFFFFFFF);  // only diagonal to the one before: a region of its own
    frame.Fill(0, 10, 3, 1, 0xFFFFFFFF);
    frame.Fill(0, 11, 1, 1, 0xFFFFFFFF);  // an L of 4: centre floor(0.75)=0, floor(10.25)=10
    void* object = Alloc(frame);
    int32_t count = 0;
    EXPECT_EQ(Points(object, frame, 100, &count), (std::vector<int32_t>{2, 2, 10, 2, 4, 4, 0, 10}));
    Free(object);
}

TEST(Recognition, SizeTextsAndByteCountsDecideWhatIsRead) {
    const Frame frame = Shapes();
    void* object = Alloc(frame);
    EXPECT_EQ(Set(object, "width", "64"), 1);
    EXPECT_EQ(Set(object, "colour", "1"), 0);
    EXPECT_EQ(Set(object, "width", "sixty"), 0);
    EXPECT_EQ(Set(object, "width", nullptr), 0);
    int32_t count = -1;
    Frame smaller(32, 48);
    // The object still expects 64 x 48.
    EXPECT_TRUE(Points(object, smaller, 100, &count).empty());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Set(object, "width", "32"), 1);
    smaller.Fill(1, 1, 2, 2, 0xFFFFFFFF);
    EXPECT_EQ(Points(object, smaller, 100, &count), (std::vector<int32_t>{1, 1}));
    // Unknown objects are refused.
    int dummy = 0;
    EXPECT_EQ(Set(&dummy, "width", "32"), 0);
    Free(object);
}

}  // namespace
