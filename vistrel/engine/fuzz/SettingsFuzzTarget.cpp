/*
 * Feeds arbitrary bytes to the store as its settings file and gathers every range violation.
 * LoadSettingsOnce writes the bytes to one scratch file and runs CheckedStart twice, with working
 * and with failing stub devices. Each run builds a new bus, watcher, stub devices and store, so no
 * state carries from one start to the next. Problems come from three places: notifications checked
 * as the bus sends them, the final fields checked by FieldOutOfRange, and a comparison of the
 * store against what the stub devices were told.
 */
#include "vistrel/engine/fuzz/SettingsFuzzTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/testing/ScratchDir.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/engine/Text.h"

namespace vistrel::fuzz {

namespace {

// Accepts -1 through kLastMouseStyle inclusive.
bool IsStyle(int style) {
    return style >= -1 && style <= kLastMouseStyle;
}

// The differences are computed in 64 bits so extreme corners cannot overflow. For example, right =
// INT_MAX and left = INT_MIN give 4294967295 > 0, where int arithmetic would overflow.
bool HasArea(const Rect& r) {
    return int64_t{r.right} - r.left > 0 && int64_t{r.bottom} - r.top > 0;
}

std::string Named(const char* name, const std::string& value) {
    return std::string(name) + "=" + value;
}

std::string RectText(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Devices that either all open or all fail, and remember what the store last told them.
class Devices final : public StoreDevices {
  public:
    explicit Devices(bool working) : working_(working) {}

    // A fixed desktop size, so results do not depend on the machine running the fuzzer.
    Rect desktopRect() override { return {0, 0, 1366, 768}; }
    bool openMicrophone() override { return working_; }
    void releaseMicrophone() override {}
    bool openSpeaker() override { return working_; }
    void releaseSpeaker() override {}
    void setNoiseFilter(bool on) override { noiseFilter = on; }
    void setNoiseFilterStrength(double value) override { strength = value; }
    bool openCamera(int) override { return working_; }
    void closeCamera() override {}
    void setCameraOnly(bool) override {}
    void openCameraPreview(const CameraPreviewRequest&) override {}
    void installInputHooks() override {}

    bool noiseFilter = false;
    // The -1 start is outside 0..1. If the store never sends a strength, the comparison with
    // filterWC in CheckedStart fails for any in-range level.
    double strength = -1;

  private:
    bool working_;
};

// Every notification the windows index with or draw from, checked as it is sent.
class NotificationWatcher final : public IActionListener {
  public:
    // Only these eight ids are watched; notifications with other ids are never checked.
    explicit NotificationWatcher(ActionBus& bus) {
        for (int id : {action::CaptureRectChanged, action::PointStyleChanged, action::ShapeStyleChanged,
                       action::PressStyleChanged, action::QualityChanged, action::HotkeyChanged,
                       action::DenoiseLevelChanged, action::CameraDeviceChanged})
            bus.bind(id, this);
    }

    // Each payload is cast to the type its id carries, so the cases must match the payload types
    // the bus defines for those ids.
    void onAction(int id, void* payload) override {
        switch (id) {
            case action::CaptureRectChanged:
                if (const Rect& r = *static_cast<const Rect*>(payload); !HasArea(r))
                    Report("notified captureRect", RectText(r));
                break;
            case action::PointStyleChanged:
            case action::ShapeStyleChanged:
            case action::PressStyleChanged:
                if (const int style = *static_cast<const int*>(payload); !IsStyle(style))
                    Report("notified style", std::to_string(style));
                break;
            case action::QualityChanged:
                if (const int quality = *static_cast<const int*>(payload); quality < 0 || quality > 2)
                    Report("notified quality", std::to_string(quality));
                break;
            case action::HotkeyChanged:
                if (const auto& b = *static_cast<const HotkeyBinding*>(payload);
                    b.action < 0 || b.action > 2 || !IsValidKeycode(b.keycode))
                    Report("notified hotkey", std::to_string(b.action) + ":" + b.keycode);
                break;
            case action::DenoiseLevelChanged:
                // The negated range test also reports NaN, for which both comparisons are false.
                if (const double level = *static_cast<const double*>(payload);
                    !(level >= 0.0 && level <= 1.0))
                    Report("notified filterWC", std::to_string(level));
                break;
            case action::CameraDeviceChanged:
                if (const int device = *static_cast<const int*>(payload); device < -1)
                    Report("notified device", std::to_string(device));
                break;
            default:
                break;
        }
    }

    std::string problems;

  private:
    void Report(const char* name, const std::string& value) { problems += Named(name, value) + "\n"; }
};

// Writes the bytes as the whole file; false when the file cannot be written.
bool WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
    // O_TRUNC makes each input replace the previous one entirely. Writes resume after a short
    // write and stop at the first write returning 0 or less.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return close(fd) == 0 && done == size;
}

// The watcher is bound before the store exists, so notifications sent during init are checked.
// `store` is declared after `bus` and `devices`, so it is destroyed before them.
std::string CheckedStart(const std::string& path, bool devicesWork) {
    ActionBus bus;
    NotificationWatcher watcher(bus);
    Devices devices(devicesWork);
    const auto store = std::make_unique<Store>(bus, devices);
    store->setSettingPath(AnsiToWide(path));
    store->setCameraPath(L"camera.mp4");
    store->init();

    std::string problems = watcher.problems;
    if (std::string field = FieldOutOfRange(*store); !field.empty()) problems += field + "\n";
    // The audio manager follows the store's noise filter, and failing devices leave their flags off.
    const AudioSettings& audio = store->audio();
    // The stub records whatever the store last sent, so this catches a store that changed its
    // filter fields without forwarding them.
    if (devices.noiseFilter != audio.filterMic || devices.strength != audio.filterWC)
        problems += Named("audio manager's filter", std::to_string(devices.strength)) + "\n";
    // Applies only to the failing run: a device that could not open must leave its capture flag
    // false.
    if (!devicesWork && (audio.captureMicrophone || audio.capturePlayback || store->camera().isCaptureCamera))
        problems += "a failing device left on\n";
    return problems;
}

}  // namespace

// Checks run in a fixed order and only the first violation is returned, so one bad store produces
// one line.
std::string FieldOutOfRange(const Store& s) {
    if (s.quality() < 0 || s.quality() > 2) return Named("quality", std::to_string(s.quality()));
    if (s.video().bitrate <= 0) return Named("video bitrate", std::to_string(s.video().bitrate));
    if (s.audio().bitrate <= 0) return Named("audio bitrate", std::to_string(s.audio().bitrate));
    if (s.video().frameRateIndex != 0 && s.video().frameRateIndex != 1)
        return Named("fps", std::to_string(s.video().frameRateIndex));
    if (s.video().captureMethod == 1) return Named("captureMethod", "1");
    if (!HasArea(s.video().captureRect)) return Named("captureRect", RectText(s.video().captureRect));
    for (int style : {s.mouse().pointStyle, s.mouse().pressStyle, s.mouse().shapeStyle})
        if (!IsStyle(style)) return Named("style", std::to_string(style));
    // The negated form also reports NaN.
    if (!(s.audio().filterWC >= 0.0 && s.audio().filterWC <= 1.0))
        return Named("filterWC", std::to_string(s.audio().filterWC));
    if (s.camera().device < -1) return Named("device", std::to_string(s.camera().device));
    // The three hotkeys always exist: the file may change them, never remove one or add a fourth.
    if (s.hotkeys().size() != 3) return Named("hotkeys", std::to_string(s.hotkeys().size()));
    for (const auto& [action, keycode] : s.hotkeys())
        if (action < 0 || action > 2 || !IsValidKeycode(keycode))
            return Named("hotkey", std::to_string(action) + ":" + keycode);
    return {};
}

// The static folder is created on the first call, and every input rewrites the same file in it.
std::string LoadSettingsOnce(const uint8_t* data, size_t size) {
    // One private folder for the process, removed at exit.
    static const platform::testing::ScratchDir folder("settings-fuzz");
    const std::string path = folder.File("setting.json");
    if (!WriteWhole(path, data, size)) return "the settings file could not be written\n";
    // Both starts always run and their reports are concatenated, working devices first.
    return CheckedStart(path, true) + CheckedStart(path, false);
}

}  // namespace vistrel::fuzz
