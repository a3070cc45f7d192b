#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// One file to render, as the user asked for it.
struct RenderJob {
    std::string input;
    std::string output;
    int32_t effect = 0;  // 0: no effect
    std::vector<double> params;
    std::vector<int32_t> ranges;  // pairs of start and end in ms
    std::optional<std::array<double, 10>> equalizer;
    double volume = 1.0;
};

struct RenderOptions {
    int32_t jobs = 2;
    std::string tempDir;
    bool quiet = false;  // no progress display
};

// Renders every job through the library, showing progress on standard error and each
// outcome on standard output. Ctrl-C cancels everything. Returns the exit code (an ExitCode).
int RunRenderJobs(const std::vector<RenderJob>& jobs, const RenderOptions& options);

}  // namespace cli
