#include "tonmorph/render/RenderList.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

extern "C" {
#include <libavutil/log.h>
}

#include "tonmorph/node/FileReaderNode.h"

namespace kelvane::render {

namespace {
std::mutex instanceLock;
RenderList* instance = nullptr;
// The list whose worker runs on this thread: a subscriber that stops that list from there
// must not wait for itself.
thread_local const RenderList* workerOf = nullptr;

// True when both paths name the same existing file: rendering into the input would destroy it.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Only regular files are removed: an output such as /dev/full or a pipe is never unlinked.
void RemoveFileIfExists(const std::string& path) {
    struct stat info {};
    if (!path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        std::remove(path.c_str());
}
}  // namespace

RenderList& RenderList::Instance() {
    std::lock_guard<std::mutex> guard(instanceLock);
    if (instance == nullptr) {
        // FFmpeg's own log lines go to standard error; a host gets none unless it asks (by setting
        // FFmpeg's log level itself, to anything but FFmpeg's default).
        static std::once_flag quiet;
        std::call_once(quiet, [] {
            if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_QUIET);
        });
        instance = new RenderList();
    }
    return *instance;
}

void RenderList::DisposeInstance() {
    std::lock_guard<std::mutex> guard(instanceLock);
    if (instance == nullptr) return;
    if (workerOf == instance) {
        // Called by a subscriber, on the list's own worker thread: the worker cannot wait for
        // itself, nor can the list go while it runs. The disposal is deferred to the moment the
        // subscriber returns; the next export already gets a new list.
        instance->disposeRequested = true;
        instance = nullptr;
        return;
    }
    instance->Dispose();
    delete instance;
    instance = nullptr;
}

bool RenderList::DisposeIfRequested() {
    if (!disposeRequested) return false;
    workerOf = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        running = false;
    }
    // This thread is the worker: nothing may wait for it once the list is gone.
    {
        std::lock_guard<std::mutex> guard(lock);
        if (worker.joinable()) worker.detach();
    }
    delete this;
    return true;
}

RenderList::RenderList() {
    SetMaxRenderersRunTogether(2);
}

RenderList::~RenderList() {
    Dispose();
}

int32_t RenderList::AddRequest(const std::string& input, const std::string& output, int32_t effectType,
                               const double* effectParams, int32_t effectParamCount, const int32_t* ranges,
                               int32_t rangeCount, const double* equalizerGains, double volume) {
    std::lock_guard<std::mutex> guard(lock);
    if (std::find(order.begin(), order.end(), input) != order.end()) return 0;  // the first request stands
    order.push_back(input);
    states[input] = kWaiting;
    RenderRequest& r = requests[input];
    r.inputPath = input;
    r.outputPath = output;
    if (ranges != nullptr && rangeCount > 0) r.ranges.assign(ranges, ranges + rangeCount);
    r.effectType = effectType;
    if (effectParams != nullptr && effectParamCount > 0) {
        r.effectParams.assign(effectParams, effectParams + effectParamCount);
    }
    if (equalizerGains != nullptr) {
        r.equalizerGains.emplace();
        std::copy(equalizerGains, equalizerGains + composite::Equalizer::kBands, r.equalizerGains->begin());
    }
    r.volume = volume;
    return 0;
}

void RenderList::JoinWorker() {
    if (workerOf != this && worker.joinable()) worker.join();
}

std::unique_lock<std::mutex> RenderList::SerializeWorkerLifecycle() {
    std::unique_lock<std::mutex> serial(workerLifecycle, std::defer_lock);
    if (workerOf != this) serial.lock();
    return serial;
}

void RenderList::StartWorker() {
    if (workerOf == this) {
        // From a subscriber (the natural way to chain the next file): the worker that runs the
        // subscriber goes on, and takes up what was just added.
        std::lock_guard<std::mutex> guard(lock);
        running = true;
        return;
    }
    const auto serial = SerializeWorkerLifecycle();
    StopWorkerSerialized();
    // The handle is assigned under the list's lock, which the worker takes before anything else:
    // a worker that disposes of its list from a subscriber finds its own handle there.
    std::lock_guard<std::mutex> guard(lock);
    running = true;
    try {
        worker = std::thread(&RenderList::WorkerLoop, this);
    } catch (const std::system_error&) {
        running = false;
    }
}

int32_t RenderList::StopWorker() {
    const auto serial = SerializeWorkerLifecycle();
    StopWorkerSerialized();
    return 0;
}

void RenderList::StopWorkerSerialized() {
    {
        std::lock_guard<std::mutex> guard(lock);
        running = false;
    }
    JoinWorker();
}

int32_t RenderList::SetMaxRenderersRunTogether(int32_t n) {
    if (running) return kRunning;
    std::lock_guard<std::mutex> guard(lock);
    n = std::clamp(n, 0, kMaxRenderers);
    while (static_cast<int32_t>(renderers.size()) < n) renderers.push_back(std::make_unique<Renderer>());
    rendererCount = n;
    return 0;
}

Renderer* RenderList::FindRendererByInput(const std::string& input) {
    for (int32_t i = 0; i < rendererCount; ++i) {
        if (renderers[static_cast<size_t>(i)]->currentInput == input)
            return renderers[static_cast<size_t>(i)].get();
    }
    return nullptr;
}

void RenderList::RemoveOutputOf(const Renderer& r) {
    // Only a file that this renderer's job opened for writing: never an output of a job that had
    // not started, which may be a finished file of an earlier run.
    if (!r.wroteOutput) return;
    const auto found = requests.find(r.currentInput);
    if (found != requests.end()) RemoveFileIfExists(found->second.outputPath);
}

void RenderList::AbandonOpening(Renderer& r) {
    if (!r.opening) return;
    // The opening thread may be stuck in the system (a pipe without a writer): it is told to give
    // up and left to end by itself; it owns everything it touches.
    r.opening->reader->Interrupt();
    r.opening.reset();
    r.state = Renderer::kIdle;
}

int32_t RenderList::CancelRender(const std::string& input) {
    std::lock_guard<std::mutex> guard(lock);
    const auto known = states.find(input);
    const bool wasDone = known != states.end() && known->second == kDone;
    states[input] = kCanceled;
    if (Renderer* r = FindRendererByInput(input)) {
        if (r->state == Renderer::kOpening) {
            AbandonOpening(*r);
            return 0;
        }
        r->Finish();
        r->ReplaceEffect(nullptr);
        if (!wasDone) RemoveOutputOf(*r);  // a finished file stays
    }
    return 0;
}

int32_t RenderList::CancelRenderAll() {
    const auto serial = SerializeWorkerLifecycle();
    std::map<std::string, int32_t> before;
    {
        std::lock_guard<std::mutex> guard(lock);
        running = false;
        before = states;
        for (const std::string& input : order) states[input] = kCanceled;
    }
    JoinWorker();
    std::lock_guard<std::mutex> guard(lock);
    for (int32_t i = 0; i < rendererCount; ++i) {
        Renderer& r = *renderers[static_cast<size_t>(i)];
        if (r.state == Renderer::kOpening) {
            AbandonOpening(r);
            continue;
        }
        const bool wasRunning = r.state == Renderer::kRunning;
        const bool complete = wasRunning && r.IsDone();
        r.Finish();
        r.ReplaceEffect(nullptr);
        // Only the unfinished output of a job that was rendering goes; finished files stay.
        const auto was = before.find(r.currentInput);
        if (wasRunning && !complete && was != before.end() && was->second == kRendering) RemoveOutputOf(r);
    }
    return 0;
}

int32_t RenderList::ClearRenderList() {
    StopWorker();
    std::lock_guard<std::mutex> guard(lock);
    // A renderer left running would write silence into its output for ever: stop it and
    // remove the unfinished file, as a cancel does. A job that has rendered all of its ranges
    // but was not yet noticed by the worker is complete: its file is finished and kept.
    for (int32_t i = 0; i < rendererCount; ++i) {
        Renderer& r = *renderers[static_cast<size_t>(i)];
        if (r.state == Renderer::kOpening) AbandonOpening(r);
        if (r.state != Renderer::kRunning) continue;
        const bool complete = r.IsDone();
        if (r.Finish() >= 0 && complete) continue;
        r.ReplaceEffect(nullptr);
        RemoveOutputOf(r);
    }
    order.clear();
    states.clear();
    requests.clear();
    return 0;
}

void RenderList::SubscribeProgress(void (*fn)(RenderMessage*)) {
    if (fn != nullptr) SubscribeProgress(Listener(fn));
}

void RenderList::SubscribeEnd(void (*fn)(RenderMessage*)) {
    if (fn != nullptr) SubscribeEnd(Listener(fn));
}

void RenderList::SubscribeProgress(Listener fn) {
    if (!fn) return;
    std::lock_guard<std::mutex> guard(lock);
    progressListeners.push_back(std::move(fn));
}

void RenderList::SubscribeEnd(Listener fn) {
    if (!fn) return;
    std::lock_guard<std::mutex> guard(lock);
    endListeners.push_back(std::move(fn));
}

void RenderList::Dispose() {
    ClearRenderList();
    std::lock_guard<std::mutex> guard(lock);
    for (auto& r : renderers) {
        if (r) r->Release();
    }
    renderers.clear();
    rendererCount = 0;
    statusValues.clear();
    statusValues.shrink_to_fit();
    message = RenderMessage{nullptr, 0};
    progressListeners.clear();
    endListeners.clear();
}

int32_t RenderList::StateOf(const std::string& input) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = states.find(input);
    return found == states.end() ? -1 : found->second;
}

void RenderList::BuildMessage() {
    const auto n = static_cast<int32_t>(order.size());
    if (n != message.count) {
        statusValues.assign(static_cast<size_t>(n), 0.0f);
        message.status = statusValues.empty() ? nullptr : statusValues.data();
        message.count = n;
    }
    for (int32_t i = 0; i < n; ++i) {
        const std::string& input = order[static_cast<size_t>(i)];
        float& value = statusValues[static_cast<size_t>(i)];
        switch (states[input]) {
            case kWaiting:
                value = 0.0f;
                break;
            case kRendering: {
                Renderer* r = FindRendererByInput(input);
                value = r != nullptr ? r->Progress() : 0.0f;
                break;
            }
            case kDone:
                value = 1.0f;
                break;
            case kFailed:
                value = -1.0f;
                break;
            case kCanceled:
                value = -2.0f;
                break;
            default:
                break;
        }
    }
}

void RenderList::Notify(const std::vector<Listener>& listeners) {
    // Called with the lock held only to take copies; the calls run without it.
    std::vector<Listener> calls;
    RenderMessage* m = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        BuildMessage();
        calls = listeners;
        m = &message;
    }
    for (const Listener& call : calls) call(m);
}

std::vector<std::shared_ptr<Renderer::Opening>> RenderList::ScheduleNext() {
    std::vector<std::shared_ptr<Renderer::Opening>> launched;
    for (const std::string& path : order) {
        if (states[path] != kWaiting) continue;
        bool beingOpened = false;
        for (int32_t i = 0; i < rendererCount; ++i) {
            const Renderer& c = *renderers[static_cast<size_t>(i)];
            beingOpened = beingOpened || (c.state == Renderer::kOpening && c.currentInput == path);
        }
        if (beingOpened) continue;
        Renderer* r = nullptr;
        for (int32_t i = 0; i < rendererCount && r == nullptr; ++i) {
            Renderer* candidate = renderers[static_cast<size_t>(i)].get();
            if (candidate->state == Renderer::kIdle) r = candidate;
        }
        if (r == nullptr) break;  // later paths wait for a renderer
        // No file is opened or even looked at under the list's lock: an input that never delivers
        // (a pipe without a writer, a stalled mount) would hold every cancel and dispose. The
        // opening runs on a thread of its own; the worker takes its result on a later round.
        const RenderRequest& q = requests[path];
        auto opening = std::make_shared<Renderer::Opening>();
        opening->input = q.inputPath;
        opening->output = q.outputPath;
        r->currentInput = path;
        r->wroteOutput = false;
        r->opening = opening;
        r->state = Renderer::kOpening;
        try {
            std::thread([opening] {
                opening->sameFile = SameFile(opening->input, opening->output);
                if (!opening->sameFile) {
                    opening->result = node::FileReaderNode::CheckPath(opening->input.c_str());
                    if (opening->result >= 0) opening->result = opening->reader->Open(opening->input.c_str());
                }
                opening->finished.store(true, std::memory_order_release);
            }).detach();
            launched.push_back(opening);
        } catch (const std::system_error&) {
            r->opening.reset();
            r->state = Renderer::kIdle;
            states[path] = kFailed;
        }
    }
    return launched;
}

void RenderList::StartOpened(Renderer& r) {
    std::shared_ptr<Renderer::Opening> opening = std::move(r.opening);
    r.state = Renderer::kIdle;
    const std::string& path = r.currentInput;
    const auto state = states.find(path);
    if (state == states.end() || state->second != kWaiting) return;  // cancelled meanwhile
    state->second = r.Load(requests[path], *opening) ? kRendering : kFailed;
}

void RenderList::StartWhatOpened(const std::vector<std::shared_ptr<Renderer::Opening>>& waiting) {
    if (waiting.empty()) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpenWaitMs);
    const auto allFinished = [&] {
        return std::all_of(waiting.begin(), waiting.end(),
                           [](const auto& o) { return o->finished.load(std::memory_order_acquire); });
    };
    while (!allFinished() && running && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> guard(lock);
    if (!running) return;
    for (int32_t i = 0; i < rendererCount; ++i) {
        Renderer& r = *renderers[static_cast<size_t>(i)];
        if (r.state == Renderer::kOpening && r.opening &&
            r.opening->finished.load(std::memory_order_acquire)) {
            StartOpened(r);
        }
    }
}

void RenderList::WorkerLoop() {
    workerOf = this;
    for (;;) {
        std::vector<std::shared_ptr<Renderer::Opening>> launched;
        {
            std::unique_lock<std::mutex> guard(lock);
            const bool pending = std::any_of(order.begin(), order.end(), [this](const std::string& p) {
                const int32_t s = states[p];
                return s == kWaiting || s == kRendering;
            });
            if (!running || !pending) {
                // Ending by itself, the worker no longer counts as running.
                const bool stopped = !running;
                running = false;
                guard.unlock();
                Notify(endListeners);
                if (DisposeIfRequested()) return;
                // A subscriber that rendered more files revived it (unless the host stopped it).
                std::lock_guard<std::mutex> again(lock);
                if (!stopped && running) continue;
                running = false;
                return;
            }
            for (int32_t i = 0; i < rendererCount; ++i) {
                Renderer& r = *renderers[static_cast<size_t>(i)];
                if (r.state == Renderer::kOpening && r.opening &&
                    r.opening->finished.load(std::memory_order_acquire)) {
                    StartOpened(r);
                }
                if (r.state == Renderer::kRunning && r.Ended()) {
                    // Done only when every write, the encoder's flush and the trailer succeeded.
                    const bool complete = r.IsDone() && !r.writeFailed;
                    states[r.currentInput] = r.Finish() >= 0 && complete ? kDone : kFailed;
                }
            }
            launched = ScheduleNext();
        }
        // An ordinary input opens in a few milliseconds: its job starts in this round. One that
        // takes longer (or never opens) is taken up by a later round, or abandoned.
        StartWhatOpened(launched);
        Notify(progressListeners);
        if (DisposeIfRequested()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

}  // namespace kelvane::render
