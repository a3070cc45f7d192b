#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fre/fre.h"

namespace air_tonmorph {

// Readers of host values; false when the value is not of the kind (nothing is written then).
// A path is a String without NUL bytes (host strings are UTF-8, as the library's paths are).
bool ReadPath(FREObject object, std::string* path);
bool ReadInt(FREObject object, int32_t* value);
// An Array converts when it has at least one element and every element is of the kind.
bool ReadPathArray(FREObject object, std::vector<std::string>* values);
bool ReadIntArray(FREObject object, std::vector<int32_t>* values);
bool ReadDoubleArray(FREObject object, std::vector<double>* values);

// The converted arguments of "render", owning every array handed to the library.
struct RenderArguments {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<int32_t> effectTypes;
    std::optional<std::vector<double>> effectParams;
    std::optional<std::vector<int32_t>> effectParamCounts;
    std::optional<std::vector<int32_t>> ranges;
    std::optional<std::vector<int32_t>> rangeCounts;
    std::optional<std::vector<double>> equalizerGains;
    std::optional<std::vector<double>> volumes;
    int32_t count = 1;
    // Views of inputs and outputs for the library's C interface.
    std::vector<const char*> inputPointers;
    std::vector<const char*> outputPointers;
};

// Converts the (at least eight) arguments of "render": 0, or kBadArgument when a path or effect
// array does not convert, the count does not convert or is <= 0, or the count reaches past
// any array the library would index with it.
int32_t ConvertRenderArguments(uint32_t argc, FREObject argv[], RenderArguments* arguments);

// The data of an optional array, or null when it is absent.
template <typename T>
const T* DataOrNull(const std::optional<std::vector<T>>& values) {
    return values ? values->data() : nullptr;
}

}  // namespace air_tonmorph
