#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::render {

// One render job as submitted. The caller's arrays are copied when the request is
// added, so the caller may free or reuse them as soon as the call returns.
struct RenderRequest {
    std::string inputPath;
    std::string outputPath;
    std::vector<int32_t> ranges;  // pairs of [start, end] in ms
    int32_t effectType = 0;
    std::vector<double> effectParams;
    std::optional<std::array<double, 10>> equalizerGains;  // dB; none keeps the renderer's last ones
    double volume = 1.0;
};

}  // namespace kelvane::render
