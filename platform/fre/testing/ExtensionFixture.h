#pragma once

// An extension in a test as the host sees it: loaded by file name through the runtime stand-in,
// one context, calls by name. Each extension's test kit builds on it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fre/FreHost.h"

namespace fre::testing {

// Sanitized builds run several times slower; waits are generous and scaled.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::seconds kEventWait{120};
#else
inline constexpr std::chrono::seconds kEventWait{30};
#endif

class ExtensionFixture : public ::testing::Test {
  protected:
    explicit ExtensionFixture(const char* library) : library_(library) {}

    void SetUp() override {
        std::string error;
        extension = host::Extension::Load(library_, "ExtInitializerVB", "ExtFinalizerVB", &error);
        ASSERT_TRUE(extension) << error;
        context = extension->CreateContext();
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        extension.reset();
        host::ReleaseValues();
        host::SetBitmapLayout(0, false);
    }

    FREObject Call(const std::string& name, const std::vector<FREObject>& args = {}) {
        const std::optional<FREObject> answer = context->Call(name, args);
        EXPECT_TRUE(answer) << name << " is not published";
        return answer.value_or(nullptr);
    }

    std::unique_ptr<host::Extension> extension;
    host::Context* context = nullptr;

  private:
    const char* library_;
};

}  // namespace fre::testing
