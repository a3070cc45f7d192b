#include "vistrel/ui/CameraSetting.h"

#include <algorithm>

#include "platform/text/Utf8.h"
#include "vistrel/engine/Language.h"

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {

constexpr uint16_t kLayout = 191;
constexpr int kWidth = 144;
constexpr int kRowHeight = 32;
constexpr int kFixedHeight = 134;  // everything but the rows
constexpr const wchar_t* kPreviewTitle = L"测试摄像头";
constexpr int kPreviewIcon = 181;

}  // namespace

std::vector<CameraRecord> CameraRecords(const std::vector<platform::camera::CameraDevice>& devices) {
    std::vector<CameraRecord> records;
    for (size_t i = 0; i < devices.size(); ++i)
        if (!devices[i].name.empty())
            records.push_back({static_cast<int>(i), platform::text::Utf8ToWide(devices[i].name)});
    return records;
}

CameraSetting::CameraSetting(HWND owner) : CameraSetting(owner, ActionBus::instance()) {}

CameraSetting::CameraSetting(HWND owner, ActionBus& bus, Enumerate enumerate)
    : Popup(owner, kLayout), bus_(bus), zh_(UiIsChinese()), enumerate_(std::move(enumerate)) {
    if (!enumerate_) enumerate_ = [] { return platform::camera::ListCameraDevices(); };
}

CListContainerElementUI* CameraSetting::NewRow(const std::wstring& text) {
    auto* label = new CLabelUI;
    label->SetText(text);
    label->SetFont(0);
    label->SetTextColor(0xFF555555);
    label->SetTextPadding(RECT{12, 0, 12, 0});
    label->SetAttribute("endellipsis", "true");
    label->SetMouseEnabled(false);
    auto* row = new CListContainerElementUI;
    row->SetFixedHeight(kRowHeight);
    row->Add(label);
    return row;
}

void CameraSetting::InitWindow() {
    devices_ = CameraRecords(enumerate_());
    list_ = FindAs<CListUI>("deviceList", "List");
    noDevices_ = NewRow(zh_ ? L"找不到设备" : L"No devices");
    noDevices_->SetMouseEnabled(false);
    if (list_) {
        if (devices_.empty()) {
            list_->Add(noDevices_);
        } else {
            for (const CameraRecord& device : devices_) list_->Add(NewRow(device.name));
            list_->SelectItem(0);
            if (CControlUI* first = list_->GetItemAt(0)) first->SetFocus();
        }
    }
    // The list never had the "No devices" row: it is ours to free.
    if (!list_ || !devices_.empty()) {
        delete noDevices_;
        noDevices_ = nullptr;
    }
    const int rows = std::max<int>(static_cast<int>(devices_.size()), 1);
    ResizeClient(kWidth, kRowHeight * rows + kFixedHeight);

    camera_ = FindAs<COptionUI>("captureCamera", "Option");
    cameraOnly_ = FindAs<COptionUI>("onlyCaptureCamera", "Option");
    test_ = m_pm.FindControl("testCamera");
    if (CControlUI* c = m_pm.FindControl("captureCameraCaption"))
        c->SetText(zh_ ? L"捕获摄像头" : L"Capture camera");
    if (CControlUI* c = m_pm.FindControl("onlyCaptureCameraCaption"))
        c->SetText(zh_ ? L"只采集摄像头" : L"Only capture camera");
    if (test_) test_->SetText(zh_ ? L"测试摄像头" : L"Test camera");
}

void CameraSetting::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    if (msg.sType == "selectchanged") {
        if (msg.pSender == camera_) {
            bool on = camera_->IsSelected();
            bus_.dispatch<action::SetCaptureCamera>(&on);
        } else if (msg.pSender == cameraOnly_) {
            bool on = cameraOnly_->IsSelected();
            bus_.dispatch<action::SetOnlyCaptureCamera>(&on);
        }
    } else if (msg.sType == "itemselect" && msg.pSender == list_) {
        const size_t row = static_cast<size_t>(msg.wParam);
        if (row < devices_.size()) {
            int index = devices_[row].index;
            bus_.dispatch<action::SelectCameraDevice>(&index);
        }
    } else if (msg.sType == "click" && msg.pSender == test_) {
        TestCamera();
    }
}

void CameraSetting::TestCamera() {
    if (!camera_ || !camera_->IsSelected()) return;
    if (SelectedDevice() < 0) {
        const wchar_t* text = zh_ ? L"请选择摄像头设备" : L"Please select a camera device";
        bus_.dispatch<action::ShowAlert>(&text);
        return;
    }
    // The preview window's title is the Chinese one in both languages.
    CameraPreviewRequest request{kPreviewTitle, 640, 480, kPreviewIcon};
    bus_.dispatch<action::TestCamera>(&request);
}

void CameraSetting::SetCaptureCamera(bool on) {
    if (camera_ && camera_->IsSelected() != on) camera_->Selected(on);
    if (!list_) return;
    list_->SetMouseEnabled(on);
    // A row takes its own clicks, so each device row follows the list; "No devices" never reacts.
    for (int i = 0; i < list_->GetCount(); ++i)
        if (CControlUI* row = list_->GetItemAt(i); row != noDevices_) row->SetMouseEnabled(on);
}

void CameraSetting::SetOnlyCaptureCamera(bool on) {
    if (cameraOnly_ && cameraOnly_->IsSelected() != on) cameraOnly_->Selected(on);
}

void CameraSetting::SetCameraDevice(int index) {
    if (!list_ || index == SelectedDevice()) return;
    auto held = std::find_if(devices_.begin(), devices_.end(),
                             [index](const CameraRecord& r) { return r.index == index; });
    if (held == devices_.end()) {
        list_->SelectItem(-1);
        return;
    }
    const int row = static_cast<int>(held - devices_.begin());
    list_->SelectItem(row);
    if (CControlUI* selected = list_->GetItemAt(row)) selected->SetFocus();
}

bool CameraSetting::CaptureCamera() const {
    return camera_ && camera_->IsSelected();
}

bool CameraSetting::OnlyCaptureCamera() const {
    return cameraOnly_ && cameraOnly_->IsSelected();
}

int CameraSetting::SelectedDevice() const {
    if (!list_) return -1;
    const int row = list_->GetCurSel();
    return row >= 0 && static_cast<size_t>(row) < devices_.size() ? devices_[static_cast<size_t>(row)].index
                                                                  : -1;
}

}  // namespace vistrel::ui
