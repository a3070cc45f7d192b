#pragma once

#include <string>
#include <vector>

namespace vistrel {

inline constexpr wchar_t kNone[] = L"none";

// What the command line tells one run of the recorder.
struct Options {
    std::wstring video = kNone;    // the screen video to write; "none": nothing to do
    std::wstring camera = kNone;   // the camera video; "none": no camera capture
    std::wstring setting = kNone;  // the JSON settings file; "none": settings neither read nor written
    std::wstring log;              // the log file; "none": no log
    int lang = 0;                  // 0 English, anything else Chinese
};

// The defaults: the log is "log.txt" in the user's folder (USERPROFILE when set and not empty,
// else the home folder).
Options DefaultOptions();

// Applies "-video", "-camera", "-setting", "-log" and "-lang" pairs to `options`. `args` are the
// arguments after the program name. An option is a word beginning with "-" followed by a value
// that does not begin with "-"; without such a value it is skipped. The last of repeated options
// wins; unknown options and stray words are ignored.
void ParseArguments(const std::vector<std::wstring>& args, Options* options);

// A decimal string-to-int reading: leading blanks, a sign, then digits up to the first other
// character ("12x" is 12, "x" is 0); beyond the int range it stops at the limit.
int ParseDecimal(const std::wstring& text);

}  // namespace vistrel
