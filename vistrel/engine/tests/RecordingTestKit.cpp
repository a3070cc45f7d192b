/*
 * Holds the out-of-line parts of the recording test kit: the per-frequency level used to judge
 * decoded sound, the listener that turns bus notifications into strings, and the desktop fixture's
 * set-up. DesktopRecordingTest::SetUp runs the sound-server base first, then skips or fails before
 * Xvfb is started. TearDown closes the display before the base tears down.
 */
#include "vistrel/engine/tests/RecordingTestKit.h"

#include <algorithm>

#include "vistrel/engine/tests/AudioTestKit.h"

namespace vistrel::testing {

double MedianLevel(const std::vector<float>& samples, double frequency, int rate) {
    // Windows of rate/10 samples, which is 4410 samples or 100 ms at 44100 Hz; a trailing partial
    // window is dropped.
    const size_t window = static_cast<size_t>(rate) / 10;
    std::vector<double> levels;
    for (size_t at = 0; at + window <= samples.size(); at += window)
        levels.push_back(AmplitudeAt(samples, at, at + window, frequency, rate));
    if (levels.empty()) return 0.0;
    std::sort(levels.begin(), levels.end());
    // For an even count this takes the upper middle: with 6 levels, index 3.
    return levels[levels.size() / 2];
}

void RecordingEvents::onAction(int action, void* payload) {
    std::ostringstream text;
    text << action;
    switch (action) {
        case action::CaptureRectChanged: {
            const Rect& r = *static_cast<const Rect*>(payload);
            text << ":" << r.left << "," << r.top << "," << r.right << "," << r.bottom;
            break;
        }
        case action::CaptureMicrophoneChanged:
        case action::CapturePlaybackChanged:
            text << ":" << *static_cast<const bool*>(payload);
            break;
        case action::ShowAlert:
            // ShowAlert's payload points at a wide C string pointer, hence the double indirection.
            text << ":" << WideToAnsi(*static_cast<const wchar_t**>(payload));
            break;
        case action::ShowAlertWithAction: {
            const auto& alert = *static_cast<const AlertAction*>(payload);
            text << ":" << WideToAnsi(alert.text) << "," << alert.tickMs << "," << alert.lifetimeMs;
            // Kept so that a test can run the alert's action after the dispatch.
            alertCallback = alert.callback;
            break;
        }
        default:
            break;
    }
    seen.push_back(text.str());
}

void DesktopRecordingTest::SetUp() {
    RecorderPulseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Skips rather than fails, since Xvfb is an optional tool; the ffmpeg tools and pacat missing
    // is a failure.
    if (!platform::x11::testing::XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ASSERT_TRUE(OnPath("ffprobe") && OnPath("ffmpeg")) << "ffmpeg is missing (Debian package ffmpeg)";
    ASSERT_TRUE(TonePlayer::Installed()) << "pacat is missing (Debian package pulseaudio-utils)";
    std::string error;
    ASSERT_TRUE(xvfb.Start(&error)) << error;
    display = std::make_unique<platform::x11::testing::ScopedDisplay>(xvfb.Display());
}

void DesktopRecordingTest::TearDown() {
    // The display is closed before the base fixture stops the sound server.
    display.reset();
    RecorderPulseTest::TearDown();
}

}  // namespace vistrel::testing
