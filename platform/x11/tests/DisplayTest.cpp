#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "platform/x11/Display.h"
#include "platform/x11/ErrorTrap.h"
#include "platform/x11/testing/XvfbFixture.h"

// Xlib last: its macros (None, Bool) would clash with names in the test framework.
#include <X11/Xlib.h>

namespace platform::x11 {
namespace {

using testing::ScopedDisplay;
using testing::XvfbTest;

TEST(DisplayOpenTest, NoDisplayOrAnUnservedOneGivesNullAndAReason) {
    {
        ScopedDisplay none("");
        std::string error;
        EXPECT_EQ(DisplayConnection::Open(nullptr, &error), nullptr);
        EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    }
    const testing::UnservedDisplay unserved;
    ASSERT_FALSE(unserved.Display().empty());
    const std::string name = unserved.Display();
    std::string error;
    EXPECT_EQ(DisplayConnection::Open(name.c_str(), &error), nullptr);
}

using DisplayTest = XvfbTest;

TEST_F(DisplayTest, ErrorTrapClaimsTheErrorsOfItsRequestsOnly) {
    auto display = DisplayConnection::Open();
    ASSERT_NE(display, nullptr);
    Display* d = display->Get();
    const Window bogus = 0x7ffffff0;
    {
        ErrorTrap trap(d);
        XMapWindow(d, bogus);
        const XError error = trap.Check();
        EXPECT_EQ(error.code, BadWindow);
        EXPECT_EQ(error.requestCode, 8);  // X_MapWindow
    }
    {
        ErrorTrap trap(d);
        XNoOp(d);
        EXPECT_EQ(trap.Check().code, 0);
        {
            ErrorTrap inner(d);
            XUnmapWindow(d, bogus);
            EXPECT_EQ(inner.Check().code, BadWindow);
        }
        EXPECT_EQ(trap.Check().code, 0);  // the inner trap claimed it
    }
    // An error outside any trap is reported on standard error, and the process goes on.
    ::testing::internal::CaptureStderr();
    XMapWindow(d, bogus);
    XSync(d, False);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("X error"), std::string::npos) << printed;
    EXPECT_FALSE(display->Lost());
}

TEST_F(DisplayTest, ALostServerMarksTheConnectionInsteadOfEndingTheProcess) {
    auto display = DisplayConnection::Open();
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->Lost());
    xvfb.Kill();
    // The next round trip meets the closed connection; Xlib's default would exit(1) here.
    XSync(display->Get(), False);
    EXPECT_TRUE(display->Lost());
    XNoOp(display->Get());
    XFlush(display->Get());
    EXPECT_TRUE(display->Lost());
}

// A program that lives on the server may end when it goes, on whichever connection meets the loss;
// without an action the connection is only marked (above).
TEST_F(DisplayTest, TheServerLostActionRunsWhenAConnectionMeetsTheLoss) {
    EXPECT_EXIT(
        {
            SetServerLostAction([] { std::_Exit(7); });
            auto display = DisplayConnection::Open();
            if (display == nullptr) std::_Exit(3);
            xvfb.Kill();
            for (int i = 0; i < 100; ++i) {  // writes to the closed socket: no SIGPIPE either
                XNoOp(display->Get());
                XSync(display->Get(), False);
            }
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace platform::x11
