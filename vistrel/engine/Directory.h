#pragma once

#include <string>

namespace vistrel {

// Makes sure every folder of `path` exists, creating the missing ones where the path points
// (absolute or relative, ".." included, any length). The whole path is taken as a folder, so a
// dotted name ("v1.2") is a folder too. False when a creation fails.
bool ensureDirectory(const std::wstring& path);

// The folder part of a file path: everything up to and including its last "/" (empty without one).
std::wstring DirectoryPart(const std::wstring& path);

}  // namespace vistrel
