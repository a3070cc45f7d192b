/*
 * Tests gesture objects on 160 x 120 frames showing a white 16 x 16 square on black. A fast
 * straight move must give exactly one "gesture swipe" event naming its direction, while noise,
 * slow motion and wrong-size frames give none. NewGesture passes the size in v[0] and v[1] and
 * adopts the object for events. Push passes the pixels and their byte count and returns the
 * entry's result.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/gnosta/tests/GnostaTestKit.h"

namespace {

using namespace gnostatest;

constexpr int32_t kWidth = 160, kHeight = 120;

void* NewGesture(Events* events, int64_t width = kWidth, int64_t height = kHeight) {
    Slots s;
    s.v[0] = width;
    s.v[1] = height;
    FWGnostaFunction(gnosta::kGestureAlloc, s.p, s.v, s.r);
    if (s.r[0] != nullptr) events->Adopt(s.r[0]);
    return s.r[0];
}

int32_t Push(void* gesture, const Frame& frame) {
    Slots s;
    s.p[0] = gesture;
    s.p[1] = const_cast<uint32_t*>(frame.pixels.data());
    s.v[0] = frame.Bytes();
    return FWGnostaFunction(gnosta::kGesturePush, s.p, s.v, s.r);
}

void Free(void* gesture) {
    Slots s;
    s.p[0] = gesture;
    FWGnostaFunction(gnosta::kGestureFree, s.p, s.v, s.r);
}

TEST(Gesture, ASquareMovingOneWayIsASwipeThatWay) {
    struct Case {
        const char* direction;
        int32_t x0, y0, dx, dy;
    };
    const Case cases[] = {
        {"right", 10, 50, 12, 0}, {"left", 130, 50, -12, 0}, {"down", 70, 5, 0, 10}, {"up", 70, 95, 0, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Events events;
        void* gesture = NewGesture(&events);
        ASSERT_NE(gesture, nullptr);
        for (int i = 0; i < 8; ++i) {
            Frame frame(kWidth, kHeight);
            frame.Fill(c.x0 + c.dx * i, c.y0 + c.dy * i, 16, 16, 0xFFFFFFFF);
            ASSERT_EQ(Push(gesture, frame), 1);
        }
        EXPECT_EQ(events.Texts(), std::vector<std::string>{std::string("gesture swipe {\"direction\":\"") +
                                                           c.direction + "\"}"});
        Free(gesture);
    }
}

TEST(Gesture, NoiseSlowMovesAndWrongSizesAreNoSwipe) {
    Events events;
    void* gesture = NewGesture(&events);
    // The fixed seed makes the noise the same on every run; about one pixel in four is white.
    std::mt19937 random(7);
    for (int i = 0; i < 30; ++i) {
        Frame frame(kWidth, kHeight);
        for (uint32_t& pixel : frame.pixels) pixel = random() % 4 == 0 ? 0xFFFFFFFF : 0xFF000000;
        ASSERT_EQ(Push(gesture, frame), 1);
    }
    EXPECT_TRUE(events.Texts().empty());
    Free(gesture);

    // A square crossing the picture in 40 frames: never a quarter of the width within 10.
    gesture = NewGesture(&events);
    for (int i = 0; i < 40; ++i) {
        Frame frame(kWidth, kHeight);
        // At 3 pixels a frame the square moves 30 in 10 frames, below 160 / 4 = 40.
        frame.Fill(10 + 3 * i, 50, 16, 16, 0xFFFFFFFF);
        ASSERT_EQ(Push(gesture, frame), 1);
    }
    // A frame one pixel wider has a different byte count, so the push is refused with 0.
    EXPECT_EQ(Push(gesture, Frame(kWidth + 1, kHeight)), 0);
    EXPECT_TRUE(events.Texts().empty());
    Free(gesture);
}

}  // namespace
