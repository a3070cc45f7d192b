#pragma once

#include <memory>

#include "tonmorph/node/AudioParam.h"

namespace kelvane::node {

// A parameter that belongs to one node. It is connected as an input of its owner so
// that the context orders and processes it first and the owner's summing bus is
// never silent; the owner initialises, resets and disposes it with itself.
// Returns null when the parameter cannot be allocated; owners then keep working
// without it (their processing passes the input through).
std::unique_ptr<AudioParam> CreateOwnedParam(AudioNode& owner, float initialValue);

// Disposes the parameter (which unhooks it from the context) and frees it.
void DisposeOwnedParam(std::unique_ptr<AudioParam>& param);

}  // namespace kelvane::node
