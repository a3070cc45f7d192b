/*
 * Checks the table embedded from a test folder: each numbered file is found by its type in any
 * ASCII case and its id, with its exact bytes, while wrong types, ids or lengths, an empty type
 * and an empty table find nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/resources/Resources.h"

// Declares the generated table function, which returns the table built from this test's folder.
PLATFORM_RESOURCE_TABLE(TestResources);

namespace platform::resources {
namespace {

// Takes exactly size bytes instead of stopping at a zero byte, so empty contents and trailing
// newlines compare exactly.
std::string Text(const Resource* r) {
    return std::string(reinterpret_cast<const char*>(r->data), r->size);
}

TEST(ResourcesTest, EveryNumberedFileIsFoundByTypeAndIdWithItsExactBytes) {
    const Table& table = TestResources();
    EXPECT_EQ(table.count, 3u);  // 101.png, 7.Xml, 300.txt; notes.md and README have no number
    struct Case {
        const char* type;
        int32_t id;
        const char* bytes;
    } cases[] = {{"PNG", 101, "first"},  {"png", 101, "first"},  {"pNg", 101, "first"},
                 {"XML", 7, "second\n"}, {"xml", 7, "second\n"}, {"TXT", 300, ""}};
    for (const Case& c : cases) {
        const Resource* r = Find(table, c.type, c.id);
        ASSERT_NE(r, nullptr) << c.type << " " << c.id;
        EXPECT_EQ(Text(r), c.bytes) << c.type << " " << c.id;
        EXPECT_EQ(r->id, c.id);
    }
    // The stored type keeps its upper-case form whatever case is asked for.
    EXPECT_STREQ(Find(table, "png", 101)->type, "PNG");
}

TEST(ResourcesTest, WrongTypeIdOrNameIsNotFound) {
    const Table& table = TestResources();
    EXPECT_EQ(Find(table, "PNG", 7), nullptr);
    EXPECT_EQ(Find(table, "XML", 101), nullptr);
    EXPECT_EQ(Find(table, "PN", 101), nullptr);
    EXPECT_EQ(Find(table, "PNGX", 101), nullptr);
    EXPECT_EQ(Find(table, "", 101), nullptr);
    // notes.md has no number, so no MD resource exists.
    EXPECT_EQ(Find(table, "MD", 0), nullptr);
    EXPECT_EQ(Find(Table{nullptr, 0}, "PNG", 101), nullptr);
}

}  // namespace
}  // namespace platform::resources
