#include <gtest/gtest.h>

#include "tonmorph/render/Resources.h"

namespace {

// Effects extract their embedded sounds into the library's private temporary directory;
// whatever a run extracted goes when it ends.
class ExtractedResources : public ::testing::Environment {
  public:
    void TearDown() override { kelvane::render::DisposeAllTemps(); }
};

const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new ExtractedResources);

}  // namespace
