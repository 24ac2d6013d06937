#pragma once
// What the engine asks of a module that runs a module-SDK object: the object itself. The SDK
// module adapter (modules/sdk_adapter/ug_plugin3.h) implements it, so the engine reaches the SDK
// modules it builds with (the audio latency adjuster) without knowing the adapter.
//
// [building thread]

#include "sdk/mp_api.h"

class ISdkModule
{
public:
    // The SDK object the module runs (no reference is added); null before one is attached. An
    // object of a built-in SDK type is its vexa::IMpPlugin2 part.
    virtual vexa::IMpUnknown* SdkObject() const = 0;
    // Once every module of the graph has started and prepared its first block: offers the SDK
    // object the pin values queued for the module's time 0 (vexa::IMpStartValues), so that what its
    // first block would build from them is built here, off the audio thread.
    virtual void OfferStartValues() = 0;

protected:
    ~ISdkModule() = default;
};
