#ifndef TONMORPH_RENDER_MESSAGE_H
#define TONMORPH_RENDER_MESSAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One status value per request, in submission order: 0 waiting, a fraction while
   rendering, 1 done, -1 failed, -2 cancelled. Valid only during the callback. */
typedef struct RenderMessage {
    float* status;
    int32_t count;
} RenderMessage;

#ifdef __cplusplus
}
#endif

#endif
