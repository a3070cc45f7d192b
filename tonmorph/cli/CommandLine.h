#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The exit status of both programs.
enum ExitCode : int { kAllDone = 0, kSomeFailed = 1, kBadUsage = 2, kInterrupted = 130 };

// One option of a command: its spellings, the name of its value in the help (none for a flag),
// its help line and what it does with its value.
struct Option {
    const char* shortName;  // "-o", or null
    const char* longName;   // "--output"
    const char* valueName;  // "FILE"; null for a flag
    std::string help;
    // With a value missing at the end of the line: the complaint is "<as spelled> needs <needs>";
    // when null, `take` gets an empty value to refuse in its own words.
    const char* needs;
    // Takes the value (empty for a flag) as it was spelled; returns the complaint when it refuses it.
    std::function<std::string(const std::string& spelled, const std::string& value)> take;
};

// Whether "-" alone is an operand (a file named so) or an unknown option.
enum class LoneDash { kOperand, kUnknownOption };

// A command's help and options. Its help is the head, the option rows and the tail.
struct Command {
    const char* program;  // "tonmorph" or "tonmorph play": begins every complaint
    const char* head;
    const char* tail;
    std::vector<Option> options;
    // Takes an argument that is no option; returns the complaint when it refuses it.
    std::function<std::string(const std::string& operand)> operand;
    LoneDash loneDash = LoneDash::kOperand;
};

// The help text: head, one line per option ("  -o, --output FILE     help"), tail.
std::string Help(const Command& command);

// Reads the arguments left to right. Returns nothing when the command may go on, or the exit status
// when it is over: -h or --help printed the help (kAllDone), or a refusal was printed (kBadUsage).
std::optional<int> Parse(const Command& command, const std::vector<std::string>& args);

// Prints "<program>: <complaint>", a blank line and the help on standard error; returns kBadUsage.
int Refuse(const Command& command, const std::string& complaint);

// Ctrl-C, SIGTERM and a closed terminal (SIGHUP) set a flag instead of ending the process.
void InstallInterruptHandler();
bool Interrupted();

}  // namespace cli
