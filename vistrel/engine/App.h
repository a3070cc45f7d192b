#pragma once

namespace vistrel {

// The program: reads the options, prepares the folders and the log, opens the display, builds the
// UI and the store and runs the event loop. Returns the process's exit status: 0 after the usage
// text or when the loop ends, 255 when the X display cannot be opened.
int RunApp(int argc, char** argv);

inline constexpr char kUsageText[] = "Please set video or camera path\n";
inline constexpr int kExitNoDisplay = 255;

}  // namespace vistrel
