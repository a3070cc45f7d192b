#pragma once

// The camera popup under the toolbar's camera button: camera on, camera only, the device list
// (read once, when the popup is built) and the test preview. Clicks ask the store; its answers set
// the check boxes and the selected row.

#include <functional>
#include <string>
#include <vector>

#include "platform/camera/CameraDevices.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/ui/Popup.h"

namespace vistrel::ui {

// One camera the list shows: its index in the camera layer's enumeration and its name.
struct CameraRecord {
    int index;
    std::wstring name;
};

// The records of an enumeration: a device without a name cannot be shown and is left out, but it
// keeps its place, so the indexes of the devices after it still open the right camera.
std::vector<CameraRecord> CameraRecords(const std::vector<platform::camera::CameraDevice>& devices);

class CameraSetting : public Popup {
  public:
    using Enumerate = std::function<std::vector<platform::camera::CameraDevice>()>;

    explicit CameraSetting(platform::toolkit::HWND owner);
    // `enumerate` lists the cameras when the popup is built (the camera layer's list by default).
    CameraSetting(platform::toolkit::HWND owner, ActionBus& bus, Enumerate enumerate = {});

    void SetCaptureCamera(bool on);      // 59
    void SetOnlyCaptureCamera(bool on);  // 61
    void SetCameraDevice(int index);     // 63
    bool CaptureCamera() const;
    bool OnlyCaptureCamera() const;
    int SelectedDevice() const;  // the device index of the selected row, -1 for none
    const std::vector<CameraRecord>& Devices() const { return devices_; }

    void InitWindow() override;
    void Notify(platform::toolkit::TNotifyUI& msg) override;

  private:
    void TestCamera();
    platform::toolkit::CListContainerElementUI* NewRow(const std::wstring& text);

    ActionBus& bus_;
    const bool zh_;
    Enumerate enumerate_;
    std::vector<CameraRecord> devices_;
    platform::toolkit::CListContainerElementUI* noDevices_ = nullptr;
    platform::toolkit::COptionUI* camera_ = nullptr;
    platform::toolkit::COptionUI* cameraOnly_ = nullptr;
    platform::toolkit::CControlUI* test_ = nullptr;
    platform::toolkit::CListUI* list_ = nullptr;
};

}  // namespace vistrel::ui
