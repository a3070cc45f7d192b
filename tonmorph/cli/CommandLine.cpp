/*
 * Reads a command's arguments from the left against its option table. Each argument is an option
 * (taking the next argument as its value when it has one), an unknown option, or an operand. The
 * first complaint stops the walk and prints the help on standard error. The signal handler only
 * sets a flag, which Interrupted() reads.
 */
#include "tonmorph/cli/CommandLine.h"

#include <csignal>
#include <cstdio>

namespace cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

const Option* Find(const Command& command, const std::string& arg) {
    for (const Option& option : command.options) {
        // Only whole spellings match, so "--output=x" is not found and falls to the unknown-option
        // branch.
        if ((option.shortName != nullptr && arg == option.shortName) || arg == option.longName)
            return &option;
    }
    return nullptr;
}

}  // namespace

std::string Help(const Command& command) {
    std::string text = command.head;
    for (const Option& option : command.options) {
        // Four spaces stand in for "-o, " so long names line up whether or not a short name
        // exists.
        std::string label = option.shortName != nullptr ? std::string(option.shortName) + ", " : "    ";
        label += option.longName;
        if (option.valueName != nullptr) label += std::string(" ") + option.valueName;
        char line[512];
        std::snprintf(line, sizeof line, "  %-20s  %s\n", label.c_str(), option.help.c_str());
        text += line;
    }
    return text + command.tail;
}

std::optional<int> Parse(const Command& command, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(Help(command).c_str(), stdout);
            return kAllDone;
        }
        std::string complaint;
        if (const Option* option = Find(command, arg)) {
            std::string value;
            if (option->valueName != nullptr) {
                if (i + 1 < args.size()) {
                    // The next argument is taken as the value whatever it looks like, so "-o
                    // --help" names a file "--help".
                    value = args[++i];
                } else if (option->needs != nullptr) {
                    return Refuse(command, arg + " needs " + option->needs);
                }
            }
            complaint = option->take(arg, value);
        } else if (!arg.empty() && arg[0] == '-' &&
                   (arg != "-" || command.loneDash == LoneDash::kUnknownOption)) {
            complaint = "unknown option '" + arg + "'";
        } else {
            complaint = command.operand(arg);
        }
        if (!complaint.empty()) return Refuse(command, complaint);
    }
    return std::nullopt;
}

int Refuse(const Command& command, const std::string& complaint) {
    std::fprintf(stderr, "%s: %s\n\n", command.program, complaint.c_str());
    std::fputs(Help(command).c_str(), stderr);
    return kBadUsage;
}

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool Interrupted() {
    return interrupted != 0;
}

}  // namespace cli
