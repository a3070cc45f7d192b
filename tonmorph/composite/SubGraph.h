#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tonmorph/node/AudioContext.h"

namespace kelvane::composite {

// Disposes an owned node or composite (unregistering it from its context) and frees it; a part
// without Dispose (a bus) is just freed. Nothing happens to an empty pointer.
template <typename T>
void DisposeAndFree(std::unique_ptr<T>& part) {
    if (!part) return;
    if constexpr (requires { part->Dispose(); }) part->Dispose();
    part.reset();
}

// Where a part is entered and left when it is linked: a node is both; a composite is entered at
// its `input` and left at its `output`; a missing part is neither, and links to it are skipped
// (a node may do without a parameter it could not allocate).
inline node::AudioNode* EntryOf(node::AudioNode* n) {
    return n;
}
inline node::AudioNode* ExitOf(node::AudioNode* n) {
    return n;
}
template <typename T>
node::AudioNode* EntryOf(const std::unique_ptr<T>& p) {
    if constexpr (requires { p->input.get(); }) {
        return p ? p->input.get() : nullptr;
    } else {
        return p.get();
    }
}
template <typename T>
node::AudioNode* ExitOf(const std::unique_ptr<T>& p) {
    if constexpr (requires { p->output.get(); }) {
        return p ? p->output.get() : nullptr;
    } else {
        return p.get();
    }
}

// What a composite and a voice effect have in common: a piece of graph in one context that owns
// its parts. A subclass declares each part once, as it makes it (`Own`), and each source once, in
// the order it is armed and started (`Source`); the base then disposes, arms and starts them.
//
// The registry points at the subclass's members, so it is walked only while the object is whole:
// by Dispose, which the owner calls before destroying it. An object destroyed without Dispose
// (a constructor that throws) releases its parts through the members' own destructors.
class SubGraph {
  public:
    node::AudioContext* context;

    SubGraph(const SubGraph&) = delete;
    SubGraph& operator=(const SubGraph&) = delete;

  protected:
    explicit SubGraph(node::AudioContext* ctx) : context(ctx) {}
    ~SubGraph() = default;

    // Makes `made` the part held by `member`; ReleaseParts disposes and frees it. Returns the part.
    template <typename T>
    T* Own(std::unique_ptr<T>& member, std::unique_ptr<T> made) {
        parts_.push_back(
            {&member, [](void* slot) { DisposeAndFree(*static_cast<std::unique_ptr<T>*>(slot)); }});
        member = std::move(made);
        return member.get();
    }

    // Adds a source: an oscillator is armed, a buffer or file player started after `armDelayMs`, a
    // composite arms its own sources; Start starts them all, in the order they were added.
    template <typename T>
    void Source(std::unique_ptr<T>& member, int64_t armDelayMs = 0) {
        sources_.push_back({&member, armDelayMs, [](void* slot, int64_t delayMs, bool arm) {
                                auto& source = *static_cast<std::unique_ptr<T>*>(slot);
                                if (source) Drive(*source, delayMs, arm);
                            }});
    }
    template <typename... T>
    void Sources(std::unique_ptr<T>&... members) {
        (Source(members), ...);
    }

    void ArmParts() const;
    void StartParts() const;
    // Disposes and frees every part, the last made first (as C++ destroys members), so a bus is
    // freed after the node that reads it. A second call finds nothing left.
    void ReleaseParts();

    // Connects two nodes through the context (which orders them), on all channels.
    void Link(node::AudioNode* from, node::AudioNode* to);
    // Links each part to the next: Chain(a, b, c) is a -> b -> c.
    template <typename First, typename... Rest>
    void Chain(const First& first, const Rest&... rest) {
        node::AudioNode* from = ExitOf(first);
        ((Link(from, EntryOf(rest)), from = ExitOf(rest)), ...);
    }

  private:
    struct Part {
        void* slot;
        void (*release)(void* slot);
    };
    struct SourcePart {
        void* slot;
        int64_t armDelayMs;
        void (*drive)(void* slot, int64_t armDelayMs, bool arm);
    };

    template <typename T>
    static void Drive(T& source, int64_t armDelayMs, bool arm) {
        if constexpr (requires { source.ArmSources(); }) {
            arm ? source.ArmSources() : source.StartSources();
        } else if (!arm) {
            source.Start();
        } else if constexpr (requires { source.StartAt(armDelayMs); }) {
            source.StartAt(armDelayMs);
        } else {
            source.Arm();
        }
    }

    std::vector<Part> parts_;
    std::vector<SourcePart> sources_;
};

}  // namespace kelvane::composite
