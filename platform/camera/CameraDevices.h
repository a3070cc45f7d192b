#pragma once

// The cameras the recorder offers, in the order their index means: the video-capture nodes
// /dev/video* in numeric order, then the virtual test cameras named in VISTREL_TEST_CAMERAS
// (one "name=lavfi graph" per line). Both are opened by the same code; only the input format and
// the address differ.

#include <string>
#include <vector>

namespace platform::camera {

struct CameraDevice {
    std::string name;    // shown to the user (the driver's card name, or the test camera's name)
    std::string format;  // "video4linux2" or "lavfi"
    std::string url;     // the device node, or the filter graph
};

// The environment variable that lists virtual test cameras.
inline constexpr const char* kTestCamerasVariable = "VISTREL_TEST_CAMERAS";

std::vector<CameraDevice> ListCameraDevices();

// The virtual cameras of a VISTREL_TEST_CAMERAS text: each line split at its first "="; lines
// without a name or a graph are skipped.
std::vector<CameraDevice> ParseTestCameras(const std::string& text);

}  // namespace platform::camera
