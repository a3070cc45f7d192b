#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tonmorph/node/AudioNode.h"
#include "tonmorph/node/DestinationNode.h"

namespace kelvane::node {

class BaseAudioContext {
  public:
    virtual ~BaseAudioContext() = default;
};

// One audio graph: its node registry, the edges between nodes, the single
// destination, the processing order and the render thread that pulls the graph
// block by block. Lock order: whoever holds a render-list or progress lock takes
// it before this context's lock; listeners are called without the lock.
class AudioContext : public BaseAudioContext {
  public:
    using Listener = std::function<void(int32_t)>;
    enum State : int32_t { kStopped = 0, kRunning = 1 };

    static constexpr int64_t kFramesPerBlock = 4096;
    static constexpr int kFilePauseMs = 2;
    static constexpr int kRealtimePauseMs = 10;

    std::map<int64_t, AudioNode*> nodes;
    std::map<int64_t, std::set<int64_t>> outputs;
    std::unique_ptr<DestinationNode> destination;
    std::atomic<int32_t> state{kStopped};
    std::thread renderThread;
    // Set by the render thread while it runs, so that Stop from a listener knows not to
    // wait for itself without touching the thread object another thread may be joining.
    std::atomic<std::thread::id> renderThreadId{};
    std::vector<int64_t> order;
    int64_t framesPerBlock = kFramesPerBlock;
    std::atomic<int64_t> position{0};
    std::mutex joinLock;
    std::vector<Listener> progressListeners;
    std::vector<Listener> endListeners;

    AudioContext() = default;
    ~AudioContext() override;
    AudioContext(const AudioContext&) = delete;
    AudioContext& operator=(const AudioContext&) = delete;

    // Slots 0..18, in this order.
    virtual std::set<int64_t> GetOutputsOf(int64_t id);
    virtual void AddNode(AudioNode* node);
    virtual void RemoveNode(AudioNode* node);
    virtual void Connect(AudioNode* from, AudioNode* to, int32_t fromChannel = kAllChannels,
                         int32_t toChannel = kAllChannels);
    virtual void DisconnectIds(int64_t fromId, int64_t toId);
    virtual void Disconnect(AudioNode* from, AudioNode* to, int32_t fromChannel = kAllChannels,
                            int32_t toChannel = kAllChannels);
    virtual AudioNode* GetNode(int64_t id);
    virtual std::set<int64_t> OutputsOf(int64_t id);
    virtual int32_t Prepare();
    virtual int32_t Start();
    virtual int32_t Stop();
    virtual int32_t Reset();
    virtual void FinishDestination();
    virtual void Dispose();
    virtual void SetDestination(int32_t toFile, int32_t sampleRate, int16_t channels);
    virtual void SetDestinationFormat(int32_t sampleRate, int16_t channels);
    virtual int32_t State();
    virtual int32_t SampleRate();
    virtual DestinationNode* Destination();

    // One pass of the render loop: every node in the processing order pulled once, and what the
    // destination took added to `position`, which is also returned. The render thread makes it
    // with the lock held; tests and benchmarks make it on a prepared context that is not running.
    int64_t PullBlock();

    // Runs `use` with the lock held, so that it sees or changes nodes between two blocks of a running
    // render; the only way for code outside the context to hold the lock. Returns what `use` returns.
    template <typename Use>
    decltype(auto) WithLock(Use&& use) {
        std::lock_guard<std::mutex> guard(lock);
        return use();
    }

  private:
    // Guards the registry, the edges, the order and every node while a block is processed.
    std::mutex lock;

    void BuildOrder();
    bool OnRenderThread() const { return renderThreadId.load() == std::this_thread::get_id(); }
    void JoinRenderThread();
    void RenderLoop();
    std::unique_ptr<DestinationNode> MakeDestination(int32_t toFile);
};

}  // namespace kelvane::node
