// Where the extension finds the library.
#include "air_gnosta/tests/GnostaTestKit.h"

namespace gnostatest {
namespace {

// A call with no answer becomes nullptr, so only a Number from GestureAlloc counts as bound.
bool Bound(Context* context) {
    return TypeOf(context->Call("GestureAlloc").value_or(nullptr)) == FRE_TYPE_NUMBER;
}

TEST_F(ExtensionTest, AnEmptyPathTakesTheLibAvFolderBesideTheRuntime) {
    // The runtime stand-in lives in lib/"Adobe AIR"/Versions/1.0, the library in lib/LibAV.
    Call("setDLLPath", {NewString("")});
    EXPECT_TRUE(Bound(context));
    // The library found through the empty path must be the one now loaded.
    void* library = dlopen(GNOSTA_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(library, nullptr);
    if (library != nullptr) dlclose(library);
}

TEST_F(ExtensionTest, ANamedFolderIsJoinedToTheFileNameAsItIs) {
    const std::string withSlash = FolderWith(GNOSTA_RECORDER);
    // Without the trailing "/", the folder and the file name run together and nothing loads.
    const std::string withoutSlash = withSlash.substr(0, withSlash.size() - 1);
    Call("setDLLPath", {NewString(withoutSlash)});
    EXPECT_FALSE(Bound(context));
    Call("setDLLPath", {NewString(withSlash)});
    EXPECT_TRUE(Bound(context));
    // Recorded() looks the recorder up under libraryFolder, so it must name the folder just bound.
    libraryFolder = withSlash;
    EXPECT_NE(Recorded().find("18 p:"), std::string::npos);
}

TEST_F(ExtensionTest, AByteOrderMarkBeforeTheFolderIsSkipped) {
    const std::string folderName = FolderWith(GNOSTA_RECORDER);
    Call("setDLLPath", {NewString("\xEF\xBB\xBF" + folderName)});
    EXPECT_TRUE(Bound(context));
}

TEST_F(ExtensionTest, ReadsNothingButTextAsAPath) {
    EXPECT_EQ(TypeOf(Call("setDLLPath")), FRE_TYPE_NULL);
    // Neither a missing argument nor a Number binds anything.
    EXPECT_EQ(TypeOf(Call("setDLLPath", {NewDouble(1)})), FRE_TYPE_NULL);
    EXPECT_FALSE(Bound(context));
}

}  // namespace
}  // namespace gnostatest
