#pragma once

// What the settings popups' desktop tests share: a stand-in toolbar whose buttons toggle the
// popups, a listener that writes down every action with its payload, and the fixture with the
// program's resources and a few X questions.

#include <charconv>
#include <string>
#include <vector>

#include "platform/resources/Resources.h"
#include "platform/text/Utf8.h"
#include "platform/toolkit/Window.h"
#include "platform/toolkit/testing/DesktopTest.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/engine/Language.h"
#include "vistrel/engine/Store.h"
#include "vistrel/ui/Popup.h"

PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel::ui::testing {
using namespace platform::toolkit;

// The toolbar's part: its settings, audio and camera buttons toggle the popups.
class TestToolbar : public WindowImplBase {
  public:
    std::string GetWindowClassName() const override { return "App"; }
    int GetLayoutId() const override { return 169; }
    void Notify(TNotifyUI& msg) override {
        if (msg.sType != "click") return;
        const std::string& name = msg.pSender->GetName();
        Popup* popup = name == "settingBtn"  ? setting
                       : name == "audioBtn"  ? audio
                       : name == "cameraBtn" ? camera
                                             : nullptr;
        if (popup) popup->Toggle();
    }
    CControlUI* Button(const char* name) { return m_pm.FindControl(name); }
    // The screen point at the middle of one of its buttons.
    POINT Centre(const char* name) {
        m_pm.UpdateLayoutIfNeeded();
        RECT b = Button(name)->GetPos();
        RECT w = GetWindowRect();
        return POINT{w.left + (b.left + b.right) / 2, w.top + (b.top + b.bottom) / 2};
    }
    Popup* setting = nullptr;
    Popup* audio = nullptr;
    Popup* camera = nullptr;
};

inline std::string Describe(const bool* v) {
    return *v ? "1" : "0";
}
inline std::string Describe(const int* v) {
    return std::to_string(*v);
}
inline std::string Describe(const double* v) {
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, *v).ptr;
    return std::string(digits, end);
}
inline std::string Describe(const HotkeyBinding* b) {
    return std::to_string(b->action) + ":" + b->keycode;
}
inline std::string Describe(const wchar_t* const* text) {
    return platform::text::WideToUtf8(*text);
}
inline std::string Describe(const CameraPreviewRequest* r) {
    return platform::text::WideToUtf8(r->title) + "," + std::to_string(r->width) + "," +
           std::to_string(r->height) + "," + std::to_string(r->iconId);
}
inline std::string Describe(const Rect* r) {
    return std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
           std::to_string(r->bottom);
}
inline std::string Describe(const std::string* s) {
    return *s;
}
inline std::string Describe(const NoPayload*) {
    return {};
}
inline std::string Describe(const AlertAction* a) {
    return platform::text::WideToUtf8(a->text ? a->text : L"");
}

// Writes down every action of a bus as "id" or "id:payload".
class ActionLog : public IActionListener {
  public:
    explicit ActionLog(ActionBus& bus) {
        for (int id : kActionIds) bus.bind(id, this);
    }
    void onAction(int action, void* payload) override {
        std::string detail;
        switch (action) {
#define VISTREL_DESCRIBE(name, id, payloadType)                                               \
    case id:                                                                                  \
        if (payload) detail = Describe(static_cast<const ActionPayload<id>::type*>(payload)); \
        break;
            VISTREL_ACTIONS(VISTREL_DESCRIBE)
#undef VISTREL_DESCRIBE
            default:
                break;
        }
        entries.push_back(std::to_string(action) + (detail.empty() ? "" : ":" + detail));
    }
    // The entries since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(entries);
        return taken;
    }
    std::vector<std::string> entries;
};

// The store's devices with nothing behind them; tests override what they need.
class QuietDevices : public StoreDevices {
  public:
    Rect desktopRect() override { return Rect{0, 0, 1280, 720}; }
    bool openMicrophone() override { return false; }
    void releaseMicrophone() override {}
    bool openSpeaker() override { return false; }
    void releaseSpeaker() override {}
    void setNoiseFilter(bool) override {}
    void setNoiseFilterStrength(double) override {}
    bool openCamera(int) override { return false; }
    void closeCamera() override {}
    void setCameraOnly(bool) override {}
    void openCameraPreview(const CameraPreviewRequest&) override {}
    void installInputHooks() override {}
};

class PopupDesktopTest : public platform::toolkit::testing::DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        CPaintManagerUI::SetResourceTable(&VistrelResources());
        SetUiLanguage(0);
    }
    void TearDown() override {
        SetUiLanguage(0);
        CPaintManagerUI::SetResourceTable(nullptr);
        DesktopTest::TearDown();
    }
    bool Click(POINT p) {
        return Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"});
    }
    // A click at a point of `window` (window coordinates).
    bool ClickIn(const CWindowWnd& window, int x, int y) {
        RECT r = window.GetWindowRect();
        return Click(POINT{r.left + x, r.top + y});
    }
    // Wheel notches down (positive) over a point of `window`.
    bool ScrollIn(const CWindowWnd& window, int x, int y, int notches) {
        RECT r = window.GetWindowRect();
        return Xdotool({"mousemove", std::to_string(r.left + x), std::to_string(r.top + y), "click",
                        "--repeat", std::to_string(notches), "--delay", "10", "5"});
    }
    // Whether the server has the window mapped (not just what the toolkit believes).
    bool MappedOnServer(HWND window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(connection->Get(), window, &attributes)) return false;
        return attributes.map_state != IsUnmapped;
    }
    // The toolbar, shown at `at` (384 x 96).
    void OpenToolbar(TestToolbar& toolbar, POINT at) {
        ASSERT_TRUE(toolbar.Create(0, L"Screen Capturer", WS_POPUP, 0x02000008));
        toolbar.MoveWindow(RECT{at.x, at.y, at.x + 384, at.y + 96});
        toolbar.ShowWindow(true, true);
        ASSERT_TRUE(RunUntil([&] { return ScreenPixel(at.x + 5, at.y + 50) == 0xFFFFFF; }));
    }
    // Builds a popup as the toolbar does: its window, its anchor, hidden.
    void Attach(TestToolbar& toolbar, Popup& popup, Popup*& slot, const char* button) {
        ASSERT_TRUE(popup.CreatePopup());
        popup.SetAnchor(toolbar.Button(button));
        popup.Hide();
        slot = &popup;
    }
};

}  // namespace vistrel::ui::testing
