#include <gtest/gtest.h>

#include <vector>

#include "tonmorph/dsp/Resample.h"

namespace kelvane::dsp {
namespace {

struct ResampleCase {
    const char* name;
    std::vector<float> source;
    std::vector<float> expected;
};

// Source values are chosen so that swapped weights would give a visibly different result.
TEST(Resample, InterpolatesWithTheFloorNeighbourWeightedByTheFraction) {
    const std::vector<ResampleCase> cases = {
        {"same length copies", {1, 2, 3, 4}, {1, 2, 3, 4}},
        // f = 0, 0.5, 1, 1.5; the last one's ceiling is clamped to the final sample.
        {"2 to 4", {2, 8}, {2, 5, 8, 8}},
        // f = 2/3: the floor sample 2 takes weight 2/3 and the ceiling sample 8 weight 1/3.
        {"2 to 3", {2, 8}, {2, 2 * 2.0f / 3 + 8 / 3.0f, 8}},
        // f = 0, 2: whole positions copy their sample.
        {"4 to 2", {1, 2, 3, 4}, {1, 3}},
        // f = 0, 1.5: equal weights between the last two samples.
        {"3 to 2", {0, 4, 10}, {0, 7}},
        // f = 0, 0.8, 1.6, 2.4, 3.2: floor gets 0.8 / 0.6 / 0.4 / 0.2.
        {"4 to 5",
         {0, 10, 100, 1000},
         {0, 0.8f * 0 + 0.2f * 10, 0.6f * 10 + 0.4f * 100, 0.4f * 100 + 0.6f * 1000,
          0.2f * 1000 + 0.8f * 1000}},
    };
    for (const ResampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out(c.expected.size(), -1.0f);
        const auto count = static_cast<int64_t>(out.size());
        ASSERT_EQ(Resample(c.source.data(), out.data(), static_cast<int64_t>(c.source.size()), count), count);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-4f * (1 + c.expected[i]));
    }
}

TEST(Resample, EmptySourceGivesSilenceAndEmptyTargetWritesNothing) {
    std::vector<float> out(3, -1.0f);
    EXPECT_EQ(Resample(nullptr, out.data(), 0, 3), 3);
    EXPECT_EQ(out, std::vector<float>(3, 0.0f));

    const float source[2] = {1, 2};
    out.assign(3, -1.0f);
    EXPECT_EQ(Resample(source, out.data(), 2, 0), 0);
    EXPECT_EQ(Resample(source, out.data(), 2, -4), 0);
    EXPECT_EQ(out, std::vector<float>(3, -1.0f));
}

}  // namespace
}  // namespace kelvane::dsp
