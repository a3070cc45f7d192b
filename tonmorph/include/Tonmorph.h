#ifndef TONMORPH_H
#define TONMORPH_H

/* The voice-effects render library: submit render jobs, follow their progress,
   cancel them, and manage the temporary files of the embedded sounds.
   Strings are UTF-8. Every function may be called from any thread; callbacks run on
   the library's own worker thread. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TONMORPH_EXPORT __attribute__((visibility("default")))
#else
#define TONMORPH_EXPORT
#endif

/* One status value per request, in submission order: 0 waiting, a fraction while
   rendering, 1 done, -1 failed, -2 cancelled. Valid only during the callback. */
typedef struct RenderMessage {
    float* status;
    int32_t count;
} RenderMessage;

typedef void (*TonmorphListener)(RenderMessage* message);

/* Adds `count` render requests and (re)starts the worker. Item i takes
   effectParamCounts[i] values of effectParams and rangeCounts[i] values of ranges
   (pairs of start and end in ms), both after those of the items before it, ten
   equaliser gains (dB) at equalizerGains + 10 * i, and volumes[i]. Null effectParams,
   ranges, equalizerGains or volumes mean none, none, keep the last, and 1.0.
   The arrays are copied. Returns 0, or -1 for null paths or effect numbers. */
TONMORPH_EXPORT int32_t Render(const char** inputPaths, const char** outputPaths, const int32_t* effectTypes,
                               const double* effectParams, const int32_t* effectParamCounts,
                               const int32_t* ranges, const int32_t* rangeCounts,
                               const double* equalizerGains, const double* volumes, int32_t count);
TONMORPH_EXPORT int32_t CancelRender(const char* inputPath);
TONMORPH_EXPORT int32_t CancelRenderAll(void);
TONMORPH_EXPORT int32_t ClearRenderList(void);
/* 0, or -1026 while the worker runs. n is clamped to 0..4. */
TONMORPH_EXPORT int32_t SetMaxRenderersRunTogether(int32_t n);
TONMORPH_EXPORT int32_t SubscribeRenderListProgress(TonmorphListener fn);
TONMORPH_EXPORT int32_t SubscribeRenderListEnd(TonmorphListener fn);
/* 0 when the directory exists or was created, -510 otherwise. */
TONMORPH_EXPORT int32_t SetExtractTempPath(const char* directory);
TONMORPH_EXPORT int32_t DisposeAllTemps(void);
/* Destroys the render list; a later call of any render function makes a new one. */
TONMORPH_EXPORT void Dispose(void);
TONMORPH_EXPORT int32_t isRelease32(void);

#ifdef __cplusplus
}
#endif

#endif
