#include "vistrel/engine/App.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/toolkit/EventLoop.h"
#include "platform/toolkit/SignalWatch.h"
#include "platform/x11/Display.h"
#include "vistrel/engine/ActionBus.h"
#include "vistrel/engine/Directory.h"
#include "vistrel/engine/Language.h"
#include "vistrel/engine/Log.h"
#include "vistrel/engine/Options.h"
#include "vistrel/engine/Store.h"
#include "vistrel/engine/SystemDevices.h"
#include "vistrel/engine/Text.h"
#include "vistrel/ui/ViewWrapper.h"

namespace vistrel {

int RunApp(int argc, char** argv) {
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(AnsiToWide(argv[i]));
    Options options = DefaultOptions();
    ParseArguments(args, &options);
    SetUiLanguage(options.lang);

    if (options.video == kNone) {
        std::fputs(kUsageText, stdout);
        return 0;
    }

    // The folders come first, so they exist even when no display can be opened. A folder that
    // cannot be made is not reported: opening the file in it fails later, where it is handled.
    ensureDirectory(DirectoryPart(options.video));
    for (const std::wstring* path : {&options.camera, &options.setting, &options.log}) {
        if (*path != kNone) ensureDirectory(DirectoryPart(*path));
    }
    if (options.log != kNone) {
        SetLogPath(WideToAnsi(options.log));
        EnableLog(true);
    }

    // The server's end is a normal end whenever it comes, during start-up too: leave with 0 at once,
    // before any library meets a dead connection again.
    platform::x11::SetServerLostAction([] {
        std::fflush(nullptr);
        std::_Exit(0);
    });
    // Stands in for the system initialisation; closed when the loop ends (the toolbar's exit after a
    // finished recording leaves it to the process's end).
    std::unique_ptr<platform::x11::DisplayConnection> display = platform::x11::DisplayConnection::Open();
    if (display == nullptr) return kExitNoDisplay;
    platform::toolkit::EventLoop loop(display.get());
    // Ctrl-C and a session's end act as the close button: the recording is finished, not cut off.
    // Set up before any other thread exists, so every thread leaves these signals to the loop.
    platform::toolkit::SignalWatch signals;

    writeLog("App", __LINE__, "Instance gui");
    auto* view = new ui::ViewWrapper;  // lives until the process ends
    signals.Start(loop, {SIGINT, SIGTERM}, [view](int) { view->requestClose(); });

    writeLog("App", __LINE__, "Add action-bindings");
    ActionBus& bus = ActionBus::instance();
    for (int id : {action::RecordingStarted, action::RecordingPrepared, action::RecordingPaused,
                   action::RecordingResumed, action::RecordingStopping})
        bus.bind(id, view);

    writeLog("App", __LINE__, "Initialize gui");
    view->init(*display, loop);
    // A finished recording ends the process from inside the loop; the display goes first.
    view->setExit([&display] {
        display.reset();
        std::exit(1);
    });

    writeLog("App", __LINE__, "Instance store");
    // Both live until the process ends: a finished recording exits from inside the loop.
    Store& store = *new Store(bus, *new SystemDevices(&loop));
    store.setCameraPath(options.camera);
    store.setVideoPath(options.video);
    store.setSettingPath(options.setting);
    view->setStore(store);

    writeLog("App", __LINE__, "Initialize store");
    store.init();

    writeLog("App", __LINE__, "Start");
    loop.Run();
    // The loop ended without a finished recording (the display went away): a normal end. Leave at
    // once: what still holds the dead connection (windows, hooks, the connection itself) would only
    // meet it again on the way out.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace vistrel
