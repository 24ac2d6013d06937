#pragma once
// The audio processor as the factory hands it to a host: every entry point the processor does work
// in runs through guardHostCall, so no exception reaches the host (the entry answers
// kInternalError). Threads as ADelayProcessor's.

#include "platform/process_wide.h"
#include "plugin/processor/vst3_processor.h"
#include "vst/host_boundary.h"

class GuardedProcessor final : public ADelayProcessor
{
public:
    vst3::tresult initialize(vst3::FUnknown* context) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::initialize(context); });
    }
    vst3::tresult terminate() override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::terminate(); });
    }
    vst3::tresult setActive(vst3::TBool state) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::setActive(state); });
    }
    vst3::tresult getState(vst3::IBStream* state) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::getState(state); });
    }
    vst3::tresult setState(vst3::IBStream* state) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::setState(state); });
    }
    vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                             vst3::BusInfo& info) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::getBusInfo(type, dir, index, info); });
    }
    vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                              vst3::TBool state) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::activateBus(type, dir, index, state); });
    }
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                     vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override
    {
        return vst3::guardHostCall(
            [&] { return ADelayProcessor::setBusArrangements(inputs, numIns, outputs, numOuts); });
    }
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::setupProcessing(setup); });
    }
    vst3::tresult setProcessing(vst3::TBool state) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::setProcessing(state); });
    }
    vst3::uint32 getLatencySamples() override
    {
        return vst3::guardHostCall<vst3::uint32>(0, [&] { return ADelayProcessor::getLatencySamples(); });
    }
    // [audio thread] Nothing below throws in steady state; the guard costs nothing until it catches.
    vst3::tresult process(vst3::ProcessData& data) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::process(data); });
    }
    vst3::tresult connect(vst3::IConnectionPoint* other) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::connect(other); });
    }
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::disconnect(other); });
    }
    vst3::tresult notify(vst3::IMessage* message) override
    {
        return vst3::guardHostCall([&] { return ADelayProcessor::notify(message); });
    }

private:
    // The plug-in library keeps its process-wide objects while an instance lives.
    platform::ProcessWideUse use_;
};
