#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/pulse/testing/PulseTestServer.h"

namespace platform::pulse::testing {

// Each test gets a sound server of its own, and this process's clients reach only it.
class PulseServerTest : public ::testing::Test {
  protected:
    PulseTestServer server;
    std::unique_ptr<ScopedPulseEnvironment> environment;

    void SetUp() override {
        if (!PulseTestServer::Installed())
            GTEST_SKIP()
                << "the pulseaudio program is not installed (Debian package pulseaudio); sound tests skipped";
        std::string error;
        ASSERT_TRUE(server.Start(ServerLayout(), &error)) << error;
        environment = std::make_unique<ScopedPulseEnvironment>(server.Address(), server.CookiePath());
    }
    void TearDown() override { environment.reset(); }

    // The devices the server starts with.
    virtual PulseTestServer::Layout ServerLayout() const { return PulseTestServer::DefaultLayout(); }

    // Starts recording the null device; fails the test when parec is missing or does not record.
    void StartRecording(MonitorRecorder& recorder) {
        ASSERT_TRUE(MonitorRecorder::Installed()) << "parec is missing (Debian package pulseaudio-utils)";
        std::string error;
        ASSERT_TRUE(recorder.Start(server, &error)) << error;
    }
};

// The recorder's devices: a 48 kHz float speaker as the default output and a
// 44.1 kHz microphone stand-in whose monitor is the default input.
class RecorderPulseTest : public PulseServerTest {
  protected:
    PulseTestServer::Layout ServerLayout() const override { return PulseTestServer::RecorderLayout(); }
};

// No server is reachable: clients are pointed at a socket that does not exist.
class NoPulseServerTest : public ::testing::Test {
  protected:
    ScopedPulseEnvironment environment{"unix:/nonexistent/tonmorph-test/native",
                                       "/nonexistent/tonmorph-test/cookie"};
};

}  // namespace platform::pulse::testing
