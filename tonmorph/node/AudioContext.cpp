/*
 * AudioContext keeps a graph of nodes keyed by id, with edges stored both as each node's inputs
 * and as an outputs map keyed by source id. BuildOrder turns this graph into a pull order that
 * covers only the nodes reaching a destination, and Prepare initializes nodes in that order. Start
 * launches RenderLoop, which repeatedly takes the lock, pulls one block through every node via
 * PullBlock, and releases the lock for listeners and a pacing sleep. Stop, Reset and State share
 * that same lock, so they run between blocks.
 */
#include "tonmorph/node/AudioContext.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <system_error>

#include "tonmorph/node/FileWriterNode.h"
#include "tonmorph/node/FrameTime.h"
#include "tonmorph/node/PlayerNode.h"
#include "tonmorph/node/ResultCodes.h"

namespace kelvane::node {

AudioContext::~AudioContext() {
    // Dispose stops rendering first, so no block is pulled while nodes are being detached below.
    Dispose();
    // Nodes that outlive their context must not reach back into it.
    for (auto& [id, node] : nodes) {
        // The destination is skipped here because it is disposed and destroyed right after.
        if (node != nullptr && node != destination.get()) node->context = nullptr;
    }
    if (destination) destination->Dispose();
    destination.reset();
}

std::set<int64_t> AudioContext::GetOutputsOf(int64_t id) {
    // operator[] creates an empty entry for an unknown id. The caller gets a copy of the set.
    return outputs[id];
}

std::set<int64_t> AudioContext::OutputsOf(int64_t id) {
    return GetOutputsOf(id);
}

void AudioContext::AddNode(AudioNode* node) {
    // A node whose id is already registered replaces the earlier entry.
    if (node != nullptr) nodes[node->id] = node;
}

void AudioContext::RemoveNode(AudioNode* node) {
    if (node == nullptr) return;
    // A copy of the inputs is iterated because each Disconnect calls RemoveInput on this same
    // node's input set.
    const NodeSet formerInputs = node->inputs;
    for (AudioNode* input : formerInputs) Disconnect(input, node);
    node->inputs.clear();
    const auto found = outputs.find(node->id);
    if (found != outputs.end()) {
        // The targets are copied because DisconnectIds erases from this very set while the loop
        // runs.
        const std::set<int64_t> targets = found->second;
        for (int64_t target : targets) DisconnectIds(node->id, target);
    }
    nodes.erase(node->id);
    const auto at = std::find(order.begin(), order.end(), node->id);
    if (at != order.end()) order.erase(at);
}

void AudioContext::Connect(AudioNode* from, AudioNode* to, int32_t fromChannel, int32_t toChannel) {
    // Calls are ignored when either end is null, when the source produces no output, or when the
    // target accepts no input.
    if (from == nullptr || to == nullptr || !from->producesOutput || !to->acceptsInput) return;
    // Unknown nodes, or ids that map to a null entry, are registered here so that connecting also
    // adds them to the graph.
    if (nodes.find(from->id) == nodes.end() || nodes[from->id] == nullptr) AddNode(from);
    if (nodes.find(to->id) == nodes.end() || nodes[to->id] == nullptr) AddNode(to);
    outputs[from->id].insert(to->id);
    to->AddInput(from, fromChannel, toChannel);
}

void AudioContext::DisconnectIds(int64_t fromId, int64_t toId) {
    // GetNode inserts a null entry for an unknown id, so either end may be null here.
    AudioNode* from = GetNode(fromId);
    AudioNode* to = GetNode(toId);
    const auto found = outputs.find(fromId);
    if (found != outputs.end()) found->second.erase(toId);
    if (to != nullptr) to->RemoveInput(from);
}

// The channel arguments are ignored, so every edge from this source to this target is removed.
void AudioContext::Disconnect(AudioNode* from, AudioNode* to, int32_t, int32_t) {
    if (from == nullptr || to == nullptr) return;
    const auto found = outputs.find(from->id);
    if (found != outputs.end()) found->second.erase(to->id);
    to->RemoveInput(from);
}

AudioNode* AudioContext::GetNode(int64_t id) {
    // A missing id yields null and leaves a null entry in nodes, which is why the loops in this
    // file skip null nodes.
    return nodes[id];
}

void AudioContext::BuildOrder() {
    order.clear();
    auto inputIdsOf = [this](int64_t id) {
        std::vector<int64_t> ids;
        const auto found = nodes.find(id);
        if (found == nodes.end() || found->second == nullptr) return ids;
        for (const AudioNode* in : found->second->inputs) ids.push_back(in->id);
        return ids;
    };
    auto targetsOf = [this](int64_t id) -> const std::set<int64_t>& { return outputs[id]; };

    // 1. Everything from which a destination can be reached, farthest first.
    std::map<int64_t, int> colour;
    std::deque<int64_t> queue;
    for (const auto& [id, node] : nodes) {
        if (node != nullptr && node->kind == kDestination) {
            colour[id] = 1;
            queue.push_back(id);
        }
    }
    std::deque<int64_t> collected;
    while (!queue.empty()) {
        const int64_t id = queue.front();
        queue.pop_front();
        // Nodes are walked backwards through inputs, and each one is pushed to the front. Nodes
        // farthest from a destination therefore come first in collected.
        collected.push_front(id);
        colour[id] = 2;
        for (int64_t in : inputIdsOf(id)) {
            if (colour[in] == 0) {
                colour[in] = 1;
                queue.push_back(in);
            }
        }
    }

    // 2. Inputs that close a cycle through a node: heard one block late, so not awaited.
    std::map<int64_t, std::set<int64_t>> feedback;
    std::vector<int64_t> path;
    // Cycles are found by following outputs from a start node until it is reached again. The node
    // just before it on the path is recorded as a feedback input of the start. For example, with
    // A→B→A, walking from A records B in feedback[A].
    std::function<void(int64_t)> walk = [&](int64_t id) {
        if (!path.empty()) {
            if (path.front() == id) {
                feedback[id].insert(path.back());
                path.pop_back();
                return;
            }
            if (std::find(path.begin(), path.end(), id) != path.end()) return;
        }
        const std::set<int64_t> targets = targetsOf(id);
        for (int64_t t : targets) {
            path.push_back(id);
            walk(t);
        }
    };
    for (int64_t s : collected) {
        path.clear();
        walk(s);
    }

    // 3. Kahn order over the collected nodes. Only collected nodes are queued, and
    // each once: a node that reaches no destination is never processed.
    const std::set<int64_t> members(collected.begin(), collected.end());
    colour.clear();
    std::deque<int64_t> ready;
    for (int64_t id : collected) {
        colour[id] = 0;
        // Only nodes with no inputs start the queue, so a cycle with no source feeding it is never
        // ordered.
        if (inputIdsOf(id).empty()) {
            colour[id] = 1;
            ready.push_back(id);
        }
    }
    while (!ready.empty()) {
        const int64_t id = ready.front();
        ready.pop_front();
        order.push_back(id);
        colour[id] = 2;
        const std::set<int64_t> targets = targetsOf(id);
        for (int64_t t : targets) {
            if (colour[t] != 0 || members.count(t) == 0) continue;
            bool isReady = true;
            for (int64_t in : inputIdsOf(t)) {
                // A target is ready once every input is done or is a feedback input. For example,
                // with S→A and A↔B, A is ready after S, and then B is ready after A.
                if (colour[in] != 2 && feedback[t].count(in) == 0) {
                    isReady = false;
                    break;
                }
            }
            if (isReady) {
                colour[t] = 1;
                ready.push_back(t);
            }
        }
    }
}

int32_t AudioContext::Prepare() {
    std::lock_guard<std::mutex> guard(lock);
    BuildOrder();
    const int32_t rate = destination ? destination->sampleRate : 0;
    for (int64_t id : order) {
        AudioNode* node = GetNode(id);
        if (node == nullptr) continue;
        // Every node gets the destination's rate, or 0 if there is none, and the block size. The
        // first negative code stops the loop, and nodes after it stay uninitialized.
        const int32_t rc = node->Initialize(rate, framesPerBlock);
        if (rc < 0) return rc;
    }
    return 0;
}

int32_t AudioContext::Start() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (state.load() == kRunning) return 0;
        if (!destination) return kFailed;
    }
    // A render thread stopped from inside itself has ended on its own; collect it first.
    if (OnRenderThread()) return kFailed;
    // Joining happens outside the lock because the ending RenderLoop takes the lock before it
    // exits.
    JoinRenderThread();
    std::lock_guard<std::mutex> guard(lock);
    // The state is checked again because another caller may have started rendering while the lock
    // was released.
    if (state.load() == kRunning) return 0;
    // The state is set before the thread starts, so the loop's first check sees kRunning.
    state.store(kRunning);
    try {
        renderThread = std::thread(&AudioContext::RenderLoop, this);
    } catch (const std::system_error&) {
        state.store(kStopped);
        return kFailed;
    }
    return 0;
}

int32_t AudioContext::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Nodes are stopped in pull order under the lock, so no block is being pulled while they
        // stop.
        for (int64_t id : order) {
            const auto found = nodes.find(id);
            if (found != nodes.end() && found->second != nullptr) found->second->Stop();
        }
        state.store(kStopped);
    }
    // From the render thread itself (a listener) the thread cannot wait for itself:
    // it ends at its next check of state and the next Start collects it.
    if (!OnRenderThread()) JoinRenderThread();
    return 0;
}

void AudioContext::JoinRenderThread() {
    // Two owners stopping at once (a cancel and the worker) must not both join.
    std::lock_guard<std::mutex> guard(joinLock);
    // A thread that was already joined, or never started, is not joinable, so repeated calls do
    // nothing.
    if (renderThread.joinable()) renderThread.join();
}

int32_t AudioContext::Reset() {
    std::lock_guard<std::mutex> guard(lock);
    // Reset rewinds the position and the nodes but leaves the run state unchanged.
    position.store(0);
    for (int64_t id : order) {
        const auto found = nodes.find(id);
        if (found != nodes.end() && found->second != nullptr) found->second->Reset();
    }
    return 0;
}

void AudioContext::FinishDestination() {
    if (destination) destination->Finish();
}

void AudioContext::Dispose() {
    Stop();
    progressListeners.clear();
    endListeners.clear();
}

std::unique_ptr<DestinationNode> AudioContext::MakeDestination(int32_t toFile) {
    // A zero argument gives a player that plays to the device, and any other value gives a file
    // writer.
    if (toFile == 0) return std::make_unique<PlayerNode>(this);
    return std::make_unique<FileWriterNode>(this);
}

void AudioContext::SetDestination(int32_t toFile, int32_t sampleRate, int16_t channels) {
    // Any non-zero argument counts as a file, so the comparison below sees only 0 or 1.
    const int32_t wantsFile = toFile == 0 ? 0 : 1;
    if (!destination) {
        destination = MakeDestination(wantsFile);
    } else if (destination->writesToFile != wantsFile) {
        // The inputs are copied before the old destination is disposed, and each one is then
        // connected to the new destination.
        const NodeSet formerInputs = destination->inputs;
        destination->Dispose();
        destination = MakeDestination(wantsFile);
        for (AudioNode* input : formerInputs) Connect(input, destination.get());
    }
    SetDestinationFormat(sampleRate, channels);
}

void AudioContext::SetDestinationFormat(int32_t sampleRate, int16_t channels) {
    if (destination) destination->SetFormat(sampleRate, channels);
}

int32_t AudioContext::State() {
    std::lock_guard<std::mutex> guard(lock);
    return state.load();
}

int32_t AudioContext::SampleRate() {
    return destination ? destination->sampleRate : 0;
}

DestinationNode* AudioContext::Destination() {
    return destination.get();
}

int64_t AudioContext::PullBlock() {
    // Position counts what the destination took. It is usually the last node in
    // the order, but a feedback branch may be ordered after it.
    int64_t delivered = 0;
    int64_t last = 0;
    for (int64_t id : order) {
        const auto found = nodes.find(id);
        if (found == nodes.end() || found->second == nullptr) continue;
        // Every node is pulled once per block, in order.
        last = found->second->Pull(0);
        if (found->second == destination.get()) delivered = last;
    }
    // Without a destination, the last node's count advances the position instead. For example,
    // with the order osc, dest, fb, only dest's count is used.
    const int64_t added = destination ? delivered : last;
    position.fetch_add(added);
    return added;
}

void AudioContext::RenderLoop() {
    renderThreadId.store(std::this_thread::get_id());
    std::unique_lock<std::mutex> guard(lock);
    // Only a destination that does not write to a file is paced against real time.
    const bool realtime = destination && destination->writesToFile == 0;
    const int32_t rate = SampleRate();
    const int64_t blockMs = FramesToMs(framesPerBlock, rate);
    while (state.load() == kRunning) {
        PullBlock();
        const int64_t played = destination ? destination->FramesDelivered() : position.load();
        // The lead is what has been pulled but not yet delivered by the destination, converted to
        // milliseconds.
        const int64_t aheadMs = FramesToMs(position.load() - played, rate);
        // The lock is released for listeners and the sleep, so Stop and the other locked calls can
        // run between blocks.
        guard.unlock();
        for (size_t i = 0; i < progressListeners.size(); ++i) progressListeners[i](0);
        // The longer real-time pause applies only when the lead exceeds one block. Otherwise the
        // loop uses the file pause, so playback catches up.
        const int pauseMs = realtime && aheadMs > blockMs ? kRealtimePauseMs : kFilePauseMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        guard.lock();
    }
    guard.unlock();
    guard.lock();
    // OnRenderEnd runs under the lock. The end listeners below run without it, so they can call
    // back into the context.
    if (destination) destination->OnRenderEnd();
    guard.unlock();
    for (size_t i = 0; i < endListeners.size(); ++i) endListeners[i](0);
    // The thread id is cleared last, so OnRenderThread stays true while the end listeners run.
    renderThreadId.store(std::thread::id{});
}

}  // namespace kelvane::node
