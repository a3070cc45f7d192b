// A full repaint of the toolbar and of the settings popup, built from their embedded layouts and
// shown on a private Xvfb, measured for time and for heap allocations per repaint once warm
// (allocations of the whole process, the C libraries' own included). Run: build/bin/vistrel_repaint_bench.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/MallocCounter.h"
#include "platform/resources/Resources.h"
#include "platform/toolkit/Desktop.h"
#include "platform/toolkit/EventLoop.h"
#include "platform/toolkit/PaintManager.h"
#include "platform/toolkit/Window.h"
#include "platform/x11/Display.h"
#include "platform/x11/testing/XvfbServer.h"
#include "vistrel/ui/DialogBuilderCallbackEx.h"

PLATFORM_RESOURCE_TABLE(VistrelResources);

namespace {
using namespace platform::toolkit;

class LayoutWindow : public WindowImplBase {
  public:
    explicit LayoutWindow(int layoutId) : layoutId_(layoutId) {}
    std::string GetWindowClassName() const override { return "RepaintBench"; }
    int GetLayoutId() const override { return layoutId_; }
    CControlUI* CreateControl(const char* tag) override { return custom_.CreateControl(tag); }

  private:
    int layoutId_;
    vistrel::ui::CDialogBuilderCallbackEx custom_;
};

struct Stage {
    platform::x11::testing::XvfbServer xvfb;
    std::unique_ptr<platform::x11::DisplayConnection> connection;
    std::unique_ptr<EventLoop> loop;
    bool ok = false;

    Stage() {
        std::string error;
        if (!xvfb.Start(&error, "1280x720x24")) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        connection = platform::x11::DisplayConnection::Open(xvfb.Display().c_str(), &error);
        if (!connection) return;
        loop = std::make_unique<EventLoop>(connection.get());
        Desktop::Init(connection.get(), loop.get());
        CPaintManagerUI::SetResourceTable(&VistrelResources());
        ok = true;
    }
    ~Stage() {
        CPaintManagerUI::SetResourceTable(nullptr);
        if (ok) Desktop::Shutdown();
    }
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

// Layout 169 is the toolbar (clock text, six image buttons); 175 the settings popup (tabs, labels,
// eighteen image tiles).
void BM_Repaint(benchmark::State& state) {
    Stage& s = TheStage();
    if (!s.ok) return state.SkipWithError("no Xvfb");
    LayoutWindow window(int(state.range(0)));
    if (!window.Create(0, L"repaint", WS_POPUP, 0)) return state.SkipWithError("no window");
    window.ShowWindow(true, false);
    const RECT whole{0, 0, window.GetWindowRect().Width(), window.GetWindowRect().Height()};
    // The program's path: an invalidation posts the paint, the loop runs it.
    auto repaint = [&] {
        window.InvalidateRect(whole);
        s.loop->Post([&s] { s.loop->Quit(0); });
        s.loop->Run();
    };
    for (int i = 0; i < 3; ++i) repaint();  // warm: images decoded, layouts made, caches filled
    int64_t allocations = 0, paints = 0;
    for (auto _ : state) {
        bench::MallocCounter::Start();
        repaint();
        bench::MallocCounter::Stop();
        allocations += bench::MallocCounter::Count();
        ++paints;
    }
    state.counters["allocs_per_repaint"] = double(allocations) / double(paints ? paints : 1);
    window.DestroyWindow();
}
BENCHMARK(BM_Repaint)->Arg(169)->Arg(175)->Unit(benchmark::kMicrosecond);

}  // namespace
