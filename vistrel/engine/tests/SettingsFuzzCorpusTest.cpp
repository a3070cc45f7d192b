#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vistrel/engine/Log.h"
#include "vistrel/engine/fuzz/SettingsFuzzTarget.h"

namespace vistrel {
namespace {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The fuzzer's seeds and findings, and every cut of each (a file the program died writing), load
// with every field in range, whether the devices open or fail.
TEST(SettingsFuzzCorpus, EveryInputAndEveryCutOfItLoadsInRange) {
    EnableLog(false);
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VISTREL_SETTINGS_FUZZ_CORPUS)) {
        const std::vector<uint8_t> bytes = ReadBytes(entry.path());
        EXPECT_EQ(fuzz::LoadSettingsOnce(bytes.data(), bytes.size()), "") << entry.path();
        // Every cut of the small seeds; the deeply nested one at a few places.
        const size_t step = bytes.size() > 1000 ? bytes.size() / 7 : 1;
        for (size_t keep = 0; keep < bytes.size(); keep += step)
            ASSERT_EQ(fuzz::LoadSettingsOnce(bytes.data(), keep), "") << entry.path() << " cut at " << keep;
        ++inputs;
    }
    EXPECT_GE(inputs, 18);
}

}  // namespace
}  // namespace vistrel
