// Status events: the text of the library's records, and the error event of a caught fault.
#include <cstring>

#include "air_gnosta/tests/GnostaTestKit.h"

namespace gnostatest {
namespace {

class StatusEvents : public ExtensionTest {
  protected:
    // The status function and context the extension stored in a new camera object.
    void SetUp() override {
        ExtensionTest::SetUp();
        BindRecorder();
        head = HeadOf(Call("CameraObjectAlloc"));
        ASSERT_NE(head, nullptr);
        ASSERT_NE(head->statusFunction, nullptr);
        ASSERT_EQ(head->context, context->Handle());
    }
    // Calls the stored status function the way the library would, with the context taken from the
    // head, and returns the events it queued.
    std::vector<StatusEvent> Send(GnostaStatusEvent event) {
        event.context = head->context;
        head->statusFunction(&event);
        return context->TakeEvents();
    }
    GnostaObjectHead* head = nullptr;
};

TEST_F(StatusEvents, RecordsBecomeJsonTexts) {
    // The buffer is larger than its text, so later steps can change it in place.
    char data[64] = "{\"status\":2}";
    GnostaStatusEvent event{};
    event.code = "camera";
    event.type = "status";
    event.data = data;
    event.id = 42;
    event.sec = "s\"1";
    std::vector<StatusEvent> sent = Send(event);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, "camera");
    // The id goes out as a quoted text and the data record is embedded unquoted. A missing desc
    // becomes "", and the quote in sec is escaped.
    EXPECT_EQ(sent[0].level,
              "{\"id\":\"42\",\"code\":\"camera\",\"type\":\"status\",\"data\":{\"status\":2},\"desc\":\"\","
              "\"sec\":\"s\\\"1\"}");
    // In place: the same text, and the caller's buffer as it was.
    event.inPlace = 1;
    const std::vector<StatusEvent> inPlace = Send(event);
    ASSERT_EQ(inPlace.size(), 1u);
    EXPECT_EQ(inPlace[0].level, sent[0].level);
    EXPECT_STREQ(data, "{\"status\":2}");
    // Empty data counts as {}, also in place.
    data[0] = '\0';
    // The newline in desc must come out escaped as \n.
    event.desc = "a\nb";
    sent = Send(event);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].level.find("\"data\":{},\"desc\":\"a\\nb\""), std::string::npos) << sent[0].level;
}

TEST_F(StatusEvents, IncompleteRecordsSendNothing) {
    GnostaStatusEvent event{};
    event.code = "camera";
    event.type = "status";
    event.id = 0;
    // An id of 0 sends nothing, and neither does a null type or a null code.
    EXPECT_TRUE(Send(event).empty());
    event.id = 1;
    event.type = nullptr;
    EXPECT_TRUE(Send(event).empty());
    event.type = "status";
    event.code = nullptr;
    EXPECT_TRUE(Send(event).empty());
}

// Builds the expected error event text, whose id is the context handle written as a decimal
// integer.
std::string ErrorText(FREContext context, const char* function, int line) {
    return "{\"id\":\"" + std::to_string(reinterpret_cast<intptr_t>(context)) +
           "\",\"code\":\"Air_Error\",\"type\":\"error\",\"data\":{\"error_code\":\"-1073741819\","
           "\"file_name\":\"AirGnosta\",\"fun_name\":\"" +
           function + "\",\"line\":\"" + std::to_string(line) +
           "\"},\"desc\":\"AirGnosta rise an error!\",\"sec\":\"\"}";
}

TEST_F(ExtensionTest, FaultsInTheSetFunctionsBecomeErrorEvents) {
    BindRecorder();
    const FREObject recog = Call("RecogObjectAlloc", {NewBitmap(2, 2, true, 0)});
    const FREObject camera = Call("CameraObjectAlloc");
    const FREObject gesture = Call("GestureAlloc");
    auto fault = Script<void (*)(int32_t)>("ScriptFault");
    struct Case {
        const char* function;
        FREObject handle;
        int32_t command;
        int line;
        std::optional<double> answer;  // nullopt: null
    };
    const Case cases[] = {{"RecogObjectSet", recog, 5, 858, std::nullopt},
                          {"CameraObjectSet", camera, 16, 1145, 0.0},
                          {"GestureSetInfo", gesture, 21, 1389, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // The recorder writes to an unmapped address during the scripted command. The extension
        // must still answer as for a zero result and send exactly one Air_Error event naming the
        // function.
        fault(c.command);
        const FREObject answer = Call(c.function, {c.handle, NewString("width"), NewString("1")});
        EXPECT_EQ(AsDouble(answer), c.answer);
        const std::vector<StatusEvent> events = context->TakeEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, "Air_Error");
        EXPECT_EQ(events[0].level, ErrorText(context->Handle(), c.function, c.line));
    }
    // With -1 no command faults, so the recorder's default answer 1 comes through and no event is
    // sent.
    fault(-1);
    EXPECT_EQ(AsDouble(Call("GestureSetInfo", {gesture, NewString("width"), NewString("1")})), 1.0);
    EXPECT_TRUE(context->TakeEvents().empty());
}

// A library whose loading faults: the guard ends the load where it stood (inside the dynamic
// loader), so this runs in a child process of its own.
TEST_F(ExtensionTest, AFaultWhileLoadingIsAnErrorEventOfSetDllPath) {
    // The threadsafe style starts the child by re-running the test binary, so the loader fault
    // stays out of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string faulting = FolderWith(GNOSTA_FAULTING_LIBRARY);
    EXPECT_EXIT(
        {
            const std::optional<FREObject> answer = context->Call("setDLLPath", {NewString(faulting)});
            const std::vector<StatusEvent> events = context->TakeEvents();
            const bool right = answer && TypeOf(*answer) == FRE_TYPE_NULL && events.size() == 1 &&
                               events[0].level == ErrorText(context->Handle(), "setDLLPath", 588);
            std::fprintf(stderr, "%s\n", events.empty() ? "(no event)" : events[0].level.c_str());
            std::_Exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace gnostatest
