// The store's answers sent into the three settings popups, hidden and shown: what each one marks,
// selects and writes, what it dispatches in turn (selecting by code notifies as a click does), and
// that a hidden popup is neither mapped nor given the focus by any of it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vistrel/ui/AudioSetting.h"
#include "vistrel/ui/CameraSetting.h"
#include "vistrel/ui/SettingPopup.h"
#include "vistrel/ui/tests/PopupTestKit.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;
using testing::ActionLog;
using testing::TestToolbar;

// The border colour of a selected item; Marked also requires every other item to have kPlain.
constexpr uint32_t kMarked = 0xFF0093F3;
// Its alpha byte is zero.
constexpr uint32_t kPlain = 0x00FFFFFF;

// Three devices give rows 0 to 2, so row 7 in the last case does not exist.
std::vector<platform::camera::CameraDevice> ThreeCameras() {
    return {{"Cam A", "lavfi", "x"}, {"Cam B", "lavfi", "x"}, {"Cam C", "lavfi", "x"}};
}

class PopupNotificationsTest : public testing::PopupDesktopTest {
  protected:
    // Which controls of a panel carry the selection border: "none" for the none button, else the
    // item indexes.
    static std::vector<std::string> Marked(SettingPopup& s, const char* panel, const char* none) {
        // The none button comes first, as "none", followed by the marked item indexes in ascending
        // order.
        std::vector<std::string> marked;
        // A null name skips the none button, as for the quality panel, which has none;
        // FindControl's result is used without a check.
        if (none && s.m_pm.FindControl(none)->GetBorderColor() == kMarked) marked.push_back("none");
        auto* items = static_cast<CContainerUI*>(s.m_pm.FindControl(panel)->GetInterface("Container"));
        for (int i = 0; i < items->GetCount(); ++i) {
            uint32_t c = items->GetItemAt(i)->GetBorderColor();
            if (c == kMarked) marked.push_back(std::to_string(i));
            // Any colour other than the two known ones is reported as a failure of its own, so a
            // stray colour cannot pass as unmarked.
            EXPECT_TRUE(c == kMarked || c == kPlain) << panel << " item " << i;
        }
        return marked;
    }
};

TEST_F(PopupNotificationsTest, EachAnswerShowsInItsPopupShownOrHiddenWithoutMappingAHiddenOne) {
    // Runs every case twice, with nothing shown and then with the case's popup shown, each pass on
    // a fresh bus, toolbar and three popups.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        ActionBus bus;
        ActionLog log(bus);
        TestToolbar toolbar;
        OpenToolbar(toolbar, POINT{100, 100});
        SettingPopup s(toolbar.GetHWND(), bus);
        AudioSetting a(toolbar.GetHWND(), bus);
        CameraSetting c(toolbar.GetHWND(), bus, ThreeCameras);
        Attach(toolbar, s, toolbar.setting, "settingBtn");
        Attach(toolbar, a, toolbar.audio, "audioBtn");
        Attach(toolbar, c, toolbar.camera, "cameraBtn");
        // Before any answer, the three style getters report -2 and the quality getter -1, so the
        // first case starts from a state that none of the cases sets.
        ASSERT_EQ(s.PointStyle(), -2);
        ASSERT_EQ(s.ShapeStyle(), -2);
        ASSERT_EQ(s.PressStyle(), -2);
        ASSERT_EQ(s.Quality(), -1);
        // Drops whatever the construction and Attach calls dispatched, so each case's expected
        // list holds only what its answer sends.
        log.Take();
        auto* mic = static_cast<CheckBoxButton*>(a.m_pm.FindControl("captureMic"));
        auto* pla = static_cast<CheckBoxButton*>(a.m_pm.FindControl("capturePla"));
        CControlUI* wc = a.m_pm.FindControl("wc");
        // True only when the device list and every one of its rows accept mouse input.
        auto rowsReact = [&] {
            auto* list =
                static_cast<CContainerUI*>(c.m_pm.FindControl("deviceList")->GetInterface("Container"));
            bool all = true;
            for (int i = 0; i < list->GetCount(); ++i) all = all && list->GetItemAt(i)->IsMouseEnabled();
            return all && list->IsMouseEnabled();
        };
        using Marks = std::vector<std::string>;
        // A case names its popup, sends one answer, checks the result, and lists the actions it
        // expects back; the default is none.
        struct Case {
            const char* name;
            Popup* popup;
            std::function<void()> send;
            std::function<void()> check;
            std::vector<std::string> dispatched = {};
        } cases[] = {
            {"29 8 marks item 8", &s, [&] { s.SetPointStyle(8); },
             [&] { EXPECT_EQ(Marked(s, "pointStylePanel", "pointNone"), Marks{"8"}); }},
            {"29 8 again changes nothing", &s, [&] { s.SetPointStyle(8); },
             [&] { EXPECT_EQ(Marked(s, "pointStylePanel", "pointNone"), Marks{"8"}); }},
            {"29 -1 moves the mark to the none button", &s, [&] { s.SetPointStyle(-1); },
             [&] { EXPECT_EQ(Marked(s, "pointStylePanel", "pointNone"), Marks{"none"}); }},
            {"29 12 (no such item) clears", &s, [&] { s.SetPointStyle(12); },
             [&] {
                 // An index with no item clears every mark, none button included, but the getter
                 // still returns 12.
                 EXPECT_EQ(Marked(s, "pointStylePanel", "pointNone"), Marks{});
                 EXPECT_EQ(s.PointStyle(), 12);
             }},
            {"29 3 after that marks 3 alone", &s, [&] { s.SetPointStyle(3); },
             [&] { EXPECT_EQ(Marked(s, "pointStylePanel", "pointNone"), Marks{"3"}); }},
            {"30 marks the shape panel only", &s, [&] { s.SetShapeStyle(2); },
             [&] {
                 EXPECT_EQ(Marked(s, "shapeStylePanel", "shapeNone"), Marks{"2"});
                 EXPECT_EQ(Marked(s, "pressStylePanel", "pressNone"), Marks{});
                 EXPECT_EQ(Marked(s, "pointStylePanel", "pointNone"), Marks{"3"});
             }},
            {"31 -1 marks the press none button", &s, [&] { s.SetPressStyle(-1); },
             [&] {
                 EXPECT_EQ(Marked(s, "pressStylePanel", "pressNone"), Marks{"none"});
                 EXPECT_EQ(Marked(s, "shapeStylePanel", "shapeNone"), Marks{"2"});
             }},
            {"32 1 marks quality 1", &s, [&] { s.SetQuality(1); },
             [&] { EXPECT_EQ(Marked(s, "qualityPanel", nullptr), Marks{"1"}); }},
            {"32 -1 marks nothing", &s, [&] { s.SetQuality(-1); },
             [&] {
                 EXPECT_EQ(Marked(s, "qualityPanel", nullptr), Marks{});
                 EXPECT_EQ(s.Quality(), -1);
             }},
            {"33 shows the key's name", &s,
             [&] {
                 // With no binding set for row 0 in this pass, row 0 keeps an empty text, which
                 // the next case relies on.
                 s.SetHotkey(HotkeyBinding{2, "101119"});
             },
             [&] { EXPECT_EQ(s.HotkeyText(2), L"Ctrl Alt F8"); }},
            {"33 for rows beyond 0-2 is ignored", &s,
             [&] {
                 s.SetHotkey(HotkeyBinding{3, "000120"});
                 s.SetHotkey(HotkeyBinding{-1, "000120"});
             },
             [&] {
                 // Rows 3 and -1 are out of range, so row 0 stays empty and row 2 keeps the
                 // previous case's text.
                 EXPECT_EQ(s.HotkeyText(0), L"");
                 EXPECT_EQ(s.HotkeyText(2), L"Ctrl Alt F8");
             }},
            {"27 on", &a, [&] { a.SetCaptureMicrophone(true); },
             [&] {
                 EXPECT_TRUE(a.CaptureMicrophone());
                 EXPECT_EQ(mic->GetBkImage(),
                           "res='165' restype='PNG' source='0,0,32,32' dest='16,16,48,48'");
                 EXPECT_EQ(mic->GetBorderColor(), 0xFF666666u);
                 EXPECT_EQ(mic->GetToolTip(), L"Capture Microphone");
             }},
            {"27 off", &a, [&] { a.SetCaptureMicrophone(false); },
             [&] {
                 EXPECT_FALSE(a.CaptureMicrophone());
                 EXPECT_EQ(mic->GetBkImage(),
                           "res='160' restype='PNG' source='0,0,32,32' dest='16,16,48,48'");
                 EXPECT_EQ(mic->GetBorderColor(), 0xFFD4D7E1u);
                 EXPECT_EQ(mic->GetToolTip(), L"Not capture Microphone");
             }},
            {"28 on", &a, [&] { a.SetCapturePlayback(true); },
             [&] {
                 EXPECT_TRUE(a.CapturePlayback());
                 EXPECT_EQ(pla->GetBkImage(),
                           "res='166' restype='PNG' source='0,0,32,32' dest='16,16,48,48'");
                 EXPECT_EQ(pla->GetBorderColor(), 0xFF666666u);
                 EXPECT_EQ(pla->GetToolTip(), L"Capture playback");
             }},
            {"28 off", &a, [&] { a.SetCapturePlayback(false); },
             [&] {
                 EXPECT_EQ(pla->GetBkImage(),
                           "res='162' restype='PNG' source='0,0,32,32' dest='16,16,48,48'");
                 EXPECT_EQ(pla->GetBorderColor(), 0xFFD4D7E1u);
                 EXPECT_EQ(pla->GetToolTip(), L"Not capture speaker");
             }},
            {"51 on selects and enables the slider (one 46 back)",
             &a,
             [&] { a.SetDenoise(true); },
             [&] {
                 // Selecting by code dispatches 46 once, as a click would, and a second on with no
                 // change dispatches nothing.
                 EXPECT_TRUE(a.Denoise());
                 EXPECT_TRUE(wc->IsEnabled());
             },
             {"46:1"}},
            {"51 on again sends nothing", &a, [&] { a.SetDenoise(true); }, [&] { EXPECT_TRUE(a.Denoise()); }},
            {"51 off",
             &a,
             [&] { a.SetDenoise(false); },
             [&] {
                 EXPECT_FALSE(a.Denoise());
                 EXPECT_FALSE(wc->IsEnabled());
             },
             {"46:0"}},
            {"53 0.4", &a, [&] { a.SetDenoiseLevel(0.4); },
             [&] {
                 EXPECT_EQ(a.DenoiseSliderValue(), 40);
                 EXPECT_EQ(a.m_pm.FindControl("wcCaption")->GetText(), L"0.40");
             }},
            {"53 0.125 rounds the slider up and the caption to even", &a, [&] { a.SetDenoiseLevel(0.125); },
             [&] {
                 // 0.125 becomes slider 13 when rounded up, while the caption shows 0.12 because
                 // it rounds half to even.
                 EXPECT_EQ(a.DenoiseSliderValue(), 13);
                 EXPECT_EQ(a.m_pm.FindControl("wcCaption")->GetText(), L"0.12");
             }},
            {"53 1", &a, [&] { a.SetDenoiseLevel(1.0); },
             [&] {
                 EXPECT_EQ(a.DenoiseSliderValue(), 100);
                 EXPECT_EQ(a.m_pm.FindControl("wcCaption")->GetText(), L"1.00");
             }},
            {"59 on selects and lets the rows react (one 58 back)",
             &c,
             [&] { c.SetCaptureCamera(true); },
             [&] {
                 EXPECT_TRUE(c.CaptureCamera());
                 EXPECT_TRUE(rowsReact());
             },
             {"58:1"}},
            {"59 off",
             &c,
             [&] { c.SetCaptureCamera(false); },
             [&] {
                 EXPECT_FALSE(c.CaptureCamera());
                 EXPECT_FALSE(rowsReact());
             },
             {"58:0"}},
            {"61 on",
             &c,
             [&] { c.SetOnlyCaptureCamera(true); },
             [&] { EXPECT_TRUE(c.OnlyCaptureCamera()); },
             {"60:1"}},
            {"61 on again", &c, [&] { c.SetOnlyCaptureCamera(true); },
             [&] { EXPECT_TRUE(c.OnlyCaptureCamera()); }},
            {"63 2 selects row 2",
             &c,
             [&] { c.SetCameraDevice(2); },
             [&] { EXPECT_EQ(c.SelectedDevice(), 2); },
             {"62:2"}},
            {"63 2 again", &c, [&] { c.SetCameraDevice(2); }, [&] { EXPECT_EQ(c.SelectedDevice(), 2); }},
            {"63 -1 selects nothing", &c, [&] { c.SetCameraDevice(-1); },
             [&] { EXPECT_EQ(c.SelectedDevice(), -1); }},
            {"63 7 (no such row) selects nothing",
             &c,
             [&] {
                 // Row 0 is selected first so that 7 has a selection to clear; only the 0
                 // dispatches 62, and the out-of-range row clears without dispatching.
                 c.SetCameraDevice(0);
                 c.SetCameraDevice(7);
             },
             [&] { EXPECT_EQ(c.SelectedDevice(), -1); },
             {"62:0"}},
        };
        // Cases run in order and keep the state of the ones before, so "again" cases and the
        // checks on other panels depend on their place in the list.
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            if (shown) {
                // Shows the case's popup and waits until the server maps it, then drops what
                // showing dispatched.
                if (!k.popup->IsShown()) k.popup->Show();
                ASSERT_TRUE(RunUntil([&] { return MappedOnServer(k.popup->GetHWND()); }));
                log.Take();
            }
            // Remembers the focused window before the answer so the check can tell whether the
            // answer moved the focus.
            CWindowWnd* focused = Desktop::Get()->Focused();
            k.send();
            // Waits until the server has handled every request sent so far, so the mapping checks
            // below see the answer's effect.
            XSync(connection->Get(), False);
            k.check();
            EXPECT_EQ(log.Take(), k.dispatched);
            EXPECT_EQ(Desktop::Get()->Focused(), focused) << "the answer moved the focus";
            for (Popup* p : {static_cast<Popup*>(&s), static_cast<Popup*>(&a), static_cast<Popup*>(&c)}) {
                // In the shown pass only the case's own popup may be visible; the two others must
                // stay hidden and unmapped even after another popup has been shown.
                if (p == k.popup && shown) continue;
                EXPECT_FALSE(p->IsWindowVisible());
                EXPECT_FALSE(MappedOnServer(p->GetHWND()));
            }
        }
    }
}

}  // namespace
}  // namespace vistrel::ui
