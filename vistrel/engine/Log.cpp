/*
 * Appends timestamped entries to one log file. The path, the on/off switch and the entry count
 * live in a single state object that is created on first use and guarded by one mutex. The setters
 * and getters hold that mutex only briefly. writeLog holds it for a whole entry: it opens the file
 * for appending, writes the prefix and the formatted message, closes the file and counts the
 * entry. Nothing is written until EnableLog(true) is called.
 */
#include "vistrel/engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vistrel {

namespace {

// Never destroyed: engine threads may still log while the process ends.
struct LogState {
    std::mutex lock;
    std::string path = "none";
    bool enabled = false;
    int64_t entries = 0;
};

LogState& State() {
    static LogState* state = new LogState;
    return *state;
}

}  // namespace

std::string LogTimeText(int64_t secondsSinceEpoch) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    tm local{};
    // A null result from localtime_r gives a placeholder of the same 24-character width as a real
    // time text.
    if (localtime_r(&seconds, &local) == nullptr) return "??? ??? ?? ??:??:?? ????";
    char text[64];
    // The %3d pads the day with a space, so the 5th of June prints as "Jun  5". The modulo keeps
    // both table indexes in range.
    std::snprintf(text, sizeof text, "%s %s%3d %.2d:%.2d:%.2d %d", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  1900 + local.tm_year);
    return text;
}

void SetLogPath(const std::string& path) {
    std::lock_guard<std::mutex> hold(State().lock);
    State().path = path;
}

void EnableLog(bool enabled) {
    std::lock_guard<std::mutex> hold(State().lock);
    State().enabled = enabled;
}

bool LogEnabled() {
    std::lock_guard<std::mutex> hold(State().lock);
    return State().enabled;
}

std::string LogPath() {
    std::lock_guard<std::mutex> hold(State().lock);
    return State().path;
}

int64_t LogEntryCount() {
    std::lock_guard<std::mutex> hold(State().lock);
    return State().entries;
}

void writeLog(const char* module, int line, const char* format, ...) {
    LogState& state = State();
    // One entry is opened, written and closed before the next begins, so entries never interleave.
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.enabled) return;
    // The file is reopened for every entry, so a new path takes effect at the next entry. A file
    // that cannot be opened drops the entry without counting it.
    FILE* file = std::fopen(state.path.c_str(), "a+");
    if (file == nullptr) return;
    const std::string time = LogTimeText(static_cast<int64_t>(std::time(nullptr)));
    std::fprintf(file, "[%s] [%s][line: %d] ", time.c_str(), module, line);
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
    // Counted only after the entry is written and closed, so an entry dropped by the checks above
    // never adds to the total.
    ++state.entries;
}

}  // namespace vistrel
