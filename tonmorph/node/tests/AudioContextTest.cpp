/*
 * Exercises AudioContext end to end with test nodes. The cases cover how Prepare orders the nodes
 * that reach the destination; how feedback, silence, disabled nodes and summed inputs behave; how
 * removing a node and changing the destination relink the graph; how Start and Stop manage the
 * render thread; and that a warm render loop allocates nothing. Most cases either pull nodes by
 * hand in graph order or let the render thread run a counted number of blocks through a progress
 * listener.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tonmorph/node/AudioContext.h"
#include "tonmorph/node/FileWriterNode.h"
#include "tonmorph/node/PlayerNode.h"
#include "tonmorph/node/tests/TestNodes.h"
#include "tonmorph/node/tests/TestPlayer.h"
#include "tonmorph/tests/support/AllocationCounter.h"
#include "tonmorph/tests/support/RenderHarness.h"

using namespace kelvane::node;
using kelvane::node::testkit::ScaleNode;
using kelvane::node::testkit::SignalSource;

namespace {

// A context with a discarding realtime destination, so graphs render without files
// and without a sound server.
class ContextTest : public ::testing::Test {
  protected:
    AudioContext context;

    // Running in SetUp means every test connects to the discarding destination.
    void SetUp() override { kelvane::node::testkit::UseDiscardingPlayer(context); }
    AudioNode* Dest() { return context.Destination(); }

    // Renders blocks on the context's thread until `blocks` have been pulled.
    void RenderBlocks(int blocks) {
        std::mutex m;
        std::condition_variable cv;
        int seen = 0;
        // Called once per rendered block on the render thread; the lock pairs the count with the
        // waiting test thread.
        context.progressListeners.push_back([&](int32_t) {
            std::lock_guard<std::mutex> g(m);
            ++seen;
            cv.notify_all();
        });
        ASSERT_EQ(context.Start(), 0);
        {
            std::unique_lock<std::mutex> g(m);
            // The predicate covers spurious wakeups and blocks counted before the wait began.
            ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(20), [&] { return seen >= blocks; }));
        }
        context.Stop();
        // The listener refers to this function's locals, so it is cleared before they go out of
        // scope.
        context.progressListeners.clear();
    }
};

TEST_F(ContextTest, ChainIsOrderedSourceFirstAndUnreachedNodesAreLeftOut) {
    SignalSource source(&context, [](int64_t) { return 0.5f; });
    ScaleNode gain(&context);
    ScaleNode stray(&context);  // fed by the source, reaches no destination
    SignalSource island(&context, [](int64_t) { return 1.0f; });
    context.Connect(&source, &gain);
    context.Connect(&gain, Dest());
    context.Connect(&source, &stray);
    context.AddNode(&island);

    ASSERT_EQ(context.Prepare(), 0);
    // Only nodes from which the destination is reached are ordered, each after its inputs. The
    // stray branch and the lone source are left out, so they are never initialized or pulled.
    EXPECT_EQ(context.order, (std::vector<int64_t>{source.id, gain.id, Dest()->id}));
    RenderBlocks(3);
    EXPECT_EQ(stray.initializeCalls, 0);
    EXPECT_EQ(stray.processCalls, 0);
    EXPECT_EQ(island.initializeCalls, 0);
    EXPECT_EQ(island.pulls.load(), 0);
    EXPECT_GE(gain.processCalls, 3);
    // Each block is 4096 frames, so three pulled blocks advance the position by at least 12288.
    EXPECT_GE(context.position.load(), 3 * 4096);
}

TEST_F(ContextTest, FeedbackLoopIsHeardOneBlockLate) {
    SignalSource source(&context, [](int64_t) { return 1.0f; });
    ScaleNode delay(&context);
    ScaleNode feedback(&context, 0.5f);
    context.Connect(&source, &delay);
    context.Connect(&delay, &feedback);
    context.Connect(&feedback, &delay);
    context.Connect(&delay, Dest());

    ASSERT_EQ(context.Prepare(), 0);
    // Positions within the order, compared as iterators. Even with the loop, source comes before
    // delay and delay before feedback.
    const auto at = [&](int64_t id) { return std::find(context.order.begin(), context.order.end(), id); };
    ASSERT_NE(at(feedback.id), context.order.end());
    EXPECT_LT(at(source.id), at(delay.id));
    EXPECT_LT(at(delay.id), at(feedback.id));

    // The feedback gain comes after the destination here; position still counts what the
    // destination took, not what the last node in the order returned.
    RenderBlocks(3);
    EXPECT_EQ(context.position.load() % 4096, 0);
    EXPECT_GE(context.position.load(), 3 * 4096);
    ASSERT_GE(delay.firstSamples.size(), 3u);
    EXPECT_FLOAT_EQ(delay.firstSamples[0], 1.0f);   // the loop has produced nothing yet
    EXPECT_FLOAT_EQ(delay.firstSamples[1], 1.5f);   // 1 + 0.5 * block 0
    EXPECT_FLOAT_EQ(delay.firstSamples[2], 1.75f);  // 1 + 0.5 * block 1
}

TEST_F(ContextTest, SilentInputsSkipProcessorsAndDisabledNodesProduceNothing) {
    SignalSource source(&context, [](int64_t) { return 0.0f; });
    ScaleNode gain(&context);
    context.Connect(&source, &gain);
    context.Connect(&gain, Dest());
    ASSERT_EQ(context.Prepare(), 0);

    source.enabled = false;  // its output bus stays silent
    // A disabled source reports zero frames. The gain downstream then has only silent input and is
    // not processed, yet its output holds a full block of zeros.
    EXPECT_EQ(source.Pull(0), 0);
    EXPECT_EQ(gain.Pull(0), 0);
    EXPECT_EQ(gain.processCalls, 0);
    EXPECT_TRUE(gain.outputBus->silent);
    EXPECT_EQ(gain.outputBus->Frames(), 4096);
    EXPECT_FLOAT_EQ(gain.outputBus->Samples(1)[100], 0.0f);

    source.enabled = true;
    EXPECT_EQ(source.Pull(0), 4096);
    // Disabling the gain itself also yields zero frames, even with audible input.
    gain.enabled = false;
    EXPECT_EQ(gain.Pull(0), 0);
    EXPECT_EQ(gain.processCalls, 0);
    gain.enabled = true;
    EXPECT_EQ(gain.Pull(0), 4096);
    EXPECT_EQ(gain.processCalls, 1);
}

TEST_F(ContextTest, TwoInputsSum) {
    SignalSource a(
        &context, [](int64_t) { return 0.25f; }, 1);
    SignalSource b(&context, [](int64_t) { return 0.5f; });
    ScaleNode mix(&context);
    context.Connect(&a, &mix);
    context.Connect(&b, &mix);
    context.Connect(&mix, Dest());
    ASSERT_EQ(context.Prepare(), 0);
    // Pulled by hand in graph order, as the render loop would: each source before the node that
    // sums them.
    a.Pull(0);
    b.Pull(0);
    mix.Pull(0);
    EXPECT_FLOAT_EQ(mix.outputBus->Samples(0)[7], 0.75f);  // mono is heard in both channels
    EXPECT_FLOAT_EQ(mix.outputBus->Samples(1)[7], 0.75f);
}

// A node whose inputs fall silent hears zeros, not the last block they sent; with one input
// copied and with two summed, in a node that processes silence (a destination).
TEST_F(ContextTest, InputsThatFallSilentLeaveZerosBehind) {
    // The second source is either left unconnected (0) or connected as a mono input (1). The sink
    // therefore hears one input copied or two summed: 0.25 alone or 0.25 + 0.5.
    for (const int16_t secondChannels : {int16_t{0}, int16_t{1}}) {
        SignalSource a(&context, [](int64_t) { return 0.25f; });
        SignalSource b(
            &context, [](int64_t) { return 0.5f; }, secondChannels == 0 ? 2 : secondChannels);
        kelvane::node::testkit::CaptureSink sink(&context);
        context.Connect(&a, &sink);
        if (secondChannels > 0) context.Connect(&b, &sink);
        ASSERT_EQ(context.Prepare(), 0);
        const float both = secondChannels > 0 ? 0.75f : 0.25f;
        const struct {
            bool on;
            float heard;
        } blocks[] = {{true, both}, {false, 0.0f}, {false, 0.0f}, {true, both}, {false, 0.0f}};
        for (const auto& k : blocks) {
            // Both sources switch together, so each block is either fully audible or fully silent
            // at the sink.
            a.enabled = b.enabled = k.on;
            for (AudioNode* n :
                 {static_cast<AudioNode*>(&a), static_cast<AudioNode*>(&b), static_cast<AudioNode*>(&sink)}) {
                n->Pull(0);
            }
        }
        // The sink records all 4096 frames of every pulled block, silent ones included.
        ASSERT_EQ(sink.left.size(), std::size(blocks) * 4096u);
        for (size_t k = 0; k < std::size(blocks); ++k) {
            for (size_t i = 0; i < 4096; i += 511) {
                ASSERT_EQ(sink.left[k * 4096 + i], blocks[k].heard) << "block " << k << " frame " << i;
                ASSERT_EQ(sink.right[k * 4096 + i], blocks[k].heard) << "block " << k << " frame " << i;
            }
        }
    }
}

TEST_F(ContextTest, RemoveNodeInTheMiddleUnlinksIt) {
    SignalSource source(&context, [](int64_t) { return 0.5f; });
    ScaleNode middle(&context);
    context.Connect(&source, &middle);
    context.Connect(&middle, Dest());
    ASSERT_EQ(context.Prepare(), 0);

    // Disposing takes the node out of the node map, the order and both neighbours' links, so
    // source and destination are no longer joined through it.
    middle.Dispose();
    EXPECT_TRUE(context.GetOutputsOf(source.id).empty());
    EXPECT_TRUE(Dest()->inputs.empty());
    EXPECT_TRUE(middle.inputs.empty());
    EXPECT_EQ(context.nodes.count(middle.id), 0u);
    EXPECT_EQ(std::count(context.order.begin(), context.order.end(), middle.id), 0);
    EXPECT_EQ(middle.Pull(0), 0);  // a disposed node is inert
}

TEST_F(ContextTest, SetDestinationKeepsTheSameKindAndMovesInputsToANewKind) {
    SignalSource source(&context, [](int64_t) { return 0.5f; });
    context.Connect(&source, Dest());
    DestinationNode* player = context.Destination();

    // Kind 0 keeps the current player object and only applies the new rate and channel count.
    context.SetDestination(0, 48000, 1);
    EXPECT_EQ(context.Destination(), player);
    EXPECT_EQ(context.SampleRate(), 48000);
    EXPECT_EQ(player->channels, 1);

    // Kind 1 replaces it with a file writer, which inherits the old destination's inputs and
    // becomes the source's output.
    context.SetDestination(1, 44100, 2);
    DestinationNode* writer = context.Destination();
    ASSERT_NE(dynamic_cast<FileWriterNode*>(writer), nullptr);
    EXPECT_EQ(writer->writesToFile, 1);
    EXPECT_EQ(writer->inputs, (NodeSet{&source}));
    EXPECT_EQ(context.GetOutputsOf(source.id), (std::set<int64_t>{writer->id}));
    EXPECT_EQ(context.SampleRate(), 44100);
}

TEST_F(ContextTest, SecondStartKeepsTheThreadStopWhenStoppedIsHarmlessResetZeroesPosition) {
    EXPECT_EQ(context.Stop(), 0);  // stopped already
    SignalSource source(&context, [](int64_t) { return 0.5f; });
    context.Connect(&source, Dest());
    ASSERT_EQ(context.Prepare(), 0);
    EXPECT_EQ(context.Start(), 0);
    // A second Start while running keeps the same thread instead of starting another.
    const std::thread::id first = context.renderThread.get_id();
    EXPECT_EQ(context.Start(), 0);
    EXPECT_EQ(context.renderThread.get_id(), first);
    EXPECT_EQ(context.State(), 1);
    EXPECT_EQ(context.Stop(), 0);
    EXPECT_EQ(context.State(), 0);
    EXPECT_EQ(context.Stop(), 0);
    EXPECT_EQ(context.Reset(), 0);
    EXPECT_EQ(context.position.load(), 0);
}

TEST_F(ContextTest, ListenerMayStopItsOwnContext) {
    SignalSource source(&context, [](int64_t) { return 0.5f; });
    context.Connect(&source, Dest());
    ASSERT_EQ(context.Prepare(), 0);
    // The harness stops the context from its progress listener, on the render thread.
    ASSERT_TRUE(kelvane::testkit::RenderUntil(context, [] { return true; }));
    EXPECT_EQ(context.Start(), 0);  // collects the ended thread and starts anew
    EXPECT_EQ(context.Stop(), 0);
}

TEST(Context, StartWithoutDestinationIsRefused) {
    AudioContext context;
    EXPECT_EQ(context.Start(), -1);
    EXPECT_EQ(context.State(), 0);
}

TEST_F(ContextTest, RenderLoopAllocatesNothingOnceWarm) {
    SignalSource source(
        &context, [](int64_t f) { return static_cast<float>(f % 100) / 100.0f; }, 1);
    ScaleNode gain(&context, 0.5f);
    context.Connect(&source, &gain);
    context.Connect(&gain, Dest());
    ASSERT_EQ(context.Prepare(), 0);

    // Counting starts on the render thread after a few warm-up blocks.
    // (The counter is shared by the whole test program: only what this render adds counts.)
    const int64_t before = kelvane::testkit::AllocationCounter::Counted();
    int blocks = 0;
    // StartOnThisThread sets a thread-local flag, so it is called from the listener to count on
    // the render thread; the first blocks may still allocate while warming up.
    context.progressListeners.push_back([&](int32_t) {
        if (++blocks == 3) kelvane::testkit::AllocationCounter::StartOnThisThread();
    });
    RenderBlocks(30);
    // Blocks rendered after the third must add nothing to the count.
    EXPECT_EQ(kelvane::testkit::AllocationCounter::Counted() - before, 0);
}

}  // namespace
