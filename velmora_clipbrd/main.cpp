// Velmora_Clipbrd PATH: mirrors the clipboard into PATH while it runs. A picture on the clipboard
// becomes a PNG at PATH with its size ("WIDTH,HEIGHT") in PATH's name with ".txt"; anything else
// removes PATH. One instance per user session (a second one exits with 10).

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/instance/InstanceLock.h"
#include "velmora_clipbrd/Unit1.h"

namespace {

constexpr int kExitAlreadyRunning = 10;
constexpr int kExitNoDisplay = 1;

velmora::TForm1* form = nullptr;

void OnCloseSignal(int) {
    if (form != nullptr) form->Close();
}

[[noreturn]] void OnDisplayLost() {
    static const char message[] = "Velmora_Clipbrd: lost the connection to the display\n";
    [[maybe_unused]] const ssize_t ignored = write(2, message, sizeof message - 1);
    _exit(kExitNoDisplay);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "Usage: Velmora_Clipbrd PATH\n"
            "Mirrors the X clipboard into PATH while it runs: a copied picture is saved there as a PNG\n"
            "and its size (\"WIDTH,HEIGHT\") in the file of the same name ending in .txt; copying text or\n"
            "anything else deletes PATH. A picture already on the clipboard is saved at start.\n"
            "Only one instance runs per user session: another start ends at once with exit code 10.\n"
            "Without PATH the program ends after about a second. SIGTERM or SIGINT end it with 0;\n"
            "no display, or losing it, ends it with 1.\n");
        return 0;
    }
    platform::instance::InstanceLock lock;
    std::string error;
    const int32_t locked = lock.Acquire("Velmora_Clipbrd", &error);
    if (locked == platform::instance::kLockHeldElsewhere) return kExitAlreadyRunning;
    if (locked != platform::instance::kLockTaken)
        std::fprintf(stderr, "Velmora_Clipbrd: %s; going on without the single-instance check\n",
                     error.c_str());

    velmora::TForm1 form1(argc, argv);
    form = &form1;
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    platform::clipboard::ClipboardWatcher::SetConnectionLostHandler(OnDisplayLost);

    const int32_t created = form1.FormCreate(&error);
    if (created == platform::clipboard::kClipboardInterrupted) return 0;
    if (created != platform::clipboard::kClipboardOk) {
        std::fprintf(stderr, "Velmora_Clipbrd: %s\n", error.c_str());
        return kExitNoDisplay;
    }
    return form1.Run();
}
