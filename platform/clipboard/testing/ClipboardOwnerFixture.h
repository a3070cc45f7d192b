#pragma once

// Test support: a private X server plus the clipboard owners a test starts on it. The test target
// defines CLIPBOARD_OWNER as the helper's path.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard/testing/ClipboardOwnerProcess.h"
#include "platform/clipboard/testing/TestPictures.h"
#include "platform/x11/testing/XvfbFixture.h"

namespace platform::clipboard::testing {

class ClipboardOwnerTest : public x11::testing::XvfbTest {
  protected:
    std::vector<std::unique_ptr<ClipboardOwnerProcess>> owners;

    void TearDown() override {
        owners.clear();
        XvfbTest::TearDown();
    }

    // Starts an owner that holds the clipboard until the next one takes it.
    ClipboardOwnerProcess* Own(const std::vector<std::string>& args) {
        owners.push_back(std::make_unique<ClipboardOwnerProcess>());
        std::string error;
        EXPECT_TRUE(owners.back()->Start(CLIPBOARD_OWNER, xvfb, args, &error)) << error;
        return owners.back().get();
    }
    // A file in the test's folder to serve from.
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        return WriteBytes(xvfb.Dir() + "/" + name, bytes);
    }
};

}  // namespace platform::clipboard::testing
