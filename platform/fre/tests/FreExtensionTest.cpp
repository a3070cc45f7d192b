// Loading an extension, its contexts, calls by name and status events, through a probe extension.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "platform/fre/FreHost.h"

namespace {

using namespace fre::host;
using namespace std::chrono_literals;

// This uses EXPECT rather than ASSERT because a helper cannot abort its test; each caller asserts
// the pointer itself.
std::unique_ptr<Extension> LoadProbe() {
    std::string error;
    auto extension = Extension::Load(FRE_PROBE_EXTENSION, "ProbeInitializer", "ProbeFinalizer", &error);
    EXPECT_TRUE(extension) << error;
    return extension;
}

class FreExtensionTest : public ::testing::Test {
  protected:
    // Values made in one test are dropped afterwards so that they cannot be looked up in the next.
    void TearDown() override { ReleaseValues(); }
};

TEST_F(FreExtensionTest, LoadFailuresSayWhy) {
    std::string error;
    EXPECT_EQ(Extension::Load("/nonexistent/libnothing.so", "ProbeInitializer", "ProbeFinalizer", &error),
              nullptr);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_EQ(Extension::Load(FRE_PROBE_EXTENSION, "NoSuchInitializer", "ProbeFinalizer", &error), nullptr);
    // The error for a missing entry point names the symbol that was asked for.
    EXPECT_NE(error.find("NoSuchInitializer"), std::string::npos) << error;
}

TEST_F(FreExtensionTest, LifecycleCallsRunOnceEach) {
    using Counts = std::array<int, 4>;  // initializers, finalizers, context initializers, context finalizers
    auto extension = LoadProbe();
    ASSERT_TRUE(extension);
    // A reference of our own keeps the probe loaded, so its counters can be read after the unload.
    void* probe = dlopen(FRE_PROBE_EXTENSION, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    auto counts = reinterpret_cast<void (*)(int*)>(dlsym(probe, "ProbeCounts"));
    ASSERT_NE(counts, nullptr);
    Counts before{}, after{};
    // The counters are cumulative for the whole process while the library stays loaded, so only
    // differences are compared. Initializers minus finalizers equals 1 while this one load is
    // live.
    counts(before.data());
    EXPECT_EQ(before[0] - before[1], 1);

    Context* first = extension->CreateContext("one");
    Context* second = extension->CreateContext("two");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Disposing returns the events still queued for that context, in the order they were
    // dispatched.
    const std::vector<StatusEvent> left = extension->DisposeContext(first);
    ASSERT_EQ(left.size(), 2u);  // what the context initializer and finalizer dispatched
    EXPECT_EQ(left[0].code, "created");
    EXPECT_EQ(left[0].level, "one");
    EXPECT_EQ(left[1].code, "finalizing");
    extension.reset();  // disposes the second context too
    counts(after.data());
    // The unload ran the extension finalizer once, and both contexts were initialized and
    // finalized once each.
    EXPECT_EQ(after[1] - before[1], 1);
    EXPECT_EQ(after[2] - before[2], 2);
    EXPECT_EQ(after[3] - before[3], 2);
    dlclose(probe);
}

TEST_F(FreExtensionTest, FunctionsAreCalledByName) {
    auto extension = LoadProbe();
    ASSERT_TRUE(extension);
    Context* context = extension->CreateContext("fast");
    ASSERT_NE(context, nullptr);
    // The names come back in the order of the extension's function table.
    EXPECT_EQ(context->FunctionNames(), (std::vector<std::string>{"argCount", "echo", "data", "contextType",
                                                                  "dispatch", "fromWorker"}));

    // A null argument still counts, so three arguments give 3.
    EXPECT_EQ(AsInt(*context->Call("argCount", {NewInt(1), nullptr, NewString("x")})), 3);
    FREObject text = NewString("same object");
    // The answer is the very handle that was passed in, so equality here is identity.
    EXPECT_EQ(*context->Call("echo", {text}), text);
    EXPECT_EQ(*context->Call("echo"), nullptr);
    EXPECT_EQ(AsInt(*context->Call("data")), 42);  // the function data of the table reaches the function
    EXPECT_EQ(AsString(*context->Call("contextType")), "fast");
    // An unpublished name gives nullopt, which callers can tell apart from a published function
    // answering null.
    EXPECT_EQ(context->Call("noSuchFunction"), std::nullopt);
    // Value calls from a thread of the extension's own are refused.
    EXPECT_EQ(AsInt(*context->Call("fromWorker")), FRE_WRONG_THREAD);
}

TEST_F(FreExtensionTest, EventsFromOtherThreadsArriveInOrder) {
    auto extension = LoadProbe();
    ASSERT_TRUE(extension);
    Context* context = extension->CreateContext();
    Context* other = extension->CreateContext();
    ASSERT_TRUE(context && other);
    // Each context's initializer queues a "created" event. Both are drained here so the waits
    // below see only the ticks.
    ASSERT_EQ(context->WaitEvent(1s)->code, "created");
    ASSERT_EQ(other->TakeEvents().size(), 1u);

    // The probe joins its worker before returning, so all 300 events are queued by now and the
    // answer is the failure count, 0.
    EXPECT_EQ(AsInt(*context->Call("dispatch", {NewInt(300), NewString("tick")})), 0);
    for (int i = 0; i < 300; ++i) {
        const std::optional<StatusEvent> event = context->WaitEvent(1s);
        ASSERT_TRUE(event) << i;
        EXPECT_EQ(event->code, "tick");
        EXPECT_EQ(event->level, std::to_string(i));
    }
    // A short wait that times out shows that no extra event was queued.
    EXPECT_EQ(context->WaitEvent(20ms), std::nullopt);
    EXPECT_TRUE(other->TakeEvents().empty());  // events belong to the context they were sent to

    const FREContext stale = context->Handle();
    extension->DisposeContext(context);
    // A handle is refused once its context has been disposed.
    EXPECT_EQ(FREDispatchStatusEventAsync(stale, reinterpret_cast<const uint8_t*>("late"),
                                          reinterpret_cast<const uint8_t*>("")),
              FRE_INVALID_ARGUMENT);
    // A null event code is refused even on a live context.
    EXPECT_EQ(FREDispatchStatusEventAsync(other->Handle(), nullptr, reinterpret_cast<const uint8_t*>("")),
              FRE_INVALID_ARGUMENT);
}

}  // namespace
