#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/x11/testing/XvfbServer.h"

namespace platform::x11::testing {

// Each test gets an X server of its own, and this process's X clients reach only it.
class XvfbTest : public ::testing::Test {
  protected:
    XvfbServer xvfb;
    std::unique_ptr<ScopedDisplay> display;

    void SetUp() override {
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "the Xvfb program is not installed (Debian package xvfb); desktop tests skipped";
        std::string error;
        ASSERT_TRUE(xvfb.Start(&error)) << error;
        display = std::make_unique<ScopedDisplay>(xvfb.Display());
    }
    void TearDown() override { display.reset(); }
};

}  // namespace platform::x11::testing
