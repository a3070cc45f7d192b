#pragma once

// The system's sound settings, opened for the user: the volume control program, started on its
// own and forgotten. Nothing is reported; a missing program simply shows nothing.

namespace platform::desktop {

// Starts `pavucontrol` (looked up on PATH) in a session of its own. Returns at once; the child is
// reaped when it ends, so no zombie stays behind. Returns the child's pid, or -1 when it could not
// be started (callers may ignore it).
int OpenSoundPanel();

}  // namespace platform::desktop
