/*
 * Converts the host values passed to "render" into owned C++ arrays and checks each one against
 * the item count the library indexes with. The single-value readers feed ReadArray, which converts
 * a whole Array or nothing. OptionalArray turns an absent or unconvertible optional argument into
 * std::nullopt, so the library is given null for it. ConvertRenderArguments fills RenderArguments
 * with the required arrays, then the optional ones and the count. It runs every size check next,
 * and takes the char pointer views only at the end.
 */
#include "air_tonmorph/RenderArguments.h"

#include <algorithm>
#include <cstring>

#include "air_tonmorph/ResultCodes.h"

namespace air_tonmorph {

namespace {

bool ReadDouble(FREObject object, double* value) {
    return FREGetObjectAsDouble(object, value) == FRE_OK;
}

template <typename T, typename Reader>
bool ReadArray(FREObject object, std::vector<T>* values, Reader read) {
    uint32_t length = 0;
    // An empty Array counts as a failure, so each converted array holds at least one value.
    if (FREGetArrayLength(object, &length) != FRE_OK || length == 0) return false;
    std::vector<T> converted(length);
    for (uint32_t i = 0; i < length; ++i) {
        FREObject element = nullptr;
        // One bad element fails the whole Array, and *values is left untouched because the
        // converted vector is moved in only after every element has converted.
        if (FREGetArrayElementAt(object, i, &element) != FRE_OK || !read(element, &converted[i]))
            return false;
    }
    *values = std::move(converted);
    return true;
}

template <typename T, typename Reader>
std::optional<std::vector<T>> OptionalArray(uint32_t argc, FREObject argv[], uint32_t position, Reader read) {
    std::vector<T> values;
    // A position past argc and an Array that does not convert both give std::nullopt, so an
    // optional argument of the wrong kind is dropped rather than refused.
    if (position >= argc || !ReadArray(argv[position], &values, read)) return std::nullopt;
    return values;
}

// True when the first `count` items' slices (negative sizes taken as 0, as the library takes
// them) lie inside an array of `available` values.
bool SlicesFit(const std::vector<int32_t>& sizes, size_t available, int32_t count) {
    // With too few sizes for the count the slices cannot fit. For example, sizes {2,-1,3} with
    // count 3 total 2+0+3 = 5, so at least 5 values are needed. The int64_t total cannot overflow,
    // since at most 2^31 sizes of at most 2^31-1 each are added.
    if (sizes.size() < static_cast<size_t>(count)) return false;
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += std::max(0, sizes[static_cast<size_t>(i)]);
    return static_cast<uint64_t>(total) <= available;
}

}  // namespace

bool ReadPath(FREObject object, std::string* path) {
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    if (FREGetObjectAsUTF8(object, &length, &bytes) != FRE_OK) return false;
    // An interior NUL byte is refused because the path is handed on as a C string, which would end
    // there. A length of 0 gives an empty path.
    if (length > 0 && std::memchr(bytes, '\0', length) != nullptr) return false;  // no C string holds it
    path->assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

bool ReadInt(FREObject object, int32_t* value) {
    return FREGetObjectAsInt32(object, value) == FRE_OK;
}

bool ReadPathArray(FREObject object, std::vector<std::string>* values) {
    return ReadArray(object, values, ReadPath);
}
bool ReadIntArray(FREObject object, std::vector<int32_t>* values) {
    return ReadArray(object, values, ReadInt);
}
bool ReadDoubleArray(FREObject object, std::vector<double>* values) {
    return ReadArray(object, values, ReadDouble);
}

int32_t ConvertRenderArguments(uint32_t argc, FREObject argv[], RenderArguments* arguments) {
    RenderArguments& a = *arguments;
    // Inputs, outputs and effect types are required. Each must be a non-empty Array of the right
    // kind, or the whole call is refused.
    if (argc < 3 || !ReadPathArray(argv[0], &a.inputs) || !ReadPathArray(argv[1], &a.outputs) ||
        !ReadIntArray(argv[2], &a.effectTypes)) {
        return kBadArgument;
    }
    a.effectParams = OptionalArray<double>(argc, argv, 3, ReadDouble);
    // Per-item counts are read only when the parameters converted, so without parameters both stay
    // null.
    if (a.effectParams) a.effectParamCounts = OptionalArray<int32_t>(argc, argv, 4, ReadInt);
    a.ranges = OptionalArray<int32_t>(argc, argv, 5, ReadInt);
    // Range counts are read only when the ranges converted, in the same way.
    if (a.ranges) a.rangeCounts = OptionalArray<int32_t>(argc, argv, 6, ReadInt);
    a.equalizerGains = OptionalArray<double>(argc, argv, 7, ReadDouble);
    a.volumes = OptionalArray<double>(argc, argv, 8, ReadDouble);
    // The count defaults to 1 when argument 9 is absent. If it is present but not an int, the call
    // is refused instead.
    a.count = 1;
    if (argc > 9 && !ReadInt(argv[9], &a.count)) return kBadArgument;
    if (a.count <= 0) return kBadArgument;

    // The library indexes every array it is given with the count: refuse what would reach past one.
    const auto count = static_cast<size_t>(a.count);
    // Each item takes one input path, one output path and one effect type.
    if (a.inputs.size() < count || a.outputs.size() < count || a.effectTypes.size() < count)
        return kBadArgument;
    // The slice check runs only when both the values and their per-item sizes are present.
    if (a.effectParams && a.effectParamCounts &&
        !SlicesFit(*a.effectParamCounts, a.effectParams->size(), a.count)) {
        return kBadArgument;
    }
    if (a.ranges && a.rangeCounts && !SlicesFit(*a.rangeCounts, a.ranges->size(), a.count))
        return kBadArgument;
    // Ten gains per item: a count of 2 needs at least 20 values.
    if (a.equalizerGains && a.equalizerGains->size() < 10 * count) return kBadArgument;
    if (a.volumes && a.volumes->size() < count) return kBadArgument;

    // Clearing first means a struct converted twice does not keep pointers from the earlier
    // conversion. The views are taken after every check, into strings that are not changed again.
    a.inputPointers.clear();
    a.outputPointers.clear();
    for (const std::string& path : a.inputs) a.inputPointers.push_back(path.c_str());
    for (const std::string& path : a.outputs) a.outputPointers.push_back(path.c_str());
    return kOk;
}

}  // namespace air_tonmorph
