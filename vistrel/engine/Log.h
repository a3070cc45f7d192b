#pragma once

// The recorder's log: one file, one entry per call, from any thread. Each entry is
// "[<local time as the 24-character C time text>] [<module>][line: <line>] <message>\n".

#include <cstdint>
#include <string>

namespace vistrel {

// printf-style: outside texts (system messages, paths) go through "%s", never as the format.
void writeLog(const char* module, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Where entries go (UTF-8 path). Entries written while the log is disabled are dropped.
void SetLogPath(const std::string& path);
void EnableLog(bool enabled);
bool LogEnabled();
std::string LogPath();

// Entries written so far (informational).
int64_t LogEntryCount();

// The time text of an entry, as the C library writes it: "Wed Jun 30 21:49:08 1993" (English
// names, the day padded with a space), always in the C locale's form.
std::string LogTimeText(int64_t secondsSinceEpoch);

}  // namespace vistrel
