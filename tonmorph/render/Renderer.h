#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "tonmorph/composite/Equalizer.h"
#include "tonmorph/effect/Effect.h"
#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/FileReaderNode.h"
#include "tonmorph/node/FileWriterNode.h"
#include "tonmorph/node/GainNode.h"
#include "tonmorph/render/RenderRequest.h"
#include "tonmorph/render/ResultCodes.h"

namespace kelvane::render {

// One reusable render job: reader -> effect -> ten-band equaliser -> volume -> file
// writer, in a context of its own. Driven by the render list's worker thread.
class Renderer {
  public:
    // kOpening: its next input is being opened on a thread of its own (see RenderList).
    enum State : int32_t { kStopping = 0, kRunning = 1, kIdle = 2, kOpening = 3 };

    // An input being opened off the render list's lock. The opening thread touches nothing else,
    // so the list may give up on it (cancel, dispose) without waiting for it.
    struct Opening {
        std::string input;
        std::string output;
        std::unique_ptr<io::FFmpegFileReader> reader = std::make_unique<io::FFmpegFileReader>();
        int32_t result = 0;
        bool sameFile = false;
        std::atomic<bool> finished{false};
    };
    static constexpr int32_t kMaxEffectParams = 500;

    std::unique_ptr<effect::Effect> effect;
    std::unique_ptr<node::AudioContext> context;
    node::FileWriterNode* destination = nullptr;
    std::unique_ptr<node::FileReaderNode> reader;
    std::unique_ptr<composite::Equalizer> equalizer;
    std::unique_ptr<node::GainNode> gain;
    std::string currentInput;
    std::mutex progressLock;
    std::atomic<int32_t> state{kIdle};
    std::atomic<int64_t> progressMs{0};
    std::atomic<int64_t> durationMs{0};
    std::atomic<int64_t> startMs{0};
    std::atomic<int64_t> endMs{0};
    // The job plays its input to wherever the material really ends; `endMs` is then only the
    // container's estimate of that end, used to show progress.
    std::atomic<bool> toRealEnd{false};
    // Everything the job's ranges hold (up to the material's real end) has reached the file.
    std::atomic<bool> done{false};
    // The output could not be written (a full disk, a failing device): the job ends as failed.
    std::atomic<bool> writeFailed{false};
    // The running job has opened its output for writing: only then is it ever removed.
    bool wroteOutput = false;
    // The current effect was built while its sound files could not be written.
    bool effectLacksSounds = false;
    std::shared_ptr<Opening> opening;  // under the render list's lock

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Sets the idle renderer up for `request`, whose input `opened` holds, and starts it: the
    // reader takes the opened input, then play ranges, effect (replaced only when its type changes),
    // its settings, equaliser, volume and output path, in that order. False when the job cannot
    // render: the output is the input, the input did not open, the effect lacks its sound files
    // or the graph cannot start.
    bool Load(const RenderRequest& request, Opening& opened);
    // Wires and prepares the graph and starts rendering; a negative code when the
    // graph cannot be prepared or the input has no play range.
    int32_t Start();
    // Stops rendering and completes the output file; the renderer is idle again. Negative when any
    // write, the encoder's flush or the trailer failed (the partial file is then gone).
    int32_t Finish();
    bool Ended() const { return done.load() || writeFailed.load(); }
    void Release();
    void SetFullRange();
    void SetEffectParams(const double* values, int32_t count);
    // Replaces the effect (disposing the old one); null renders without an effect.
    void ReplaceEffect(effect::Effect* next);
    // Source time in ms of the frame `framesBack` frames behind the reader's cursor.
    int64_t SourceFrameToMs(int64_t framesBack);
    void OnBlockRendered(int32_t);

    bool IsDone() const { return done.load(); }
    // The job's progress for the host: within [0, 1), never lower than an earlier answer of the
    // same job (an estimated end that proves short holds it just below 1 until the real end).
    float Progress();
    // Forgets the play ranges and position of the previous job (before a new one is set up).
    void BeginJob();

  private:
    void ConnectSource();
    // After a block, under the context's lock: the job's progress from what the reader produced and
    // the file took; true when the running job has reached its end (or can write no more).
    bool TakeProgress();
    float reportedProgress = 0.0f;  // under the render list's lock
};

}  // namespace kelvane::render
