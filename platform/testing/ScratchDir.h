#pragma once

// Test support: a fresh folder under the build's test scratch space (TEST_TMPDIR, else /tmp),
// removed with everything in it when the test is done.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace platform::testing {

class ScratchDir {
  public:
    explicit ScratchDir(const std::string& prefix = "scratch") {
        const char* base = std::getenv("TEST_TMPDIR");
        const std::string root = base != nullptr && base[0] != '\0' ? base : "/tmp";
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        std::string pattern = root + "/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace platform::testing
