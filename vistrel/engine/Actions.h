#pragma once

// Every action the windows and the engine exchange over the ActionBus, with the type its payload
// points to. The payload is passed by address (null for the actions without one), belongs to the
// sender and is valid only during the dispatch.

#include <cstdint>
#include <functional>
#include <string>

namespace vistrel {

// A rectangle in desktop coordinates before display scaling.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct HotkeyBinding {
    int action = 0;
    std::string keycode;  // six characters: three modifier flags and a three-digit virtual-key code
};

struct AlertAction {
    const wchar_t* text = nullptr;
    std::function<void()> callback;  // run when the user clicks the message's action
    int tickMs = 1000;
    int lifetimeMs = 10000;
};

// The camera preview window's request (the module handle of the original has no counterpart here).
struct CameraPreviewRequest {
    std::wstring title;
    int32_t width = 640;
    int32_t height = 480;
    int32_t iconId = 0;
};

struct NoPayload {};  // the action carries a null payload

static_assert(sizeof(bool) == 1, "flag payloads are 8-bit booleans");

// X(name, id, payload type)
#define VISTREL_ACTIONS(X)                                     \
    X(SetCaptureRect, 3, Rect)                                 \
    X(SetCaptureMicrophone, 10, bool)                          \
    X(SetCapturePlayback, 11, bool)                            \
    X(SetPointStyle, 12, int)                                  \
    X(SetShapeStyle, 13, int)                                  \
    X(SetPressStyle, 14, int)                                  \
    X(SetQuality, 15, int)                                     \
    X(SetHotkey, 16, HotkeyBinding)                            \
    X(ChooseAreaPreset, 17, int)                               \
    X(CaptureMethodChanged, 18, int)                           \
    X(CaptureRectChanged, 20, Rect)                            \
    X(CaptureMicrophoneChanged, 27, bool)                      \
    X(CapturePlaybackChanged, 28, bool)                        \
    X(PointStyleChanged, 29, int)                              \
    X(ShapeStyleChanged, 30, int)                              \
    X(PressStyleChanged, 31, int)                              \
    X(QualityChanged, 32, int)                                 \
    X(HotkeyChanged, 33, HotkeyBinding)                        \
    X(RecordingStarted, 34, NoPayload)                         \
    X(RecordingPaused, 35, NoPayload)                          \
    X(RecordingResumed, 36, NoPayload)                         \
    X(RecordingStopping, 37, NoPayload)                        \
    X(RecordingPrepared, 38, NoPayload)                        \
    X(StartRequested, 39, NoPayload)                           \
    X(CountdownFinished, 40, NoPayload)                        \
    X(StopRequested, 43, NoPayload) /* any payload; ignored */ \
    X(PauseToggleRequested, 44, NoPayload)                     \
    X(HotkeyPressed, 45, std::string)                          \
    X(SetDenoise, 46, bool)                                    \
    X(SetDenoiseLevel, 48, double)                             \
    X(DenoiseChanged, 51, bool)                                \
    X(DenoiseLevelChanged, 53, double)                         \
    X(SetCaptureCamera, 58, bool)                              \
    X(CaptureCameraChanged, 59, bool)                          \
    X(SetOnlyCaptureCamera, 60, bool)                          \
    X(OnlyCaptureCameraChanged, 61, bool)                      \
    X(SelectCameraDevice, 62, int)                             \
    X(CameraDeviceChanged, 63, int)                            \
    X(ShowAlert, 64, const wchar_t*)                           \
    X(TestCamera, 66, CameraPreviewRequest)                    \
    X(ShowAlertWithAction, 67, AlertAction)                    \
    X(SaveSettings, 68, NoPayload)                             \
    X(EnableHotkeys, 69, NoPayload)                            \
    X(DisableHotkeys, 70, NoPayload)

namespace action {
#define VISTREL_ACTION_ID(name, id, type) inline constexpr int name = id;
VISTREL_ACTIONS(VISTREL_ACTION_ID)
#undef VISTREL_ACTION_ID
}  // namespace action

// ActionPayload<action::X>::type is what X's payload points to.
template <int Id>
struct ActionPayload;
#define VISTREL_ACTION_PAYLOAD(name, id, payload) \
    template <>                                   \
    struct ActionPayload<id> {                    \
        using type = payload;                     \
    };
VISTREL_ACTIONS(VISTREL_ACTION_PAYLOAD)
#undef VISTREL_ACTION_PAYLOAD

// Every action id, ascending.
inline constexpr int kActionIds[] = {
#define VISTREL_ACTION_LIST(name, id, type) id,
    VISTREL_ACTIONS(VISTREL_ACTION_LIST)
#undef VISTREL_ACTION_LIST
};

// The action's name ("SetCaptureRect"), or null for an id that is not used.
const char* ActionName(int id);

}  // namespace vistrel
