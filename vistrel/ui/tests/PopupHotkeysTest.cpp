// The hotkey fields of the settings popup with the real store and the real input hooks: typing a
// key binds it through the store while the global hotkeys are off, and closing the popup turns them
// on again even though the field never lost the focus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vistrel/engine/InputManager.h"
#include "vistrel/engine/Store.h"
#include "vistrel/ui/SettingPopup.h"
#include "vistrel/ui/tests/PopupTestKit.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;
using testing::ActionLog;
using testing::TestToolbar;

// The store's devices: nothing to open, the hooks real.
class HookedDevices final : public testing::QuietDevices {
  public:
    HookedDevices(InputManager& input, EventLoop& loop, std::string display)
        : input_(input), loop_(loop), display_(std::move(display)) {}
    void installInputHooks() override { input_.install(loop_, display_); }

  private:
    InputManager& input_;
    EventLoop& loop_;
    std::string display_;
};

// Stands in for the recording controller's hotkey rule: ignored while the hotkeys are off, else the
// first binding in ascending action order that matches decides; action 0 starts.
class StartCounter : public IActionListener {
  public:
    explicit StartCounter(const Store& store) : store_(store) {}
    void onAction(int, void* payload) override {
        ++presses;
        const auto& keycode = *static_cast<const std::string*>(payload);
        if (!store_.hotkeysEnabled()) return;
        for (const auto& [action, bound] : store_.hotkeys())
            if (bound == keycode) {
                if (action == 0) ++starts;
                return;
            }
    }
    int presses = 0;
    int starts = 0;

  private:
    const Store& store_;
};

class PopupHotkeysTest : public testing::PopupDesktopTest {};

TEST_F(PopupHotkeysTest, ATypedHotkeyIsBoundByTheStoreAndStartsOnlyOnceThePopupIsClosed) {
    ActionBus bus;
    TestToolbar toolbar;
    OpenToolbar(toolbar, POINT{100, 100});
    SettingPopup s(toolbar.GetHWND(), bus);
    // What the start field shows when each request reaches the bus, before the store answers it.
    struct Probe : IActionListener {
        SettingPopup* popup;
        std::vector<std::wstring> textAtRequest;
        void onAction(int, void*) override { textAtRequest.push_back(popup->HotkeyText(0)); }
    } probe;
    probe.popup = &s;
    bus.bind(action::SetHotkey, &probe);
    InputManager input(bus, CursorOverlay::instance());
    HookedDevices devices(input, *loop, xvfb.Display());
    Store store(bus, devices);
    ASSERT_TRUE(input.installed());
    struct Router : IActionListener {
        SettingPopup* popup;
        void onAction(int, void* payload) override {
            popup->SetHotkey(*static_cast<HotkeyBinding*>(payload));
        }
    } router;
    router.popup = &s;
    bus.bind(action::HotkeyChanged, &router);
    StartCounter controller(store);
    bus.bind(action::HotkeyPressed, &controller);
    ActionLog log(bus);
    Attach(toolbar, s, toolbar.setting, "settingBtn");
    store.setHotkey(0, "000119");
    store.setHotkey(1, "000120");
    store.setHotkey(2, "000121");
    EXPECT_EQ(s.HotkeyText(0), L"F8");
    EXPECT_EQ(s.HotkeyText(2), L"F10");

    ASSERT_TRUE(Click(toolbar.Centre("settingBtn")));
    ASSERT_TRUE(RunUntil([&] { return s.IsShown() && MappedOnServer(s.GetHWND()); }));
    ASSERT_TRUE(ClickIn(s, 152 + 38, 24));
    log.Take();
    ASSERT_TRUE(ClickIn(s, 144 + 90, 60 + 16));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"70"});
    EXPECT_FALSE(store.hotkeysEnabled());

    // F8, the start key, only rebinds itself while the field has the focus.
    ASSERT_TRUE(Xdotool({"key", "F8"}));
    ASSERT_TRUE(RunUntil([&] { return controller.presses >= 1; }));
    EXPECT_EQ(controller.starts, 0);

    probe.textAtRequest.clear();
    ASSERT_TRUE(Xdotool({"key", "ctrl+shift+F7"}));
    ASSERT_TRUE(RunUntil([&] { return s.HotkeyText(0) == L"Ctrl Shift F7"; }));
    EXPECT_EQ(store.hotkeys().at(0), "110118");
    ASSERT_FALSE(probe.textAtRequest.empty());
    EXPECT_NE(probe.textAtRequest.back(), L"Ctrl Shift F7") << "the field wrote its own text";
    const std::vector<std::string> typed = log.Take();
    ASSERT_FALSE(typed.empty());
    std::vector<std::string> requests;
    for (const std::string& e : typed)
        if (e.rfind("16:", 0) == 0) requests.push_back(e);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), "16:0:110118");
    EXPECT_EQ(controller.starts, 0);

    // Its own button hides the popup while the field still has the focus: the hotkeys are back.
    ASSERT_TRUE(Click(toolbar.Centre("settingBtn")));
    ASSERT_TRUE(RunUntil([&] { return !s.IsShown(); }));
    EXPECT_FALSE(MappedOnServer(s.GetHWND()));
    EXPECT_TRUE(store.hotkeysEnabled());
    const int before = controller.presses;
    ASSERT_TRUE(Xdotool({"key", "ctrl+shift+F7"}));
    EXPECT_TRUE(RunUntil([&] { return controller.starts == 1; }));
    // The old start key no longer starts anything.
    ASSERT_TRUE(Xdotool({"key", "F8"}));
    ASSERT_TRUE(RunUntil([&] { return controller.presses >= before + 4; }));
    EXPECT_EQ(controller.starts, 1);
    input.uninstall();
}

}  // namespace
}  // namespace vistrel::ui
