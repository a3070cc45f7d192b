#pragma once

// What the tests of the capture area's windows share: a private X server with the program's
// resources, a bus listener that writes down what the windows send, a stand-in toolbar that keeps
// the messages it gets, and screenshots into the build's test-output/ui folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/resources/Resources.h"
#include "platform/toolkit/Window.h"
#include "platform/toolkit/testing/DesktopTest.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/engine/Language.h"
#include "vistrel/ui/tests/ActionText.h"

PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace vistrel::ui::testing {
using namespace platform::toolkit;

class BusLog : public IActionListener {
  public:
    explicit BusLog(ActionBus& bus) {
        for (int a : {action::SetCaptureRect, action::ChooseAreaPreset}) bus.bind(a, this);
    }
    void onAction(int action, void* payload) override { log.push_back(ActionText(action, payload)); }
    std::vector<std::string> log;
};

// The toolbar as the capture windows see it: a window that keeps the WM_USER messages it gets.
class ToolbarStandIn : public WindowImplBase {
  public:
    std::string GetWindowClassName() const override { return "App"; }
    int GetLayoutId() const override { return 0; }
    LRESULT OnCreate(UINT, WPARAM, LPARAM, bool& handled) override {
        handled = true;
        m_pm.Init(this);
        return 0;
    }
    LRESULT HandleCustomMessage(UINT msg, WPARAM, LPARAM, bool& handled) override {
        handled = msg >= WM_USER;
        if (handled) messages.push_back(int(msg - WM_USER));
        return 0;
    }
    std::vector<int> messages;  // n for WM_USER + n
};

class CaptureDesktopTest : public platform::toolkit::testing::DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CPaintManagerUI::SetResourceTable(&VistrelResources());
        SetUiLanguage(0);
        ASSERT_TRUE(toolbar.Create(0, L"toolbar", WS_POPUP, WS_EX_TOOLWINDOW));
    }
    void TearDown() override {
        toolbar.DestroyWindow();
        SetUiLanguage(0);
        CPaintManagerUI::SetResourceTable(nullptr);
        DesktopTest::TearDown();
    }
    // Lets every posted paint and message run.
    void Settle(int ms = 100) {
        RunUntil([] { return false; }, std::chrono::milliseconds(ms));
    }
    // A photograph of the screen for people to look at.
    void Shoot(const std::string& name) {
        Settle(300);
        const std::string dir = UI_TEST_OUTPUT;
        std::filesystem::create_directories(dir);
        platform::testing::ChildProcess shot;
        std::string error;
        ASSERT_TRUE(shot.Start({"import", "-window", "root", dir + "/" + name}, xvfb.ClientEnvironment(),
                               xvfb.Dir() + "/import.log", &error))
            << error;
        ASSERT_TRUE(RunUntil([&] { return shot.WaitForExit(std::chrono::milliseconds(0)); }));
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + name));
    }
    // A plain X window of one colour, as another program's (override-redirect: no manager runs).
    unsigned long MakeWindow(int x, int y, int w, int h, unsigned long pixel) {
        Display* dpy = connection->Get();
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = pixel;
        ::Window win =
            XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
        XMapWindow(dpy, win);
        XSync(dpy, False);
        return win;
    }
    ActionBus bus;
    ToolbarStandIn toolbar;
};

}  // namespace vistrel::ui::testing
