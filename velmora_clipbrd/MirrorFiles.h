#pragma once

#include <string>

#include "platform/image/Png.h"

namespace velmora {

// The size file beside a target: its folder, its file name without the last extension, ".txt"
// ("a/b.png" -> "a/b.txt", "a/b" -> "a/b.txt", "a.d/b" -> "a.d/b.txt").
std::string SizeFilePath(const std::string& target);

// The size file's one line: width and height in decimal, a comma between, CR LF at the end.
std::string SizeLine(int width, int height);

// Removes the target file; a missing file is no error.
void DeleteTarget(const std::string& target);

// Saves `picture` as a PNG at `target`, loads it back and writes the size file from what was
// loaded. Each file is written to a temporary in the target's folder and renamed over the old
// one, so a reader never sees half a file. On failure (reason in `error`) the files that were not
// replaced keep their old contents and no temporary remains.
bool MirrorPicture(const std::string& target, platform::image::Image picture, int zlibLevel,
                   std::string* error);

}  // namespace velmora
