// The camera popup's device list: built from the camera layer's enumeration (the test cameras of
// VISTREL_TEST_CAMERAS), each row tied to its device's index, sized to its rows, and the test
// button that opens the one preview window through the real store and camera capturer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/camera/CameraDevices.h"
#include "platform/x11/testing/WindowQueries.h"
#include "vistrel/engine/CameraCapturer.h"
#include "vistrel/engine/Store.h"
#include "vistrel/ui/CameraSetting.h"
#include "vistrel/ui/tests/PopupTestKit.h"

namespace vistrel::ui {
namespace {
using namespace platform::toolkit;
using platform::camera::CameraDevice;
using testing::ActionLog;
using testing::TestToolbar;
using Log = std::vector<std::string>;

TEST(CameraRecords, ADeviceWithoutANameIsLeftOutButKeepsItsIndex) {
    struct Case {
        const char* name;
        std::vector<CameraDevice> devices;
        std::vector<std::pair<int, std::wstring>> rows;
    } cases[] = {
        {"none", {}, {}},
        {"all readable", {{"A", "", ""}, {"B", "", ""}}, {{0, L"A"}, {1, L"B"}}},
        {"first unreadable", {{"", "", ""}, {"B", "", ""}, {"C", "", ""}}, {{1, L"B"}, {2, L"C"}}},
        {"middle unreadable", {{"A", "", ""}, {"", "", ""}, {"C", "", ""}}, {{0, L"A"}, {2, L"C"}}},
        {"UTF-8 name", {{"摄像头 HD", "", ""}}, {{0, L"摄像头 HD"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::wstring>> rows;
        for (const CameraRecord& r : CameraRecords(c.devices)) rows.emplace_back(r.index, r.name);
        EXPECT_EQ(rows, c.rows) << c.name;
    }
}

// The camera layer reads VISTREL_TEST_CAMERAS when a popup is built; each test sets its own list.
class CameraSettingTest : public testing::PopupDesktopTest {
  protected:
    void SetUp() override {
        PopupDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        unsetenv(platform::camera::kTestCamerasVariable);
        if (!platform::camera::ListCameraDevices().empty())
            GTEST_SKIP() << "this machine has cameras of its own; the counts here assume none";
    }
    void TearDown() override {
        unsetenv(platform::camera::kTestCamerasVariable);
        PopupDesktopTest::TearDown();
    }
    static void SetTestCameras(int n) {
        const char* cameras[] = {"Red=color=c=red:s=320x240:r=15", "Lime=color=c=lime:s=320x240:r=15",
                                 "Blue=color=c=blue:s=320x240:r=15"};
        std::string text;
        for (int i = 0; i < n; ++i) text += std::string(cameras[i]) + "\n";
        setenv(platform::camera::kTestCamerasVariable, text.c_str(), 1);
    }
    static std::vector<std::wstring> RowTexts(CameraSetting& c) {
        std::vector<std::wstring> texts;
        auto* list = static_cast<CContainerUI*>(c.m_pm.FindControl("deviceList")->GetInterface("Container"));
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = static_cast<CContainerUI*>(list->GetItemAt(i)->GetInterface("Container"));
            texts.push_back(row->GetItemAt(0)->GetText());
        }
        return texts;
    }
};

TEST_F(CameraSettingTest, TheListHoldsTheTestCamerasAndThePopupGrowsWithThem) {
    struct Case {
        int cameras;
        int height;
        std::vector<std::wstring> rows;
        int selected;
    } cases[] = {
        {0, 166, {L"No devices"}, -1},
        {1, 166, {L"Red"}, 0},
        {3, 230, {L"Red", L"Lime", L"Blue"}, 0},
    };
    TestToolbar toolbar;
    OpenToolbar(toolbar, POINT{100, 100});
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.cameras) + " cameras");
        SetTestCameras(k.cameras);
        ActionBus bus;
        ActionLog log(bus);
        CameraSetting c(toolbar.GetHWND(), bus);
        Attach(toolbar, c, toolbar.camera, "cameraBtn");
        EXPECT_EQ(c.GetWindowRect().Width(), 144);
        EXPECT_EQ(c.GetWindowRect().Height(), k.height);
        EXPECT_EQ(RowTexts(c), k.rows);
        EXPECT_EQ(c.SelectedDevice(), k.selected);
        // Building selects row 0, which asks for its device like a click would.
        EXPECT_EQ(log.Take(), k.selected < 0 ? Log{} : Log{"62:0"});
        c.m_pm.UpdateLayoutIfNeeded();
        EXPECT_EQ(c.m_pm.FindControl("deviceList")->GetPos().top, 71);
        EXPECT_EQ(c.m_pm.FindControl("testCamera")->GetPos(), (RECT{10, k.height - 42, 134, k.height - 10}));
        if (k.cameras == 0) {
            // The "No devices" row stays inert with the camera on; the test button alerts once.
            c.SetCaptureCamera(true);
            log.Take();
            ASSERT_TRUE(Click(toolbar.Centre("cameraBtn")));
            ASSERT_TRUE(RunUntil([&] { return c.IsShown() && MappedOnServer(c.GetHWND()); }));
            ASSERT_TRUE(ClickIn(c, 72, 71 + 16));
            EXPECT_EQ(c.SelectedDevice(), -1);
            ASSERT_TRUE(ClickIn(c, 72, k.height - 26));
            EXPECT_EQ(log.Take(), Log{"64:Please select a camera device"});
            c.Hide();
        }
        toolbar.camera = nullptr;
    }
}

TEST_F(CameraSettingTest, AnUnreadableFirstDeviceLeavesRowZeroWithIndexOne) {
    TestToolbar toolbar;
    OpenToolbar(toolbar, POINT{100, 100});
    ActionBus bus;
    ActionLog log(bus);
    CameraSetting c(toolbar.GetHWND(), bus, [] {
        return std::vector<CameraDevice>{
            {"", "video4linux2", "/dev/video0"}, {"Cam B", "lavfi", "x"}, {"Cam C", "lavfi", "x"}};
    });
    Attach(toolbar, c, toolbar.camera, "cameraBtn");
    EXPECT_EQ(RowTexts(c), (std::vector<std::wstring>{L"Cam B", L"Cam C"}));
    EXPECT_EQ(c.GetWindowRect().Height(), 32 * 2 + 134);
    EXPECT_EQ(c.SelectedDevice(), 1);
    EXPECT_EQ(log.Take(), Log{"62:1"});
    c.SetCaptureCamera(true);
    log.Take();
    ASSERT_TRUE(Click(toolbar.Centre("cameraBtn")));
    ASSERT_TRUE(RunUntil([&] { return c.IsShown(); }));
    ASSERT_TRUE(ClickIn(c, 72, 71 + 32 + 16));
    EXPECT_EQ(log.Take(), Log{"62:2"});
    ASSERT_TRUE(ClickIn(c, 72, 71 + 16));
    EXPECT_EQ(log.Take(), Log{"62:1"});
    // The store's answers name devices: 2 is row 1, 0 is no row at all.
    c.SetCameraDevice(2);
    EXPECT_EQ(c.SelectedDevice(), 2);
    c.SetCameraDevice(0);
    EXPECT_EQ(c.SelectedDevice(), -1);
    EXPECT_EQ(log.Take(), Log{"62:2"});
}

// The store's devices with the real camera capturer behind them.
class CameraDevices final : public testing::QuietDevices {
  public:
    explicit CameraDevices(CameraCapturer& camera) : camera_(camera) {}
    bool openCamera(int index) override { return camera_.openDevice(index) >= 0; }
    void closeCamera() override { camera_.closePreviewAndDevice(); }
    void setCameraOnly(bool on) override { camera_.cameraOnly = on; }
    void openCameraPreview(const CameraPreviewRequest& request) override { camera_.openPreview(request); }

  private:
    CameraCapturer& camera_;
};

// Routes the store's camera answers to the popup (the facade's job).
class CameraRouter : public IActionListener {
  public:
    CameraRouter(ActionBus& bus, CameraSetting& popup) : popup_(popup) {
        for (int id :
             {action::CaptureCameraChanged, action::OnlyCaptureCameraChanged, action::CameraDeviceChanged})
            bus.bind(id, this);
    }
    void onAction(int action, void* payload) override {
        if (action == action::CaptureCameraChanged) popup_.SetCaptureCamera(*static_cast<bool*>(payload));
        if (action == action::OnlyCaptureCameraChanged)
            popup_.SetOnlyCaptureCamera(*static_cast<bool*>(payload));
        if (action == action::CameraDeviceChanged) popup_.SetCameraDevice(*static_cast<int*>(payload));
    }

  private:
    CameraSetting& popup_;
};

std::vector<Window> PreviewWindows(Display* d) {
    return platform::x11::testing::TopLevelWindowsOfClass(d, "CameraPreview");
}

TEST_F(CameraSettingTest, TestCameraOpensOnePreviewOfTheChosenDeviceThroughTheStore) {
    SetTestCameras(3);
    TestToolbar toolbar;
    OpenToolbar(toolbar, POINT{100, 100});
    ActionBus bus;
    ActionLog log(bus);  // first, so it writes the actions down in the order they are sent
    CameraCapturer camera;
    camera.setEventLoop(loop.get(), xvfb.Display());
    CameraDevices devices(camera);
    Store store(bus, devices);
    store.setCameraPath(L"camera.mp4");  // the camera is offered only with a camera file
    CameraSetting c(toolbar.GetHWND(), bus);
    CameraRouter router(bus, c);
    Attach(toolbar, c, toolbar.camera, "cameraBtn");
    // The store's start: camera off, no device (the row selected at build goes).
    store.setCaptureCamera(false);
    EXPECT_EQ(c.SelectedDevice(), -1);
    log.Take();
    Display* d = connection->Get();

    ASSERT_TRUE(Click(toolbar.Centre("cameraBtn")));
    ASSERT_TRUE(RunUntil([&] { return c.IsShown() && MappedOnServer(c.GetHWND()); }));
    const int h = c.GetWindowRect().Height();
    ASSERT_EQ(h, 230);
    // Camera off: the test button does nothing.
    ASSERT_TRUE(ClickIn(c, 72, h - 26));
    EXPECT_EQ(log.Take(), Log{});
    EXPECT_TRUE(PreviewWindows(d).empty());

    // Camera on: the store opens device 0 and says so; the popup selects row 0, which asks for
    // device 0 again, and the store's second answer ends the round.
    ASSERT_TRUE(ClickIn(c, 18, 10));
    EXPECT_EQ(log.Take(), (Log{"58:1", "63:0", "62:0", "63:0", "59:1"}));
    EXPECT_EQ(camera.deviceIndex(), 0);
    // Row 1 opens device 1; the store's answer ends the round.
    ASSERT_TRUE(ClickIn(c, 72, 71 + 32 + 16));
    EXPECT_EQ(log.Take(), (Log{"62:1", "63:1"}));
    EXPECT_EQ(camera.deviceIndex(), 1);
    ASSERT_TRUE(ClickIn(c, 72, h - 26));
    EXPECT_EQ(log.Take(), Log{"66:测试摄像头,640,480,181"});
    ASSERT_TRUE(RunUntil([&] { return PreviewWindows(d).size() == 1; }));
    Window preview = PreviewWindows(d).front();
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(d, preview, &attributes));
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);
    EXPECT_EQ(platform::x11::testing::WindowUtf8Title(d, preview), "测试摄像头");
    // Device 1 is the lime one.
    EXPECT_TRUE(RunUntil([&] {
        XImage* image = XGetImage(d, preview, 320, 240, 1, 1, AllPlanes, ZPixmap);
        if (!image) return false;
        const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return ((p >> 16) & 0xFF) < 0x30 && ((p >> 8) & 0xFF) > 0xD0 && (p & 0xFF) < 0x30;
    })) << "the preview does not show device 1";
    camera.close();
}

}  // namespace
}  // namespace vistrel::ui
