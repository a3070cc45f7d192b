// The camera path as a camera-only recording runs it (source -> BGRA -> Encoder -> file), for
// bench/camera-path.sh: records the first camera of the list for SECONDS seconds into OUTPUT.
// Usage: camera_path_bench OUTPUT.mp4 SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "vistrel/engine/CameraCapturer.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: camera_path_bench OUTPUT.mp4 SECONDS\n");
        return 2;
    }
    vistrel::CameraCapturer camera;
    camera.cameraOnly = true;
    if (camera.openDevice(0) != 0 || camera.prepareForRecording() != 0) {
        std::fprintf(stderr, "camera_path_bench: no camera (set VISTREL_TEST_CAMERAS)\n");
        return 1;
    }
    const vistrel::Rect rect = camera.frameRect();
    vistrel::Encoder encoder;
    if (encoder.open(argv[1], true, false, camera.frameRate(), rect.right, rect.bottom, 4000000, 44100) !=
            0 ||
        camera.attachEncoder("", &encoder) != 0)
        return 1;
    encoder.resetCounters();
    vistrel::recordingClock().start();
    if (camera.start() != 0) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
    camera.close();
    encoder.finish();
    return 0;
}
