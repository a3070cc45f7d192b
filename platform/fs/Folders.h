#pragma once

#include <string>

namespace platform::fs {

// Creates every missing folder of `path` (UTF-8, "/" separated; absolute, or relative to the
// working folder, ".." included), however long. True when the whole path is a folder afterwards;
// false when a creation fails or something that is not a folder is in the way. An empty path is
// the working folder.
bool MakeDirectories(const std::string& path);

// The user's home folder: HOME when set and not empty, else the password database's entry;
// empty when neither is known.
std::string UserHomeFolder();

}  // namespace platform::fs
