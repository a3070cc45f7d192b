// The magnifier's refresh against one full update of a desktop-sized window, on a private
// 1920 x 1080 Xvfb, in the same run: a refresh only repaints and sends the glass, so it should cost
// at most a quarter of putting the whole window. Run: build/bin/vistrel_ui_bench.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchDesktop.h"
#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/EventLoop.h"
#include "platform/toolkit/Window.h"
#include "platform/x11/Display.h"
#include "platform/x11/testing/XvfbServer.h"
#include "vistrel/ui/Magnifier.h"

namespace {
using namespace platform::toolkit;

// Shows a 1920 x 1080 image as its background, with a 200 x 200 magnifier floating over it; both
// controls are placed by absolute rectangles.
class DesktopWindow : public WindowImplBase {
  public:
    std::string GetWindowClassName() const override { return "Detection"; }
    int GetLayoutId() const override { return 0; }
    LRESULT OnCreate(UINT, WPARAM, LPARAM, bool& handled) override {
        handled = true;
        m_pm.Init(this);
        auto* root = new CContainerUI;
        auto* image = new CControlUI;
        image->SetFloat(true);
        image->SetFloatPos(RECT{0, 0, 1920, 1080});
        // An image by this name is added only by Stage, after Create has returned.
        image->SetBkImage("file='desktopImage-1'");
        root->Add(image);
        glass = new vistrel::ui::Magnifier;
        glass->SetFloat(true);
        glass->SetFloatPos(RECT{0, 0, 200, 200});
        glass->SetBorderSize(4);
        glass->SetSnapshotNumber(1);
        root->Add(glass);
        m_pm.AttachDialog(root);
        return 0;
    }
    // Points into the control tree built in OnCreate; it stays null until Create has run.
    vistrel::ui::Magnifier* glass = nullptr;
};

// One Xvfb, desktop and window for the whole run.
struct Stage {
    bench::BenchDesktop desktop;
    std::unique_ptr<DesktopWindow> window;
    bool ok = false;

    Stage() {
        // If no desktop starts, ok stays false and every benchmark skips.
        if (!desktop.Start()) return;
        window = std::make_unique<DesktopWindow>();
        window->Create(0, L"detection", WS_POPUP, WS_EX_TOOLWINDOW);
        // One flat colour stands in for the desktop snapshot.
        cairo_surface_t* snap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
        cairo_t* cr = cairo_create(snap);
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
        cairo_paint(cr);
        cairo_destroy(cr);
        window->m_pm.AddImage("desktopImage-1", snap, 1920, 1080, false);
        cairo_surface_destroy(snap);
        window->MoveWindow(RECT{0, 0, 1920, 1080});
        window->ShowWindow(true, false);
        // Painted once here, so no measured iteration pays for the first paint.
        window->PaintNow();
        ok = true;
    }
    // The windows must be gone before BenchDesktop shuts the desktop down; resetting here makes
    // that order explicit.
    ~Stage() { window.reset(); }
};

// Built by whichever benchmark calls first and shared by both for the rest of the run.
Stage& TheStage() {
    static Stage stage;
    return stage;
}

void BM_WholeWindowPut(benchmark::State& state) {
    Stage& s = TheStage();
    if (!s.ok) return state.SkipWithError("no Xvfb");
    // The yardstick: a put of the whole 1920 x 1080 buffer each iteration.
    for (auto _ : state) s.window->PresentWholeBuffer();
}
BENCHMARK(BM_WholeWindowPut)->Unit(benchmark::kMicrosecond);

void BM_MagnifierRefresh(benchmark::State& state) {
    Stage& s = TheStage();
    if (!s.ok) return state.SkipWithError("no Xvfb");
    int x = 500;
    for (auto _ : state) {
        // Each refresh asks the glass for a new point, so no iteration can reuse the previous
        // description.
        s.window->glass->SetBkImage(s.window->glass->DescriptionFor(POINT{x, 500}));
        s.window->PaintNow();
        // x walks from 500 to 900 and wraps back to 500, giving 401 distinct points.
        x = x == 900 ? 500 : x + 1;
    }
}
BENCHMARK(BM_MagnifierRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
