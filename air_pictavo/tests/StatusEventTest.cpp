// Event texts and their dispatch, and the error event a fault in a function becomes.
#include <cstring>

#include "air_pictavo/StatusEvents.h"
#include "air_pictavo/tests/PictavoTestKit.h"

namespace pictavotest {
namespace {

// Each case pairs a record with the text expected from it, and std::nullopt means the record is
// refused. An id of 0, a null code or a null type refuses. A null desc becomes "", and both empty
// and null data become {}.
TEST(StatusEventTextTest, BuildsEscapedTextsAndRefusesIncompleteRecords) {
    char data[] = "{\"progress\":5}";
    char empty[] = "";
    struct Case {
        const char* code;
        const char* type;
        char* data;
        const char* desc;
        int64_t id;
        std::optional<std::string> text;
    } cases[] = {
        {"hue", "progress", data, nullptr, 7,
         "{\"id\":\"7\",\"code\":\"hue\",\"type\":\"progress\",\"data\":{\"progress\":5},\"desc\":\"\"}"},
        {"a\"b\\c\n", "t", empty, "d\x01", -3,
         "{\"id\":\"-3\",\"code\":\"a\\\"b\\\\c\\n\",\"type\":\"t\",\"data\":{},\"desc\":\"d\\u0001\"}"},
        {"c", "t", nullptr, "", 1, "{\"id\":\"1\",\"code\":\"c\",\"type\":\"t\",\"data\":{},\"desc\":\"\"}"},
        {"c", "t", data, "", 0, std::nullopt},
        {nullptr, "t", data, "", 1, std::nullopt},
        {"c", nullptr, data, "", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        // The context is null here, since only the returned text is compared.
        PictavoStatusEvent event{c.code, c.type, c.data, c.desc, nullptr, c.id, 0, 0};
        EXPECT_EQ(air_pictavo::StatusEventText(event), c.text) << (c.code ? c.code : "(no code)");
    }
    // Long texts grow as needed.
    std::string big(5000, 'x');
    const std::string bigData = "{\"x\":\"" + big + "\"}";
    // The data field is a writable char pointer, so the text is copied into its own NUL-terminated
    // buffer.
    std::vector<char> buffer(bigData.begin(), bigData.end());
    buffer.push_back('\0');
    PictavoStatusEvent event{"c", "t", buffer.data(), big.c_str(), nullptr, 2, 0, 0};
    // The fixed parts of {"id":"2","code":"c","type":"t","data":,"desc":""} come to 50 characters.
    // The 5000 x's in desc need no escaping, so the text is bigData plus big plus 50.
    EXPECT_EQ(air_pictavo::StatusEventText(event)->size(), bigData.size() + big.size() + 50);
}

using StatusEventDispatchTest = ExtensionTest;

TEST_F(StatusEventDispatchTest, TheHandlesFunctionDispatchesToItsContextAndLeavesTheRecordAlone) {
    const std::string lib = FolderWith(PICTAVO_RECORDER);
    FREObject h = Open(lib, NewBitmap(1, 1, true, 0));
    const PictavoBitmapHandle* handle = HandleOf(h);
    ASSERT_NE(handle, nullptr);
    // An in-place record: the text comes out the same and the caller's buffer is not written.
    char data[64] = "{\"progress\":100}";
    // All 64 bytes are kept, including the zeros after the text, so a write anywhere in the buffer
    // shows in the comparison.
    const std::string before(data, sizeof data);
    PictavoStatusEvent event{"median", "complete", data, "done", handle->context, 12, 1, 0};
    handle->statusFunction(&event);
    EXPECT_EQ(std::string(data, sizeof data), before);
    const std::optional<StatusEvent> got = context->WaitEvent(kEventWait);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->code, "median");
    EXPECT_EQ(got->level,
              "{\"id\":\"12\",\"code\":\"median\",\"type\":\"complete\",\"data\":{\"progress\":100},\"desc\":"
              "\"done\"}");
    // An id of 0 is refused, as in the text test, so this second call queues no event.
    event.id = 0;
    handle->statusFunction(&event);
    EXPECT_TRUE(context->TakeEvents().empty());
}

TEST_F(StatusEventDispatchTest, AFaultInsideAFunctionBecomesTheErrorEvent) {
    const std::string lib = FolderWith(PICTAVO_RECORDER);
    FREObject h = Open(lib, NewBitmap(1, 1, true, 0));
    ASSERT_NE(h, nullptr);
    // The recording library writes through a null pointer for 666 degrees.
    EXPECT_EQ(Call("ImageSetHue", {h, NewInt(666)}), nullptr);
    const std::optional<StatusEvent> got = context->WaitEvent(kEventWait);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->code, "Air_Error");
    // The error event's id is the context's handle printed as a signed integer, not a job id.
    const std::string id = std::to_string(reinterpret_cast<intptr_t>(context->Handle()));
    EXPECT_EQ(got->level,
              "{\"id\":\"" + id +
                  "\",\"code\":\"Air_Error\",\"type\":\"error\",\"data\":{\"error_code\":\"-1073741819\","
                  "\"file_name\":\"AirPictavo\",\"fun_name\":\"ImageSetHue\",\"line\":\"703\"},"
                  "\"desc\":\"AirCinetra rise an error!\"}");
    // The extension goes on working.
    EXPECT_NE(Call("ImageSetHue", {h, NewInt(10)}), nullptr);
}

}  // namespace
}  // namespace pictavotest
