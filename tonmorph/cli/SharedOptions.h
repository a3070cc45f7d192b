#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tonmorph/cli/CommandLine.h"

namespace cli {

// The option rows that `tonmorph render`, `tonmorph demo` and `tonmorph play` share: each meaning,
// value and complaint is written once. Each row stores what it reads through the pointer it is given.

// -e N|NAME: the effect's catalogue number.
Option EffectOption(int32_t* number);
// -p V,V,...: the effect's settings; `text`, when given, keeps them as typed (for later complaints).
Option ParamsOption(std::vector<double>* params, std::string* text = nullptr);
// -r S-E, repeatable: pairs of start and end in ms, each range after the one before.
Option RangeOption(std::vector<int32_t>* ranges);
// -j N: files rendered at once; the help names the value *jobs holds now as the default.
Option JobsOption(int32_t* jobs);
// -q: no progress display.
Option QuietOption(bool* quiet);
// A flag that sets *on.
Option FlagOption(const char* shortName, const char* longName, const char* help, bool* on);

}  // namespace cli
