#include "platform/desktop/SoundPanel.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform::desktop {

int OpenSoundPanel() {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    // A session of its own: the panel outlives the recorder and ignores its terminal's signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char program[] = "pavucontrol";
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, program, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) return -1;
    // The panel runs as long as the user likes; a waiter of its own collects it when it ends.
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread: the child becomes a zombie until the recorder ends, which is harmless.
    }
    return pid;
}

}  // namespace platform::desktop
