#pragma once

#include <cstdint>
#include <string>

namespace cli {

// The library reports a failed job with one status (-1, all its host is ever told). The
// tool finds out why itself: checks before a job and, when a job has failed, a look at what failed.
// Each returns an empty string when it finds nothing wrong.

// The input cannot be rendered: not readable, not decodable, no audio stream, too many channels.
// Only regular files are opened (a pipe or device is left to the library, which can abandon it).
std::string InputProblem(const std::string& input);

// The input's duration in ms as its container states it (an estimate for some files); -1 when
// unknown or when the input is no regular file.
int64_t ContainerDurationMs(const std::string& input);

// The output cannot be written: it is the input, or its folder is missing or not writable.
std::string OutputProblem(const std::string& input, const std::string& output);

// Why a job that the library reported failed did so, as far as can be seen afterwards.
std::string FailureReason(const std::string& input, const std::string& output, int effect,
                          const std::string& tempDir);

}  // namespace cli
