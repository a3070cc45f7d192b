/*
 * Tests CameraCapturer against test cameras that are described by filter graphs and installed
 * through an environment variable. SetUp counts the real devices first, so the test cameras start
 * at index first. The tests follow the order openDevice, prepareForRecording, attachEncoder;
 * attaching before preparing returns -1. Record then drives start, pause, resume and close while a
 * RecordingClock is paused and resumed alongside. The files are checked by running ffprobe and
 * ffmpeg and parsing their text or raw pixel output, and those tests are skipped when either tool
 * is missing.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/CameraDevices.h"
#include "platform/testing/ScratchDir.h"
#include "vistrel/engine/CameraCapturer.h"

namespace vistrel {
namespace {

// One camera per line, named before the equals sign. RedBlue stacks red and blue 640 x 240 halves
// into a 640 x 480 picture with red on top. Unconvertible gives frames the capturer cannot turn
// into BGRA, and Small is 320 x 240 at 30 frames a second. Their order gives them the indices
// first, first + 1 and first + 2.
constexpr const char* kCameras =
    "RedBlue=color=c=red:s=640x240:r=30[a];color=c=blue:s=640x240:r=30[b];[a][b]vstack\n"
    "Unconvertible=color=c=red:s=64x48:r=30,format=nv16\n"
    "Small=testsrc2=s=320x240:r=30\n";

// Runs a shell command and returns all it wrote to standard output; if popen fails the result is
// empty, and the exit status is not checked.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// True only when the shell finds both ffprobe and ffmpeg.
bool ToolsInstalled() {
    return std::system("command -v ffprobe >/dev/null 2>&1 && command -v ffmpeg >/dev/null 2>&1") == 0;
}

class CameraCapturerTest : public ::testing::Test {
  protected:
    platform::testing::ScratchDir scratch{"camera"};
    int first = 0;  // the index of the first test camera (after any real ones)
    RecordingClock clock;

    void SetUp() override {
        // Counting with the variable cleared gives only the real devices; setting it afterwards
        // places the test cameras from index first onward.
        unsetenv(platform::camera::kTestCamerasVariable);
        first = static_cast<int>(platform::camera::ListCameraDevices().size());
        setenv(platform::camera::kTestCamerasVariable, kCameras, 1);
    }
    // Clearing the variable keeps the test cameras out of later tests.
    void TearDown() override { unsetenv(platform::camera::kTestCamerasVariable); }

    // Waits, with a generous limit, until the camera has written `count` frames in all.
    static bool WaitForFrames(const CameraCapturer& camera, int64_t count) {
        // Polls every 10 ms; false means the limit passed before enough frames were written.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (camera.framesWritten() < count) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Records until `frames` frames were written, paused for `pauseMs` halfway when asked. Returns
    // the time spent recording, pause left out.
    double Record(CameraCapturer& camera, int64_t frames, int pauseMs = 0) {
        // Timing starts before start() and ends after close(), and the sleep is subtracted. For
        // example, 40 frames with a 2000 ms pause that take 3.5 s in all return about 1.5.
        const auto begin = std::chrono::steady_clock::now();
        // The clock and the camera are started, paused and resumed in the same order, so the two
        // stay in step.
        clock.start();
        EXPECT_EQ(camera.start(), 0);
        // Waiting for half the frames puts any pause in the middle of the recording.
        EXPECT_TRUE(WaitForFrames(camera, frames / 2));
        if (pauseMs > 0) {
            clock.pause();
            camera.pause();
            const int64_t before = camera.framesWritten();
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            EXPECT_EQ(camera.framesWritten(), before);  // nothing written while paused
            clock.resume();
            camera.resume();
        }
        EXPECT_TRUE(WaitForFrames(camera, frames));
        camera.close();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
        // The sleep only approximates the real pause, so the result is approximate too.
        return spent.count() - pauseMs / 1000.0;
    }
};

// Indices below zero or past the last test camera fail. Opening the same index again returns 1,
// and switching to another index returns 0 again. Small's size and rate come back from frameRect
// and frameRate once it is prepared.
TEST_F(CameraCapturerTest, OpeningDevicesByIndex) {
    CameraCapturer camera(clock);
    EXPECT_EQ(camera.openDevice(-1), kCameraFailed);
    // first + 3 is one past the last test camera.
    EXPECT_EQ(camera.openDevice(first + 3), kCameraFailed);
    EXPECT_FALSE(camera.isOpen());
    EXPECT_EQ(camera.openDevice(first), 0);
    EXPECT_EQ(camera.openDevice(first), 1);  // already open: nothing rebuilt
    EXPECT_EQ(camera.deviceIndex(), first);
    EXPECT_EQ(camera.attachEncoder(scratch.File("x.mp4"), nullptr), -1);  // not prepared
    EXPECT_EQ(camera.openDevice(first + 2), 0);
    EXPECT_EQ(camera.prepareForRecording(), 0);
    EXPECT_EQ(camera.frameRect().right, 320);
    EXPECT_EQ(camera.frameRect().bottom, 240);
    EXPECT_EQ(camera.frameRate(), 30);
}

// Both failing paths leave the capturer closed. A device whose frames cannot be converted fails at
// preparation, and an encoder path under a regular file fails to attach, after which start reports
// kCameraFailed.
TEST_F(CameraCapturerTest, PreparationFailures) {
    CameraCapturer camera(clock);
    ASSERT_EQ(camera.openDevice(first + 1), 0);  // the device opens; its frames cannot become BGRA
    EXPECT_EQ(camera.prepareForRecording(), kCameraNoRgba);
    EXPECT_FALSE(camera.isOpen());

    ASSERT_EQ(camera.openDevice(first), 0);
    ASSERT_EQ(camera.prepareForRecording(), 0);
    // A file stands where a folder is needed, so the output path cannot be created.
    std::ofstream(scratch.File("file")) << "x";
    EXPECT_EQ(camera.attachEncoder(scratch.File("file") + "/camera.mp4", nullptr), kCameraEncoderFailed);
    EXPECT_FALSE(camera.isOpen());
    EXPECT_EQ(camera.start(), kCameraFailed);
}

// Records 60 frames from RedBlue into the capturer's own file and checks that the file holds one
// h264 video stream of 640 x 480 with red above blue.
TEST_F(CameraCapturerTest, ItsOwnFileUprightAtItsFrameRate) {
    if (!ToolsInstalled()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    CameraCapturer camera(clock);
    ASSERT_EQ(camera.openDevice(first), 0);
    ASSERT_EQ(camera.prepareForRecording(), 0);
    const std::string path = scratch.File("camera.mp4");
    ASSERT_EQ(camera.attachEncoder(path, nullptr), 0);
    const double seconds = Record(camera, 60);

    const std::string streams = Output(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,width,height,nb_read_frames "
        "-of csv=p=0 '" +
        path + "'");
    int width = 0, height = 0, frames = 0;
    char codec[32] = {}, type[32] = {};
    // The line is read as codec name, type, width, height and frame count; if fewer than five
    // fields parse, the test fails and shows the raw output.
    ASSERT_EQ(std::sscanf(streams.c_str(), "%31[^,],%31[^,],%d,%d,%d", codec, type, &width, &height, &frames),
              5)
        << streams;
    EXPECT_STREQ(codec, "h264");
    EXPECT_STREQ(type, "video");
    // A single newline, found only at the end, means one line and so one stream.
    EXPECT_EQ(streams.find('\n'), streams.size() - 1) << "one stream only: " << streams;
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // The frames written are in the file (the encoder drops one that falls into the same 1/30 s as
    // the one before), never more than 30 a second (a busy machine delivers fewer: the newest frame
    // is taken, no backlog is kept).
    EXPECT_GE(frames, 54) << streams;
    // The upper limit is 30 frames for each recorded second plus 2; for example, 2.1 s allows 65.
    EXPECT_LE(frames, 30 * seconds + 2) << streams << " in " << seconds << " s";

    // Decodes the first frame to packed RGB, three bytes per pixel, so the size must be 640 x 480
    // x 3.
    const std::string pixels =
        Output("ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(pixels.size(), 640u * 480u * 3u);
    // Byte c of pixel (x, y) in rgb24: 0 is red, 1 is green, 2 is blue.
    const auto at = [&](int x, int y, int c) {
        return static_cast<unsigned char>(pixels[(size_t(y) * 640 + size_t(x)) * 3 + size_t(c)]);
    };
    // Row 60 lies in the top half and row 420 in the bottom half.
    EXPECT_GE(at(320, 60, 0), 200);  // top: red
    EXPECT_LE(at(320, 60, 2), 60);
    EXPECT_LE(at(320, 420, 0), 60);  // bottom: blue
    EXPECT_GE(at(320, 420, 2), 200);
}

// With cameraOnly set, the camera writes into the main encoder the test opened instead of a file
// of its own. A thread feeds silent audio while Record pauses for 2 s halfway. The main file must
// then hold one video and one audio stream, with rising video timestamps that end within the
// recording time without the pause.
TEST_F(CameraCapturerTest, CameraOnlyIntoTheMainFileWithoutThePause) {
    if (!ToolsInstalled()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    CameraCapturer camera(clock);
    camera.cameraOnly = true;
    ASSERT_EQ(camera.openDevice(first), 0);
    ASSERT_EQ(camera.prepareForRecording(), 0);
    const Rect rect = camera.frameRect();
    Encoder main;
    const std::string path = scratch.File("main.mp4");
    // The main file takes its picture size from the camera's frameRect.
    ASSERT_EQ(main.open(path, true, true, 30, rect.right, rect.bottom, 2000000, 44100), 0);
    ASSERT_EQ(camera.attachEncoder(scratch.File("unused.mp4"), &main), 0);
    main.resetCounters();
    // The sound of the recording: silent frames, as the audio drain would hand them on.
    const AVCodecContext* audio = main.audioCodec();
    ASSERT_NE(audio, nullptr);
    // The frame holds one codec frame in the codec's own sample format and layout, and every
    // buffer is zeroed so that it carries silence.
    AVFrame* silence = av_frame_alloc();
    silence->nb_samples = audio->frame_size;
    silence->format = audio->sample_fmt;
    ASSERT_EQ(av_channel_layout_copy(&silence->ch_layout, &audio->ch_layout), 0);
    ASSERT_EQ(av_frame_get_buffer(silence, 0), 0);
    // Zeroes each allocated buffer and stops at the first empty slot.
    for (int c = 0; c < AV_NUM_DATA_POINTERS && silence->buf[c] != nullptr; ++c)
        std::fill(silence->buf[c]->data, silence->buf[c]->data + silence->buf[c]->size, 0);
    std::atomic<bool> recording{true};
    std::thread sound([&] {
        // Each frame's pts moves on by frame_size samples, for example 0, 1024, 2048 for
        // 1024-sample frames. The loop runs until recording is cleared.
        for (int64_t n = 0; recording; ++n) {
            silence->pts = n * audio->frame_size;
            main.writeAudioFrame(silence);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The thread is joined before the frame is freed and before finish closes the file, so no
    // audio write overlaps either step.
    const double seconds = Record(camera, 40, 2000);
    recording = false;
    sound.join();
    av_frame_free(&silence);
    main.finish();
    std::ifstream unused(scratch.File("unused.mp4"));
    EXPECT_FALSE(unused.good());  // camera-only writes no file of its own

    // The camera's picture and the recording's sound.
    const std::string streams =
        Output("ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 '" + path + "'");
    EXPECT_EQ(streams, "video,640,480\naudio\n");
    const std::string times =
        Output("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" + path + "'");
    std::istringstream lines(times);
    std::vector<double> pts;
    // Reads timestamps until the output runs out.
    for (double t; lines >> t;) pts.push_back(t);
    ASSERT_GE(pts.size(), 40u);
    // Sorting the packet times before comparing neighbours means any two equal times are found
    // next to each other.
    std::sort(pts.begin(), pts.end());
    for (size_t i = 1; i < pts.size(); ++i) EXPECT_LT(pts[i - 1], pts[i]) << "repeated pts at " << i;
    // The file lasts as long as the recording ran, the 2 s pause left out.
    EXPECT_LE(pts.back(), seconds + 0.1);
}

}  // namespace
}  // namespace vistrel
