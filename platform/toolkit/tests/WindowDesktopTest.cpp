// Toolkit windows on a private X server, driven by xdotool.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/resources/Resources.h"
#include "platform/toolkit/Window.h"
#include "platform/toolkit/testing/DesktopTest.h"

namespace platform::toolkit {
namespace {

constexpr const char* kButtonLayout = R"(<Window size="200,100">
  <Container bkcolor="#FF102030">
    <Button name="ok" float="true" pos="20,20,120,70" bkcolor="#FF404040" hotbkcolor="#FF00A000" tooltip="确定 OK"/>
  </Container>
</Window>)";

// Transparent but for its top-left 100 × 100.
constexpr const char* kHoleLayout = R"(<Window size="300,200" bktrans="true">
  <Container>
    <Button name="solid" float="true" pos="0,0,100,100" bkcolor="#FFC00000"/>
  </Container>
</Window>)";

class TestWindow : public WindowImplBase {
  public:
    TestWindow(std::string cls, int layout) : cls_(std::move(cls)), layout_(layout) {}
    std::string GetWindowClassName() const override { return cls_; }
    int GetLayoutId() const override { return layout_; }
    void Notify(TNotifyUI& msg) override { notes.push_back(msg.sType + ":" + msg.pSender->GetName()); }
    LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, bool& handled) override {
        if (msg == WM_LBUTTONDOWN) ++presses;
        return WindowImplBase::HandleCustomMessage(msg, w, l, handled);
    }
    std::vector<std::string> notes;
    int presses = 0;

  private:
    std::string cls_;
    int layout_;
};

class WindowDesktopTest : public testing::DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        entries_ = {
            {"XML", 1, reinterpret_cast<const unsigned char*>(kButtonLayout), std::strlen(kButtonLayout)},
            {"XML", 2, reinterpret_cast<const unsigned char*>(kHoleLayout), std::strlen(kHoleLayout)}};
        table_ = resources::Table{entries_.data(), entries_.size()};
        CPaintManagerUI::SetResourceTable(&table_);
    }
    void TearDown() override {
        CPaintManagerUI::SetResourceTable(nullptr);
        DesktopTest::TearDown();
    }
    std::vector<resources::Resource> entries_;
    resources::Table table_{};
};

TEST_F(WindowDesktopTest, FoundByClassOneClickPerClickAndHoverPaintsHot) {
    TestWindow w("ToolkitTestWin", 1);
    ASSERT_TRUE(w.Create(0, L"测试 window", WS_POPUP, WS_EX_TOPMOST));
    w.MoveWindow(RECT{100, 100, 300, 200});
    w.ShowWindow(true, true);
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(105, 105) == 0x102030; }));
    EXPECT_EQ(ScreenPixel(150, 150), 0x404040u);

    // WM_CLASS carries the class name: xdotool finds the window by it.
    platform::testing::ChildProcess search;
    std::string error;
    ASSERT_TRUE(search.Start({"xdotool", "search", "--classname", "ToolkitTestWin"}, xvfb.ClientEnvironment(),
                             xvfb.Dir() + "/search.out", &error));
    ASSERT_TRUE(RunUntil([&] { return search.WaitForExit(std::chrono::milliseconds(0)); }));
    std::ifstream out(xvfb.Dir() + "/search.out");
    unsigned long found = 0;
    out >> found;
    EXPECT_EQ(found, w.GetHWND());

    ASSERT_TRUE(Xdotool({"mousemove", "150", "150"}));
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(150, 150) == 0x00A000; }))
        << "hover did not paint the hot colour";
    // Half a second later the tooltip shows below and right of the pointer.
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(164, 172) == 0xFFFFE1; })) << "no tooltip";
    ASSERT_TRUE(Xdotool({"click", "1"}));
    ASSERT_TRUE(RunUntil([&] { return !w.notes.empty(); }));
    EXPECT_EQ(w.notes, (std::vector<std::string>{"click:ok"}));
    ASSERT_TRUE(Xdotool({"mousemove", "250", "250"}));
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(150, 150) == 0x404040; }))
        << "leaving did not restore the colour";
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(164, 172) == 0x102030; })) << "the tooltip stayed";
}

TEST_F(WindowDesktopTest, ATransparentWindowLetsClicksThroughWhereNothingIsPainted) {
    TestWindow below("Below", 1), above("Above", 2);
    ASSERT_TRUE(below.Create(0, L"below", WS_POPUP, WS_EX_TOOLWINDOW));
    below.MoveWindow(RECT{100, 100, 400, 300});
    below.ShowWindow(true, false);
    ASSERT_TRUE(above.Create(0, L"above", WS_POPUP, WS_EX_TOOLWINDOW));
    above.MoveWindow(RECT{100, 100, 400, 300});
    above.ShowWindow(true, false);
    ASSERT_TRUE(RunUntil([&] { return ScreenPixel(150, 150) == 0xC00000; }));
    // The window below shows through the empty part.
    EXPECT_EQ(ScreenPixel(300, 250), 0x102030u);
    ASSERT_TRUE(Xdotool({"mousemove", "300", "250", "click", "1"}));
    ASSERT_TRUE(Xdotool({"mousemove", "150", "150", "click", "1"}));
    EXPECT_EQ(below.presses, 1);
    EXPECT_EQ(above.presses, 1);
}

TEST_F(WindowDesktopTest, PostedMessagesAndTimersReachTheWindow) {
    struct Counting : TestWindow {
        using TestWindow::TestWindow;
        LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM l, bool& handled) override {
            if (msg == WM_USER + 5) posted.push_back(int(w));
            if (msg == WM_TIMER && w == 7) ++ticks;
            return TestWindow::HandleCustomMessage(msg, w, l, handled);
        }
        std::vector<int> posted;
        int ticks = 0;
    } w("Posted", 1);
    ASSERT_TRUE(w.Create(0, L"posted", WS_POPUP, WS_EX_TOOLWINDOW));
    std::thread other([hwnd = w.GetHWND()] {
        for (int i = 0; i < 100; ++i) CWindowWnd::PostMessage(hwnd, WM_USER + 5, WPARAM(i));
    });
    other.join();
    w.SetTimer(7, 20);
    ASSERT_TRUE(RunUntil([&] { return w.posted.size() == 100 && w.ticks >= 3; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(w.posted[size_t(i)], i);
    w.KillTimer(7);
    HWND gone = w.GetHWND();
    w.DestroyWindow();
    EXPECT_TRUE(CWindowWnd::PostMessage(gone, WM_USER + 5, 1));  // dropped quietly: no window
    RunUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(w.posted.size(), 100u);
}

}  // namespace
}  // namespace platform::toolkit
