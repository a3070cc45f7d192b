/*
 * Owns the toolbar, picker and capture-frame windows, and listens on the action bus for fifteen
 * notifications. init creates the three windows hidden and then hands each one the handles of the
 * others. setStore gives the toolbar lambdas that read the store by reference. onAction casts each
 * payload to the type its action id carries and forwards it to the matching window or popup.
 * Popups the toolbar has not built yet are skipped.
 */
#include "vistrel/ui/ViewWrapper.h"

#include "platform/resources/Resources.h"
#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/PaintManager.h"
#include "vistrel/engine/Language.h"
#include "vistrel/engine/Store.h"
#include "vistrel/ui/Alert.h"
#include "vistrel/ui/AppWin.h"
#include "vistrel/ui/AudioSetting.h"
#include "vistrel/ui/CameraSetting.h"
#include "vistrel/ui/CaptureAreaWin.h"
#include "vistrel/ui/Detection.h"
#include "vistrel/ui/SettingPopup.h"

// init installs this table into the paint manager before any window is created.
PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel::ui {
using namespace platform::toolkit;

namespace {
// Copies the engine's Rect field by field into the toolkit's RECT.
RECT ToRect(const Rect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}
}  // namespace

ViewWrapper::ViewWrapper(ActionBus& bus)
    : app_(std::make_unique<AppWin>(bus)),
      detection_(std::make_unique<Detection>()),
      frame_(std::make_unique<CaptureAreaWin>()) {
    // The recording notifications handled in onAction are not bound here.
    for (int id :
         {action::CaptureRectChanged, action::CaptureMicrophoneChanged, action::CapturePlaybackChanged,
          action::PointStyleChanged, action::ShapeStyleChanged, action::PressStyleChanged,
          action::QualityChanged, action::HotkeyChanged, action::DenoiseChanged, action::DenoiseLevelChanged,
          action::CaptureCameraChanged, action::OnlyCaptureCameraChanged, action::CameraDeviceChanged,
          action::ShowAlert, action::ShowAlertWithAction})
        bus.bind(id, this);
}

ViewWrapper::~ViewWrapper() = default;

int ViewWrapper::init(platform::x11::DisplayConnection& display, EventLoop& loop) {
    // The desktop is set up only on the first call; later calls reuse it.
    if (!Desktop::Get()) Desktop::Init(&display, &loop);
    CPaintManagerUI::SetResourceTable(&VistrelResources());

    // The toolbar's title follows the UI language.
    app_->Create(0, UiIsChinese() ? L"屏幕录制" : L"Screen Capturer", WS_POPUP, 0x02000008);
    app_->SetIcon(181);
    app_->ShowWindow(false, false);
    detection_->Create(0, L"detection", WS_POPUP, 0);
    detection_->ShowWindow(false, false);
    // A child of the desktop: with X the root window is every top-level window's parent already.
    frame_->Create(0, L"capture", WS_POPUP, 0);
    frame_->ShowWindow(false, false);

    // The handles exist only after all three Create calls. The toolbar learns the picker and the
    // frame, and both of those learn the toolbar.
    app_->SetPickerWindow(detection_->GetHWND());
    app_->SetFrameWindow(frame_->GetHWND());
    detection_->SetToolbar(app_->GetHWND());
    frame_->SetToolbar(app_->GetHWND());
    return 1;
}

void ViewWrapper::setStore(const Store& store) {
    // Both lambdas capture the store by reference, so it must outlive the toolbar's reads. A
    // hotkey with no binding reads as an empty string.
    app_->SetStore(StoreReader{[&store] { return store.state(); },
                               [&store](int action) {
                                   auto it = store.hotkeys().find(action);
                                   return it == store.hotkeys().end() ? std::string() : it->second;
                               }});
}

void ViewWrapper::setExit(std::function<void()> exit) {
    app_->SetExit(std::move(exit));
}

void ViewWrapper::requestClose() {
    app_->SendMessage(WM_CLOSE);
}

void ViewWrapper::onAction(int action, void* payload) {
    AppWin& app = *app_;
    switch (action) {
        case action::CaptureRectChanged:
            // The same rectangle places the toolbar beside the area and moves the frame onto it.
            app.PlaceBeside(ToRect(*static_cast<Rect*>(payload)));
            frame_->SetArea(ToRect(*static_cast<Rect*>(payload)));
            break;
        case action::CaptureMicrophoneChanged:
            // The audio popup may not exist yet; the value is then dropped here.
            if (app.Audio()) app.Audio()->SetCaptureMicrophone(*static_cast<bool*>(payload));
            break;
        case action::CapturePlaybackChanged:
            if (app.Audio()) app.Audio()->SetCapturePlayback(*static_cast<bool*>(payload));
            break;
        case action::PointStyleChanged:
            // Style, quality and hotkey values reach the settings popup only if the toolbar has
            // one.
            if (app.Settings()) app.Settings()->SetPointStyle(*static_cast<int*>(payload));
            break;
        case action::ShapeStyleChanged:
            if (app.Settings()) app.Settings()->SetShapeStyle(*static_cast<int*>(payload));
            break;
        case action::PressStyleChanged:
            if (app.Settings()) app.Settings()->SetPressStyle(*static_cast<int*>(payload));
            break;
        case action::QualityChanged:
            if (app.Settings()) app.Settings()->SetQuality(*static_cast<int*>(payload));
            break;
        case action::HotkeyChanged:
            if (app.Settings()) app.Settings()->SetHotkey(*static_cast<HotkeyBinding*>(payload));
            break;
        case action::RecordingStarted:
            app.OnStarted();
            // The frame blinks while recording runs, and it stops on pause and before the toolbar
            // handles stopping.
            frame_->StartBlinking();
            break;
        case action::RecordingPaused:
            app.OnPaused();
            frame_->StopBlinking();
            break;
        case action::RecordingResumed:
            app.OnResumed();
            frame_->StartBlinking();
            break;
        case action::RecordingStopping:
            frame_->StopBlinking();
            app.OnStopping();
            break;
        case action::RecordingPrepared:
            // When preparing, the frame is locked and the picker closed before the toolbar is
            // told.
            frame_->LockForRecording();
            detection_->Close();
            app.OnPrepared();
            break;
        case action::DenoiseChanged:
            if (app.Audio()) app.Audio()->SetDenoise(*static_cast<bool*>(payload));
            break;
        case action::DenoiseLevelChanged:
            if (app.Audio()) app.Audio()->SetDenoiseLevel(*static_cast<double*>(payload));
            break;
        case action::CaptureCameraChanged:
            if (app.Camera()) app.Camera()->SetCaptureCamera(*static_cast<bool*>(payload));
            break;
        case action::OnlyCaptureCameraChanged:
            if (app.Camera()) app.Camera()->SetOnlyCaptureCamera(*static_cast<bool*>(payload));
            break;
        case action::CameraDeviceChanged:
            if (app.Camera()) app.Camera()->SetCameraDevice(*static_cast<int*>(payload));
            break;
        case action::ShowAlert: {
            const wchar_t* text = *static_cast<const wchar_t**>(payload);
            // A plain alert ticks every 1000 ms, lives 3000 ms and has no callback; a null text
            // shows as empty.
            new Alert(1000, 3000, text ? text : L"", nullptr);  // frees itself when it closes
            break;
        }
        case action::ShowAlertWithAction: {
            // This request brings its own timings and callback, and a null text again becomes
            // empty.
            const auto& request = *static_cast<AlertAction*>(payload);
            new Alert(request.tickMs, request.lifetimeMs, request.text ? request.text : L"",
                      request.callback);
            break;
        }
        // Any other id is ignored.
        default:
            break;
    }
}

}  // namespace vistrel::ui
