// The recorder's own controls on a paint manager without a display.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/toolkit/Controls.h"
#include "platform/toolkit/PaintManager.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/ui/CheckBoxButton.h"
#include "vistrel/ui/DialogBuilderCallbackEx.h"
#include "vistrel/ui/DragButton.h"
#include "vistrel/ui/HotKeyInput.h"
#include "vistrel/ui/Magnifier.h"
#include "vistrel/ui/TransformTool.h"
#include "vistrel/ui/tests/ActionText.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;

// Writes down every action it gets, with the payloads it understands.
class Recorder : public IActionListener {
  public:
    void onAction(int action, void* payload) override { log.push_back(testing::ActionText(action, payload)); }
    std::vector<std::string> log;
};

class CustomControlTest : public ::testing::Test {
  protected:
    // A 1280 × 720 "desktop" holding `inner`.
    template <typename T>
    T* Host(T* control) {
        auto* root = new CContainerUI;
        root->Add(control);
        pm.AttachDialog(root);
        pm.SetClientSize(SIZE{1280, 720});
        pm.UpdateLayoutIfNeeded();
        return control;
    }
    void Message(UINT msg, POINT p, WPARAM w = 0) {
        LRESULT r;
        pm.MessageHandler(msg, w, MakePointParam(p), r);
    }
    CPaintManagerUI pm;
    ActionBus bus;
    Recorder recorder;
};

TEST(DialogBuilderCallbackEx, MakesTheFiveTagsExactlyAsWritten) {
    CDialogBuilderCallbackEx callback;
    struct Case {
        const char* tag;
        const char* cls;
    } cases[] = {{"CheckBoxButton", "CheckBoxButton"},
                 {"DragButton", "DragButton"},
                 {"HotKeyInput", "HotKeyInput"},
                 {"Magnifier", "Magnifier"},
                 {"TransformTool", "TransformTool"}};
    for (const Case& c : cases) {
        CControlUI* control = callback.CreateControl(c.tag);
        ASSERT_NE(control, nullptr) << c.tag;
        EXPECT_EQ(control->GetClass(), c.cls);
        EXPECT_EQ(control->GetInterface(c.cls), control);
        EXPECT_NE(control->GetInterface("Control"), nullptr);
        delete control;
    }
    EXPECT_EQ(callback.CreateControl("transformtool"), nullptr);
    EXPECT_EQ(callback.CreateControl("Button"), nullptr);
    ::testing::internal::CaptureStdout();
    delete callback.CreateControl("DragButton");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Initialize\n");
}

TEST_F(CustomControlTest, TransformToolHitTests) {
    auto* tool = Host(new TransformTool);
    tool->SetBorderSize(4);
    tool->SetOuterRect(RECT{104, 104, 494, 394});  // control at (100,100)-(500,400)
    ASSERT_EQ(tool->GetPos(), (RECT{100, 100, 500, 400}));
    struct Case {
        POINT p;
        int handle, cursor;
    } squares[] = {{{100, 100}, 0, IDC_SIZENWSE}, {{300, 105}, 1, IDC_SIZENS},  {{499, 100}, 2, IDC_SIZENESW},
                   {{105, 250}, 3, IDC_SIZEWE},   {{300, 250}, 4, IDC_SIZEALL}, {{495, 250}, 5, IDC_SIZEWE},
                   {{100, 399}, 6, IDC_SIZENESW}, {{300, 395}, 7, IDC_SIZENS},  {{499, 399}, 8, IDC_SIZENWSE},
                   {{112, 100}, 4, IDC_SIZEALL},  {{100, 150}, 4, IDC_SIZEALL}};  // no inset: no bands
    for (const Case& c : squares) {
        EXPECT_EQ(tool->HitTest(c.p), c.cursor) << c.p.x << "," << c.p.y;
        EXPECT_EQ(tool->ActiveHandle(), c.handle) << c.p.x << "," << c.p.y;
    }
    // A tiny frame: overlapping squares, the higher number wins.
    tool->SetOuterRect(RECT{504, 504, 510, 510});
    tool->HitTest(POINT{505, 505});
    EXPECT_EQ(tool->ActiveHandle(), 8);

    // With an inset of 5 a frame near screen edges gets 10-px bands: bottom before right before left
    // before top.
    tool->SetInset(RECT{5, 5, 5, 5});
    struct Band {
        RECT frame;
        POINT p;
        int handle;
    } bands[] = {
        {{0, 0, 1280, 720}, {600, 715}, 7},       // touches every edge: the bottom band wins
        {{0, 0, 1280, 720}, {1275, 300}, 4},      // the right band loses to the bottom one
        {{300, 300, 1270, 600}, {1265, 450}, 5},  // right only
        {{10, 300, 600, 600}, {15, 450}, 3},      // left only
        {{300, 5, 600, 600}, {450, 10}, 1},       // top only
        {{300, 300, 600, 600}, {320, 450}, 4},    // far from every edge
    };
    for (const Band& b : bands) {
        tool->SetPos(b.frame);
        tool->HitTest(b.p);
        EXPECT_EQ(tool->ActiveHandle(), b.handle) << b.p.x << "," << b.p.y << " in " << b.frame.left;
    }
}

TEST_F(CustomControlTest, TransformToolInnerAndOuterRectanglesUnevenHalves) {
    auto* tool = Host(new TransformTool);
    for (int b : {4, 5}) {
        tool->SetBorderSize(b);
        tool->SetOuterRect(RECT{100, 200, 500, 600});
        EXPECT_EQ(tool->GetPos(), (RECT{100 - b, 200 - b, 500 + b + b / 2, 600 + b + b / 2})) << b;
        EXPECT_EQ(tool->GetInnerRect(), (RECT{100, 200, 500, 600})) << b;
    }
}

TEST_F(CustomControlTest, TransformToolDragsStopAtTheMinimumAndTheDesktop) {
    auto* tool = Host(new TransformTool);
    tool->SetBus(&bus);
    bus.bind(action::SetCaptureRect, &recorder);
    tool->SetBorderSize(4);
    auto drag = [&](RECT inner, POINT from, POINT to) {
        tool->SetOuterRect(inner);
        Message(WM_MOUSEMOVE, from);
        Message(WM_LBUTTONDOWN, from);
        Message(WM_MOUSEMOVE, to);
        Message(WM_LBUTTONUP, to);
    };
    // Left edge (handle 3 at the middle of the left side) dragged far right: width 200, right edge kept.
    drag(RECT{100, 100, 600, 500}, POINT{100, 302}, POINT{900, 302});
    // Right edge dragged far left: width 200, left edge kept.
    drag(RECT{100, 100, 600, 500}, POINT{605, 302}, POINT{0, 302});
    // Top edge dragged below the bottom: height 200, bottom kept.
    drag(RECT{100, 100, 600, 500}, POINT{352, 98}, POINT{352, 700});
    // Bottom-right corner dragged beyond the desktop: clamped to it.
    drag(RECT{100, 100, 600, 500}, POINT{605, 505}, POINT{2000, 2000});
    // Top-left corner dragged beyond the desktop's corner.
    drag(RECT{100, 100, 600, 500}, POINT{97, 97}, POINT{-500, -500});
    // The centre: the four-way cursor, but nothing moves and nothing is sent.
    drag(RECT{100, 100, 600, 500}, POINT{350, 300}, POINT{400, 350});
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"3:400,100,600,500", "3:100,100,300,500", "3:100,300,600,500",
                                        "3:100,100,1280,720", "3:0,0,600,500"}));
}

TEST_F(CustomControlTest, TransformToolPaintsBracketsAndHandles) {
    auto* tool = Host(new TransformTool);
    tool->SetBorderSize(4);
    tool->SetBorderColor(0xFFFF1744);
    tool->SetOuterRect(RECT{104, 104, 594, 494});  // control (100,100)-(600,500)
    cairo_surface_t* s = pm.RenderToSurface();
    auto px = [&](int x, int y) {
        uint32_t p;
        std::memcpy(&p, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4, 4);
        return p;
    };
    EXPECT_EQ(px(101, 150), 0xFFFF1744u);  // left bracket, inside the 4-px border
    EXPECT_EQ(px(104, 150), 0u);           // past it: transparent
    EXPECT_EQ(px(150, 103), 0xFFFF1744u);  // top bracket
    EXPECT_EQ(px(101, 210), 0u);  // brackets end 100 px from the corner (the 12-px handle is not there)
    EXPECT_EQ(px(350, 100), 0xFFFF1744u);  // handle 1's frame
    EXPECT_EQ(px(350, 105), 0xFFFFFFFFu);  // handle 1's white inside
    EXPECT_EQ(px(250, 102), 0u);           // no bracket mid-edge
    EXPECT_EQ(px(599, 450), 0xFFFF1744u);  // right bracket: x 596..599
    EXPECT_EQ(px(596, 450), 0xFFFF1744u);
    EXPECT_EQ(px(595, 450), 0u);
    EXPECT_EQ(px(599, 499), 0xFFFF1744u);  // handle 8's frame at the corner
    EXPECT_EQ(px(597, 497), 0xFFFFFFFFu);  // handle 8 drawn over the bracket
    cairo_surface_destroy(s);
    tool->SetEnabled(false);  // disabled: brackets only
    s = pm.RenderToSurface();
    EXPECT_EQ(px(350, 105), 0u);
    EXPECT_EQ(px(101, 150), 0xFFFF1744u);
    cairo_surface_destroy(s);
}

TEST_F(CustomControlTest, DragButtonMovesItsTargetByTheMouseSteps) {
    struct Mover : IAreaMover {
        void MoveArea(int dx, int dy) override { steps.push_back({dx, dy}); }
        std::vector<POINT> steps;
    } mover;
    auto* button = Host(new DragButton);
    button->SetFloat(true);
    button->SetFloatPos(RECT{10, 10, 50, 50});
    button->SetTarget(&mover);
    pm.NeedUpdate();
    Message(WM_MOUSEMOVE, POINT{20, 20});  // not pressed: nothing
    Message(WM_LBUTTONDOWN, POINT{20, 20});
    Message(WM_MOUSEMOVE, POINT{25, 18});
    Message(WM_MOUSEMOVE, POINT{125, 118});  // outside the button: still dragging
    Message(WM_LBUTTONUP, POINT{125, 118});
    Message(WM_MOUSEMOVE, POINT{30, 30});
    ASSERT_EQ(mover.steps.size(), 2u);
    EXPECT_EQ(mover.steps[0], (POINT{5, -2}));
    EXPECT_EQ(mover.steps[1], (POINT{100, 100}));
}

TEST_F(CustomControlTest, CheckBoxButtonFlipsBeforeTheClick) {
    auto* box = Host(new CheckBoxButton);
    box->SetCheckedImage("res='183'");
    box->SetUncheckedImage("res='184'");
    box->SetCheckedBorderColor(0xFF666666);
    box->SetUncheckedBorderColor(0xFFD4D7E1);
    box->SetChecked(false);
    EXPECT_EQ(box->GetBorderColor(), 0xFFD4D7E1u);
    std::vector<bool> seen;
    pm.AddNotifierTarget([&](TNotifyUI& n) {
        if (n.sType == "click") seen.push_back(box->IsChecked());
    });
    Message(WM_LBUTTONDOWN, POINT{5, 5});
    Message(WM_LBUTTONUP, POINT{5, 5});
    Message(WM_LBUTTONDOWN, POINT{5, 5});
    Message(WM_LBUTTONUP, POINT{5, 5});
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(box->GetBkImage(), "res='184'");
    box->SetChecked(true);
    EXPECT_EQ(box->GetBkImage(), "res='183'");
    EXPECT_EQ(box->GetBorderColor(), 0xFF666666u);
}

TEST_F(CustomControlTest, HotKeyInputSendsEveryKeyAndNeverEditsItsText) {
    auto* field = Host(new HotKeyInput);
    field->SetBus(&bus);
    field->SetUserData(L"2");
    field->SetText(L"F10");
    ModifierState held{true, false, true};
    field->SetModifierSource([&] { return held; });
    for (int a : {action::SetHotkey, action::EnableHotkeys, action::DisableHotkeys}) bus.bind(a, &recorder);
    Message(WM_KEYDOWN, POINT{}, 118);  // not focused: nothing
    Message(WM_LBUTTONDOWN, POINT{5, 5});
    Message(WM_LBUTTONUP, POINT{5, 5});
    Message(WM_KEYDOWN, POINT{}, 118);  // Ctrl+Alt+F7
    held = ModifierState{true, false, false};
    Message(WM_KEYDOWN, POINT{}, 17);  // Ctrl alone
    Message(WM_CHAR, POINT{}, 'x');
    Message(WM_KEYDOWN, POINT{}, VK_BACK);
    EXPECT_EQ(field->GetText(), L"F10");
    pm.SetFocus(nullptr);
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"70", "16:2,101118", "16:2,100000", "16:2,100008", "69"}));
}

TEST(Magnifier, DescriptionCentresTheGlassOnThePointer) {
    Magnifier glass;
    glass.SetFixedWidth(200);
    glass.SetFixedHeight(200);
    glass.SetSnapshotNumber(3);
    EXPECT_EQ(glass.DescriptionFor(POINT{640, 360}),
              "file='desktopImage-3' source='590,310,690,410' dest='0,0,200,200'");
    EXPECT_EQ(glass.DescriptionFor(POINT{10, 5}),
              "file='desktopImage-3' source='-40,-45,60,55' dest='0,0,200,200'");
}

TEST_F(CustomControlTest, MagnifierDodgesToTheOtherCorner) {
    auto* glass = Host(new Magnifier);
    glass->SetFloat(true);
    glass->SetFloatPos(RECT{0, 0, 200, 200});
    pm.NeedUpdate();
    pm.UpdateLayoutIfNeeded();
    Message(WM_MOUSEMOVE, POINT{50, 50});
    EXPECT_EQ(glass->GetPos(), (RECT{1080, 520, 1280, 720}));
    Message(WM_MOUSEMOVE, POINT{1100, 600});
    EXPECT_EQ(glass->GetPos(), (RECT{0, 0, 200, 200}));
    glass->Stop();
}

}  // namespace
}  // namespace vistrel::ui
