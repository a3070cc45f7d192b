#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tonmorph/io/AudioFileReader.h"
#include "tonmorph/node/AudioBus.h"
#include "tonmorph/render/ResultCodes.h"

namespace kelvane::render {

// What ExtractResource gives when the file cannot be written; opening it then fails.
inline constexpr const char* kNotExistResource = "Not exist resource";

// Embedded sounds are written once into an extraction directory and decoded from there like any
// input file. Narrow strings are UTF-8. Until a directory is set (and after an empty one is set)
// files go to a private directory of this process, created with mode 0700 in the system's temporary
// folder ($TMPDIR, else /tmp).
//
// All operations share process-wide state behind one lock.

// Stores the directory and creates it with every missing parent: 0, or kDirectoryNotCreated when a
// level cannot be created or exists as something other than a directory (the directory is still
// stored; extraction into it then fails).
int32_t SetExtractTempPath(const char* directory);

// Deletes every file written by ExtractResource and forgets them (the next extraction writes the
// file again); removes the private directory when it was used. Returns 0.
int32_t DisposeAllTemps();

// Path of the file holding resource `resourceId` of `type` (matched without regard to case): the
// recorded one, or a new file "<directory>/<id>.<type>" written now. The file is written under a
// fresh name and renamed into place, so nothing planted at the final name (a link, another user's
// file) is written through. An id not embedded gives an empty file; a file that cannot be written
// gives kNotExistResource. The first extraction of an id fixes its name.
std::string ExtractResource(int32_t resourceId, const std::wstring& type);

// Decodes the WAV resource into `bus` (16-bit at 44100 Hz with the resource's own channel count,
// from frame 0); returns the bytes consumed. When decoding fails the bus is left with 0 frames.
int32_t LoadResourceIntoBus(int32_t resourceId, AudioBus* bus);

// Appends the whole file, decoded to 16-bit 44100 Hz PCM, to the PCM scratch and records its
// format; returns the bytes decoded, or the reader's negative open code.
int64_t DecodeFileToPcm(const char* path);

// How many extractions so far could not write their file (the folder is unusable): an effect
// built while this grew lacks its sounds, and its job fails instead of rendering the dry voice.
int64_t ExtractionFailures();
// For inspection.
std::wstring ExtractionDirectory();
std::map<int32_t, std::wstring> ExtractedFiles();
io::PcmFormat PcmScratchFormat();
int64_t PcmScratchBytes();

}  // namespace kelvane::render
