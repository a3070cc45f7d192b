/*
 * Builds the camera list from the /dev/video* nodes, asking each through a V4L2 capability query,
 * and adds virtual cameras parsed from the environment. ListCameraDevices sorts the nodes
 * numerically, keeps those DescribeNode accepts, then appends the ParseTestCameras results, so a
 * camera's index is its position in the returned list.
 */
#include "platform/camera/CameraDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform::camera {
namespace {

// The node's capture ability and card name; a node that cannot be asked still counts (its name
// is then the node's path), so the indexes of the nodes after it do not move.
bool DescribeNode(const std::string& path, CameraDevice* device) {
    device->format = "video4linux2";
    device->url = path;
    device->name = path;
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // A node that cannot be opened is kept under its path as name.
    if (fd < 0) return true;
    v4l2_capability caps{};
    const bool asked = ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    close(fd);
    if (!asked) return true;
    const uint32_t deviceCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    // This is the only rejection: a node that answered but cannot capture video.
    if (!(deviceCaps & V4L2_CAP_VIDEO_CAPTURE)) return false;
    const char* card = reinterpret_cast<const char*>(caps.card);
    // The card field is a fixed array that may fill up without a terminator, so strnlen bounds the
    // read.
    const std::string name(card, strnlen(card, sizeof caps.card));
    if (!name.empty()) device->name = name;
    return true;
}

}  // namespace

std::vector<CameraDevice> ParseTestCameras(const std::string& text) {
    std::vector<CameraDevice> devices;
    size_t start = 0;
    // The `<=` lets a last line without a newline be read. Text ending in "\n" gives one final
    // empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        // For example, "cam=testsrc\r" gives {cam, lavfi, testsrc}, while "=x", "x=" and a line
        // with no "=" are skipped.
        if (equals != std::string::npos && equals > 0 && equals + 1 < line.size())
            devices.push_back({line.substr(0, equals), "lavfi", line.substr(equals + 1)});
        start = end + 1;
    }
    return devices;
}

std::vector<CameraDevice> ListCameraDevices() {
    std::vector<std::pair<long, std::string>> nodes;
    std::error_code error;
    // The error_code form makes an unreadable /dev yield no nodes instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        // Only names of the form video<N> are taken. "video" itself and "video-x" (whose strtol
        // stops at '-') are skipped.
        if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
        char* end = nullptr;
        const long number = std::strtol(name.c_str() + 5, &end, 10);
        if (*end != '\0' || number < 0) continue;
        nodes.emplace_back(number, entry.path().string());
    }
    // Pairs sort by number first, so video2 comes before video10.
    std::sort(nodes.begin(), nodes.end());
    std::vector<CameraDevice> devices;
    for (const auto& node : nodes) {
        CameraDevice device;
        if (DescribeNode(node.second, &device)) devices.push_back(std::move(device));
    }
    if (const char* tests = std::getenv(kTestCamerasVariable)) {
        for (CameraDevice& device : ParseTestCameras(tests)) devices.push_back(std::move(device));
    }
    return devices;
}

}  // namespace platform::camera
