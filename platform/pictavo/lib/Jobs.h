#pragma once

// The library's background work: a pool of at most one thread per core, started at the first
// job. Jobs on the same pixels run in the order they were started; different bitmaps run side
// by side. Unloading the library cancels what is queued or running and joins the threads.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pictavo/lib/Operations.h"

namespace pictavo {

// Starts `operation` on the handle's pixels (its fields are copied now, so the handle may be
// freed at once) and reports it as job `code`. `owned` handles are released when it ends.
void StartJob(const char* code, const PictavoBitmapHandle& handle, Operation operation,
              std::vector<PictavoBitmapHandle*> owned = {});

// Waits for the jobs on the handle's pixels, then runs `operation` on this thread; its answer.
std::string RunNow(const PictavoBitmapHandle& handle, const Operation& operation);

// Waits until no job on these pixels is queued or running.
void WaitForPixels(const uint32_t* pixels);

// Cancels every queued job, stops the running ones (they end with an "error" event) and joins
// the threads. Also done when the library is unloaded.
void EndJobs();

// Frees a handle whose pixels the library or the extension allocated with malloc.
void ReleaseHandle(PictavoBitmapHandle* handle);

}  // namespace pictavo
