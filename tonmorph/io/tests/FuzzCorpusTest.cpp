// The reader fuzzer's seed corpus (one short file per container, and any input a fuzzing run found
// worth keeping), replayed through the fuzz target: no crash, no hang, no leak.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/io/FFmpegFileReader.h"
#include "tonmorph/io/fuzz/ReaderFuzzTarget.h"

namespace {

TEST(FuzzCorpus, EveryInputRunsThroughTheReader) {
    av_log_set_level(AV_LOG_QUIET);
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TONMORPH_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(
            kelvane::io::fuzz::RunReaderOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            0);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << entry.path();
        ++inputs;
    }
    EXPECT_GE(inputs, 12);
    // Truncations and a flipped byte of each seed: the reader meets broken files every day.
    for (const auto& entry : std::filesystem::directory_iterator(TONMORPH_FUZZ_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const size_t keep : {size_t{0}, size_t{1}, size_t{44}, bytes.size() / 2}) {
            if (keep > bytes.size()) continue;
            kelvane::io::fuzz::RunReaderOnce(reinterpret_cast<const uint8_t*>(bytes.data()), keep);
        }
        if (bytes.size() > 100) bytes[bytes.size() / 3] ^= 0x5a;
        kelvane::io::fuzz::RunReaderOnce(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

}  // namespace

namespace {

// A finding of the fuzzer: a header claiming 775 MHz made the resampler work for minutes.
TEST(FuzzCorpus, AnAbsurdSampleRateIsRefusedAtOnce) {
    av_log_set_level(AV_LOG_QUIET);
    kelvane::io::FFmpegFileReader reader;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.Open(TONMORPH_FUZZ_CORPUS "/found-absurd-sample-rate.apc"),
              kelvane::io::FFmpegFileReader::kNoUsableStream);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
