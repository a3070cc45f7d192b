/* Renders one file through one effect with the installed library and says how it went:
   render-one INPUT OUTPUT EFFECT. Exit status 0 when the file was rendered. */
#include <Tonmorph.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static int ended = 0;
static float status = -1.0f;

static void OnEnd(RenderMessage* message) {
    pthread_mutex_lock(&lock);
    status = message->count == 1 ? message->status[0] : -1.0f;
    ended = 1;
    pthread_cond_signal(&changed);
    pthread_mutex_unlock(&lock);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: render-one INPUT OUTPUT EFFECT\n");
        return 2;
    }
    const char* inputs[1] = {argv[1]};
    const char* outputs[1] = {argv[2]};
    const int32_t effects[1] = {(int32_t)atoi(argv[3])};
    if (isRelease32() != 1 || SubscribeRenderListEnd(OnEnd) != 0) return 1;
    if (Render(inputs, outputs, effects, NULL, NULL, NULL, NULL, NULL, NULL, 1) != 0) return 1;

    /* A render of a few seconds takes well under this; the limit only ends a hang. */
    struct timespec limit;
    clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += 240;
    int waited = 0;
    pthread_mutex_lock(&lock);
    while (!ended && waited != ETIMEDOUT) waited = pthread_cond_timedwait(&changed, &lock, &limit);
    const int done = ended && status == 1.0f;
    pthread_mutex_unlock(&lock);
    if (!ended) {
        fprintf(stderr, "render-one: no end within the limit\n");
        return 1;
    }
    Dispose();
    printf("render-one: %s %s\n", argv[2], done ? "rendered" : "failed");
    return done ? 0 : 1;
}
