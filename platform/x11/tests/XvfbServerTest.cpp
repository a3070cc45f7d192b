#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "platform/x11/testing/XvfbFixture.h"

namespace platform::x11::testing {
namespace {

// A client of the private display: xdpyinfo exits 0 only when it can talk to the server.
int RunXdpyinfo(const XvfbServer& server) {
    ChildProcess client;
    std::string error;
    if (!client.Start({"xdpyinfo"}, server.ClientEnvironment(), server.Dir() + "/xdpyinfo.log", &error))
        return -2;
    if (!client.WaitForExit(std::chrono::seconds(60))) return -3;
    return client.ExitCode();
}

using XvfbServerTest = XvfbTest;

TEST_F(XvfbServerTest, ServesItsOwnDisplayUntilStopped) {
    if (!OnPath("xdpyinfo")) GTEST_SKIP() << "xdpyinfo is missing (Debian package x11-utils)";
    ASSERT_EQ(xvfb.Display().front(), ':');
    EXPECT_EQ(RunXdpyinfo(xvfb), 0) << xvfb.Log();
    const pid_t pid = xvfb.Pid();
    xvfb.Stop();
    EXPECT_FALSE(xvfb.Running());
    // Asked of the process, not of the display number: a test running beside this one may already
    // have a server of its own on the number this one freed.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST(XvfbServerPair, TwoServersGetTwoDisplays) {
    if (!XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is missing";
    XvfbServer a, b;
    std::string error;
    ASSERT_TRUE(a.Start(&error)) << error;
    ASSERT_TRUE(b.Start(&error)) << error;
    EXPECT_NE(a.Display(), b.Display());
}

}  // namespace
}  // namespace platform::x11::testing
