/*
 * Loads the list's libraries through the platform loader, binds the render library's ten exports
 * by name into a TonmorphExports, and unloads the libraries again in the opposite order. The
 * render library is the last entry of kLibraryList, which TonmorphName reads, so LoadLibraries has
 * to succeed before BindExports can find a handle to bind from. The static_asserts tie each
 * pointer field to the declared type of its export, so a changed library header stops the build
 * instead of calling through a mismatched pointer.
 */
#include "air_tonmorph/TonmorphBinding.h"

#include <iterator>
#include <type_traits>

#include "air_tonmorph/LibraryNames.h"
#include "platform/loader/Loader.h"
#include "tonmorph/include/Tonmorph.h"

namespace air_tonmorph {

namespace {

using platform::Loader;

// The bound pointers must have the exports' own types.
static_assert(std::is_same_v<decltype(TonmorphExports::subscribeRenderListProgress),
                             decltype(&::SubscribeRenderListProgress)>);
static_assert(
    std::is_same_v<decltype(TonmorphExports::subscribeRenderListEnd), decltype(&::SubscribeRenderListEnd)>);
static_assert(std::is_same_v<decltype(TonmorphExports::setExtractTempPath), decltype(&::SetExtractTempPath)>);
static_assert(std::is_same_v<decltype(TonmorphExports::disposeAllTemps), decltype(&::DisposeAllTemps)>);
static_assert(std::is_same_v<decltype(TonmorphExports::render), decltype(&::Render)>);
static_assert(std::is_same_v<decltype(TonmorphExports::cancelRender), decltype(&::CancelRender)>);
static_assert(std::is_same_v<decltype(TonmorphExports::cancelRenderAll), decltype(&::CancelRenderAll)>);
static_assert(std::is_same_v<decltype(TonmorphExports::clearRenderList), decltype(&::ClearRenderList)>);
static_assert(std::is_same_v<decltype(TonmorphExports::setMaxRenderersRunTogether),
                             decltype(&::SetMaxRenderersRunTogether)>);
static_assert(std::is_same_v<decltype(TonmorphExports::dispose), decltype(&::Dispose)>);

const char* TonmorphName() {
    // std::end works here only because kLibraryList is an array whose size is known; indexing it
    // with -1 gives its last entry, the render library.
    return std::end(kLibraryList)[-1];
}

// Writes the looked-up symbol through fn even when the lookup fails, so a missing export leaves
// nullptr in that field and makes Bind return false.
template <typename Fn>
bool Bind(void* library, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(Loader::Symbol(library, name));
    return *fn != nullptr;
}

}  // namespace

bool LoadLibraries() {
    for (const char* name : kLibraryList) {
        // Because of the short-circuit, Load is called only for a library that is not loaded yet,
        // so a second "initialize" does not load anything twice; a failure stops the loop and
        // leaves the earlier libraries loaded.
        if (!Loader::IsLoaded(name) && Loader::Load(name) == nullptr) return false;
    }
    return true;
}

bool BindExports(TonmorphExports* exports) {
    void* library = Loader::Handle(TonmorphName());
    // Without a handle the render library is not loaded, and there is nothing to bind from.
    if (library == nullptr) return false;
    // Binds into a local copy: the && chain stops at the first missing export, and *exports
    // changes only after all ten have been bound.
    TonmorphExports bound;
    const bool all = Bind(library, "SubscribeRenderListProgress", &bound.subscribeRenderListProgress) &&
                     Bind(library, "SubscribeRenderListEnd", &bound.subscribeRenderListEnd) &&
                     Bind(library, "SetExtractTempPath", &bound.setExtractTempPath) &&
                     Bind(library, "DisposeAllTemps", &bound.disposeAllTemps) &&
                     Bind(library, "Render", &bound.render) &&
                     Bind(library, "CancelRender", &bound.cancelRender) &&
                     Bind(library, "CancelRenderAll", &bound.cancelRenderAll) &&
                     Bind(library, "ClearRenderList", &bound.clearRenderList) &&
                     Bind(library, "SetMaxRenderersRunTogether", &bound.setMaxRenderersRunTogether) &&
                     Bind(library, "Dispose", &bound.dispose);
    if (!all) return false;
    *exports = bound;
    return true;
}

bool IsTonmorphLoaded() {
    return Loader::IsLoaded(TonmorphName());
}

void UnloadTonmorph() {
    Loader::Unload(TonmorphName());
}

void UnloadLibraries() {
    // Walks the list from its last entry to its first, the reverse of LoadLibraries, so the render
    // library is unloaded before the libraries listed ahead of it.
    for (auto name = std::rbegin(kLibraryList); name != std::rend(kLibraryList); ++name) {
        if (Loader::IsLoaded(*name)) Loader::Unload(*name);
    }
}

}  // namespace air_tonmorph
