/*
 * GoogleTest cases for the action bus. A local listener appends each call it receives to a shared
 * vector, and tests compare that vector with the expected calls. The cases cover binding order,
 * duplicate bindings, unbound ids, listeners bound during a dispatch, the single process bus, the
 * table of action ids, names and payload types, and the double indirection of the alert text
 * payload.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "vistrel/engine/ActionBus.h"

namespace vistrel {
namespace {

struct Call {
    std::string listener;
    int action;
    void* payload;
    // The defaulted comparison checks the payload address too, so a test fails if the bus passes a
    // copy instead of the caller's pointer.
    bool operator==(const Call&) const = default;
};

class Recorder : public IActionListener {
  public:
    Recorder(std::string name, std::vector<Call>* calls) : name_(std::move(name)), calls_(calls) {}
    void onAction(int action, void* payload) override { calls_->push_back({name_, action, payload}); }

  private:
    std::string name_;
    std::vector<Call>* calls_;
};

// Binding the same listener twice makes it run twice, in binding order. The templated dispatch
// form reaches the same listeners as the form that takes an id.
TEST(ActionBusTest, ListenersAreCalledInBindingOrderAsOftenAsBound) {
    ActionBus bus;
    std::vector<Call> calls;
    Recorder a("a", &calls), b("b", &calls);
    bus.bind(action::SetQuality, &a);
    bus.bind(action::SetQuality, &b);
    bus.bind(action::SetQuality, &a);
    bus.bind(action::QualityChanged, &b);
    int quality = 2;
    bus.dispatch(action::SetQuality, &quality);
    EXPECT_EQ(calls, (std::vector<Call>{{"a", 15, &quality}, {"b", 15, &quality}, {"a", 15, &quality}}));
    calls.clear();
    bus.dispatch<action::QualityChanged>(&quality);
    EXPECT_EQ(calls, (std::vector<Call>{{"b", 32, &quality}}));
}

TEST(ActionBusTest, AnUnboundIdDoesNothing) {
    ActionBus bus;
    std::vector<Call> calls;
    Recorder a("a", &calls);
    bus.bind(action::SetQuality, &a);
    bus.dispatch(action::StartRequested, nullptr);
    // An id with no binding at all, even one outside the action table, is ignored without error.
    bus.dispatch(999, nullptr);
    EXPECT_TRUE(calls.empty());
}

// Listeners bound from inside onAction take effect only from the next dispatch. The second
// dispatch then shows them appended in the order they were bound.
TEST(ActionBusTest, AListenerBoundDuringADispatchIsNotCalledByIt) {
    ActionBus bus;
    std::vector<Call> calls;
    Recorder late("late", &calls);
    struct Binder : IActionListener {
        ActionBus* bus;
        IActionListener* other;
        std::vector<Call>* calls;
        void onAction(int action, void* payload) override {
            calls->push_back({"binder", action, payload});
            bus->bind(action, other);
            bus->bind(action, this);
        }
    } binder;
    binder.bus = &bus;
    binder.other = &late;
    binder.calls = &calls;
    bus.bind(action::StopRequested, &binder);
    bus.dispatch(action::StopRequested, nullptr);
    EXPECT_EQ(calls, (std::vector<Call>{{"binder", 43, nullptr}}));
    calls.clear();
    bus.dispatch(action::StopRequested, nullptr);  // now: binder, late, binder
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].listener, "late");
}

TEST(ActionBusTest, TheProcessBusIsOneInstance) {
    EXPECT_EQ(&ActionBus::instance(), &ActionBus::instance());
}

TEST(ActionBusTest, EveryActionHasItsIdNameAndPayloadType) {
    const std::pair<int, const char*> some[] = {
        {3, "SetCaptureRect"},     {16, "SetHotkey"},         {34, "RecordingStarted"},
        {37, "RecordingStopping"}, {38, "RecordingPrepared"}, {45, "HotkeyPressed"},
        {48, "SetDenoiseLevel"},   {64, "ShowAlert"},         {67, "ShowAlertWithAction"},
        {70, "DisableHotkeys"},
    };
    for (const auto& [id, name] : some) EXPECT_STREQ(ActionName(id), name) << id;
    // The table must hold 44 ids, and putting them in a set confirms none repeats.
    EXPECT_EQ(std::size(kActionIds), 44u);
    const std::set<int> ids(std::begin(kActionIds), std::end(kActionIds));
    EXPECT_EQ(ids.size(), std::size(kActionIds)) << "ids are unique";
    // Gaps in the numbering must have no name.
    for (int unused : {0, 1, 2, 4, 19, 21, 41, 42, 47, 49, 50, 52, 54, 57, 65, 71})
        EXPECT_EQ(ActionName(unused), nullptr) << unused;

    // These static_asserts fail the build rather than the test when a payload type changes.
    static_assert(std::is_same_v<ActionPayload<action::SetCaptureRect>::type, Rect>);
    static_assert(std::is_same_v<ActionPayload<action::SetCaptureMicrophone>::type, bool>);
    static_assert(std::is_same_v<ActionPayload<action::SetDenoiseLevel>::type, double>);
    static_assert(std::is_same_v<ActionPayload<action::SetHotkey>::type, HotkeyBinding>);
    static_assert(std::is_same_v<ActionPayload<action::ShowAlert>::type, const wchar_t*>);
    static_assert(std::is_same_v<ActionPayload<action::ShowAlertWithAction>::type, AlertAction>);
    static_assert(sizeof(Rect) == 16);
}

// For ShowAlert the payload is the address of a `const wchar_t*`, so the listener dereferences
// twice. Copying into a wstring keeps the text after dispatch returns.
TEST(ActionBusTest, ShowAlertCarriesTheAddressOfATextPointer) {
    ActionBus bus;
    struct Alert : IActionListener {
        std::wstring shown;
        void onAction(int, void* payload) override { shown = *static_cast<const wchar_t**>(payload); }
    } alert;
    bus.bind(action::ShowAlert, &alert);
    const wchar_t* text = L"磁盘已满";
    bus.dispatch<action::ShowAlert>(&text);
    EXPECT_EQ(alert.shown, L"磁盘已满");
}

}  // namespace
}  // namespace vistrel
