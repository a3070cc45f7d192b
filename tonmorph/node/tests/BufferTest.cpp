/*
 * Tests Buffer's storage rules: Reserve and Append grow capacity to exactly what is needed and
 * zero-fill, capacity never shrinks, and Clear releases the storage. ReadFront, Erase and Write
 * move elements while keeping the unused tail zeroed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tonmorph/node/Buffer.h"

using kelvane::Buffer;

namespace {

// Reads n elements of storage regardless of size, so the tests can see the zeroed tail up to the
// capacity.
std::vector<int> Contents(const Buffer<int>& b, int64_t n) {
    return std::vector<int>(b.data, b.data + n);
}

TEST(Buffer, GrowsExactlyAndZeroFills) {
    Buffer<int> b;
    b.Reserve(3);
    EXPECT_EQ(b.capacity, 3);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(Contents(b, 3), (std::vector<int>{0, 0, 0}));
    const int src[] = {1, 2};
    b.Append(src, 2);
    b.Append(src, 2);  // needs 4: grows to exactly 4, keeping what was there
    EXPECT_EQ(b.capacity, 4);
    EXPECT_EQ(Contents(b, 4), (std::vector<int>{1, 2, 1, 2}));
    b.Reserve(2);  // never shrinks
    EXPECT_EQ(b.capacity, 4);
    b.Resize(1);
    EXPECT_EQ(b.size, 1);
    EXPECT_EQ(b.capacity, 4);
    b.Clear();
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
}

TEST(Buffer, ReadFrontTakesAtMostSizeAndZeroesTheTail) {
    Buffer<int> b;
    const int src[] = {1, 2, 3, 4, 5};
    b.Append(src, 5);
    int out[8] = {};
    EXPECT_EQ(b.ReadFront(out, 2), 2);
    EXPECT_EQ(b.size, 3);
    EXPECT_EQ(Contents(b, 5), (std::vector<int>{3, 4, 5, 0, 0}));
    EXPECT_EQ(b.ReadFront(out, 100), 3);
    EXPECT_EQ((std::vector<int>(out, out + 3)), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.capacity, 5);
    EXPECT_EQ(Contents(b, 5), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(b.ReadFront(out, 1), 0);
}

TEST(Buffer, EraseAndWrite) {
    Buffer<int> b;
    const int src[] = {1, 2, 3, 4, 5};
    b.Append(src, 5);
    // Removes two elements starting at index 1, shifting 4 and 5 down and zeroing the vacated
    // slots.
    b.Erase(2, 1);
    EXPECT_EQ(b.size, 3);
    EXPECT_EQ(Contents(b, 5), (std::vector<int>{1, 4, 5, 0, 0}));
    b.Erase(10, 2);  // clipped at the capacity: three elements go
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(Contents(b, 5), (std::vector<int>{1, 4, 0, 0, 0}));

    // Copies two elements from src index 3 into positions 6 and 7, growing capacity to 8 and
    // leaving size alone.
    b.Write(src, 2, 3, 6);  // grows the storage, size unchanged
    EXPECT_EQ(b.capacity, 8);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(Contents(b, 8), (std::vector<int>{1, 4, 0, 0, 0, 0, 4, 5}));
}

}  // namespace
