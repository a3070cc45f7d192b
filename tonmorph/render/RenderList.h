#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tonmorph/include/Tonmorph.h"
#include "tonmorph/render/RenderRequest.h"
#include "tonmorph/render/Renderer.h"

namespace kelvane::render {

// The process-wide list of render requests, worked off by up to four renderers.
// A worker thread schedules waiting requests on idle renderers, detects finished
// jobs and notifies subscribers every 30 ms; it ends (with an end notification)
// when nothing is waiting or rendering.
//
// Lock order: the worker's lifecycle lock, then this list's lock, then a renderer's
// context lock. Subscribers are called on the worker thread without the list's lock.
class RenderList {
  public:
    enum RequestState : int32_t { kWaiting = 0, kRendering = 1, kDone = 2, kFailed = 3, kCanceled = 4 };
    static constexpr int32_t kRunning = kListRunning;
    static constexpr int32_t kMaxRenderers = 4;
    static constexpr int kPollMs = 30;
    static constexpr int kOpenWaitMs = 500;
    using Listener = std::function<void(RenderMessage*)>;

    std::map<std::string, RenderRequest> requests;
    std::map<std::string, int32_t> states;
    std::vector<std::string> order;
    std::thread worker;
    std::mutex lock;
    std::atomic<bool> running{false};
    RenderMessage message{nullptr, 0};
    int32_t rendererCount = 0;
    std::vector<std::unique_ptr<Renderer>> renderers;
    std::vector<Listener> progressListeners;
    std::vector<Listener> endListeners;

    // The singleton, created on first use.
    static RenderList& Instance();
    // Disposes the singleton if it exists; the next Instance() makes a new one.
    static void DisposeInstance();

    RenderList();
    ~RenderList();
    RenderList(const RenderList&) = delete;
    RenderList& operator=(const RenderList&) = delete;

    // Copies the arrays; a duplicate input is ignored (the first request stands).
    int32_t AddRequest(const std::string& input, const std::string& output, int32_t effectType,
                       const double* effectParams, int32_t effectParamCount, const int32_t* ranges,
                       int32_t rangeCount, const double* equalizerGains, double volume);
    void StartWorker();
    int32_t StopWorker();
    int32_t SetMaxRenderersRunTogether(int32_t n);
    int32_t CancelRender(const std::string& input);
    int32_t CancelRenderAll();
    int32_t ClearRenderList();
    void SubscribeProgress(void (*fn)(RenderMessage*));
    void SubscribeEnd(void (*fn)(RenderMessage*));
    // Test and embedding hook: any callable.
    void SubscribeProgress(Listener fn);
    void SubscribeEnd(Listener fn);
    void Dispose();

    // The state of a request, or -1 when the list has no such input.
    int32_t StateOf(const std::string& input);

  private:
    void WorkerLoop();
    // Begins opening waiting inputs on idle renderers; returns the openings it began.
    std::vector<std::shared_ptr<Renderer::Opening>> ScheduleNext();
    void BuildMessage();
    void Notify(const std::vector<Listener>& listeners);
    Renderer* FindRendererByInput(const std::string& input);
    void RemoveOutputOf(const Renderer& r);
    void AbandonOpening(Renderer& r);
    void StartOpened(Renderer& r);
    // Waits a little (kOpenWaitMs at most) for the inputs whose opening began in this round.
    void StartWhatOpened(const std::vector<std::shared_ptr<Renderer::Opening>>& launched);
    void StopWorkerSerialized();
    void JoinWorker();
    // Host threads start, stop and join the worker one at a time (two Render calls at once
    // would otherwise both assign the thread handle). The worker itself never takes it.
    std::unique_lock<std::mutex> SerializeWorkerLifecycle();

    std::mutex workerLifecycle;
    // Dispose was called by a subscriber: the worker disposes of the list once it returns.
    std::atomic<bool> disposeRequested{false};
    bool DisposeIfRequested();

    std::vector<float> statusValues;
};

}  // namespace kelvane::render
