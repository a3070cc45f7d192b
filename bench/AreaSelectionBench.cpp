// Area selection on a private 1920 x 1080 Xvfb, each against its yardstick of the same run:
// - the window under a point (100 top-level windows, three levels deep, the point over the lowest
//   one, so every top-level is looked at) against 30 XQueryPointer round trips: a lookup runs on
//   every mouse move of the picker and should cost at most that;
// - one blink tick of a locked frame around a large area (recolour, repaint, reshape, put) against
//   one copy of the whole screen: at most a tenth of it, since it runs ten times a second beside the
//   recording's own grabs.
// Run: build/bin/vistrel_area_bench

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDesktop.h"
#include "platform/resources/Resources.h"
#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/EventLoop.h"
#include "platform/x11/Display.h"
#include "platform/x11/ScreenCapture.h"
#include "platform/x11/WindowFinder.h"
#include "platform/x11/testing/XvfbServer.h"
#include "vistrel/ui/CaptureAreaWin.h"

PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace {
using namespace platform::toolkit;

struct AreaStage {
    bench::BenchDesktop desktop;
    std::unique_ptr<vistrel::ui::CaptureAreaWin> frame;
    std::unique_ptr<platform::x11::ScreenCapture> grab;
    std::vector<uint8_t> pixels;
    bool ok = false;

    AreaStage() {
        if (!desktop.Start()) return;
        Display* dpy = desktop.connection->Get();
        // 100 top-levels, each with a child holding a grandchild; the first made is the lowest.
        for (int i = 0; i < 100; ++i) {
            XSetWindowAttributes a{};
            a.override_redirect = True;
            ::Window top =
                XCreateWindow(dpy, DefaultRootWindow(dpy), 10 + i * 17, 10 + (i % 10) * 90, 400, 300, 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
            ::Window child = XCreateSimpleWindow(dpy, top, 10, 10, 380, 280, 0, 0, 0);
            ::Window grand = XCreateSimpleWindow(dpy, child, 10, 10, 360, 260, 0, 0, 0);
            XMapWindow(dpy, grand);
            XMapWindow(dpy, child);
            XMapWindow(dpy, top);
        }
        XSync(dpy, False);
        CPaintManagerUI::SetResourceTable(&VistrelResources());
        frame = std::make_unique<vistrel::ui::CaptureAreaWin>();
        frame->Create(0, L"capture", WS_POPUP, 0);
        frame->SetBus(nullptr);
        frame->SetArea(RECT{100, 100, 1820, 980});
        frame->LockForRecording();
        frame->PaintNow();
        grab = std::make_unique<platform::x11::ScreenCapture>();
        std::string error;
        if (!grab->Init(0, 0, 1920, 1080, &error, desktop.xvfb.Display().c_str())) return;
        pixels.resize(size_t(1920) * 1080 * 4);
        ok = true;
    }
    ~AreaStage() {
        frame.reset();
        CPaintManagerUI::SetResourceTable(nullptr);
    }
};

AreaStage& Stage() {
    static AreaStage stage;
    return stage;
}

void BM_WindowUnderPoint(benchmark::State& state) {
    AreaStage& s = Stage();
    if (!s.ok) return state.SkipWithError("no Xvfb");
    platform::x11::WindowFinder finder(s.desktop.connection->Get());
    platform::x11::WindowUnderPoint hit;
    for (auto _ : state) {
        // Over the lowest top-level only: each one above is asked about and passed over, and the
        // frame covering the screen is looked through as the picker looks through itself.
        finder.Find(35, 35, s.frame->GetHWND(), &hit);
        benchmark::DoNotOptimize(hit);
    }
    if (hit.depth != 3) state.SkipWithError("the walk did not reach the grandchild");
}
BENCHMARK(BM_WindowUnderPoint)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ThirtyQueryPointerRoundTrips(benchmark::State& state) {
    AreaStage& s = Stage();
    if (!s.ok) return state.SkipWithError("no Xvfb");
    Display* dpy = s.desktop.connection->Get();
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            ::Window root, child;
            int rx, ry, wx, wy;
            unsigned mask;
            XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
        }
    }
}
BENCHMARK(BM_ThirtyQueryPointerRoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BlinkTick(benchmark::State& state) {
    AreaStage& s = Stage();
    if (!s.ok) return state.SkipWithError("no Xvfb");
    for (auto _ : state) {
        s.frame->SendMessage(WM_TIMER, vistrel::ui::CaptureAreaWin::kBlinkTimer);
        s.frame->PaintNow();
    }
}
BENCHMARK(BM_BlinkTick)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FullScreenGrab(benchmark::State& state) {
    AreaStage& s = Stage();
    if (!s.ok) return state.SkipWithError("no Xvfb");
    for (auto _ : state) benchmark::DoNotOptimize(s.grab->Grab(s.pixels.data()));
}
BENCHMARK(BM_FullScreenGrab)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
