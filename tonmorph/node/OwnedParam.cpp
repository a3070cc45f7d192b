#include "tonmorph/node/OwnedParam.h"

#include <new>

#include "tonmorph/node/AudioContext.h"

namespace kelvane::node {

std::unique_ptr<AudioParam> CreateOwnedParam(AudioNode& owner, float initialValue) {
    std::unique_ptr<AudioParam> param;
    try {
        param = std::make_unique<AudioParam>(owner.context, initialValue);
        if (owner.context != nullptr) {
            owner.context->Connect(param.get(), &owner);
        } else {
            owner.AddInput(param.get(), kAllChannels,
                           kAllChannels);  // a node outside any context still reads its parameter
        }
    } catch (const std::bad_alloc&) {
        param.reset();  // its destruction unhooks whatever part of the connection was made
    }
    return param;
}

void DisposeOwnedParam(std::unique_ptr<AudioParam>& param) {
    if (!param) return;
    param->Dispose();
    param.reset();
}

}  // namespace kelvane::node
