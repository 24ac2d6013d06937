/*
 * Wraps each VST3Controller entry point a host calls in vst3::guardHostCall and otherwise adds
 * nothing: every method passes its arguments straight to the base and returns what it returns.
 * Methods answering a tresult use guardHostCall's form without a fallback. Those answering a
 * count, a ParamValue or a view pointer give their own fallback of 0, 0.0 or nullptr. The class
 * also holds a ProcessWideUse for as long as the instance lives.
 */
#pragma once
// The edit controller as the factory hands it to a host: every entry point the controller does work
// in runs through guardHostCall, so no exception reaches the host (the entry answers
// kInternalError, or a neutral value where it answers no result code). Threads as VST3Controller's.

#include "platform/process_wide.h"
#include "plugin/controller/vst3_controller.h"
#include "vst/host_boundary.h"

#include <utility>

// Marked final, so these overrides are the last layer, and any change to an entry point's
// behaviour belongs in VST3Controller.
class GuardedController final : public VST3Controller
{
public:
    // The environment is moved into the base, and the guard layer keeps no copy of it.
    explicit GuardedController(ControllerEnvironment environment) : VST3Controller(std::move(environment)) {}

    vst3::tresult initialize(vst3::FUnknown* context) override
    {
        // The lambdas capture the call's arguments by reference, which relies on guardHostCall
        // running them before it returns, as it must to hand back their result.
        return vst3::guardHostCall([&] { return VST3Controller::initialize(context); });
    }
    vst3::tresult terminate() override
    {
        return vst3::guardHostCall([&] { return VST3Controller::terminate(); });
    }
    vst3::tresult connect(vst3::IConnectionPoint* other) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::connect(other); });
    }
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::disconnect(other); });
    }
    vst3::tresult notify(vst3::IMessage* message) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::notify(message); });
    }
    vst3::tresult setComponentState(vst3::IBStream* state) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::setComponentState(state); });
    }
    vst3::tresult setState(vst3::IBStream* state) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::setState(state); });
    }
    vst3::tresult getState(vst3::IBStream* state) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::getState(state); });
    }
    vst3::int32 getParameterCount() override
    {
        // If counting throws, the host is told there are no parameters.
        return vst3::guardHostCall<vst3::int32>(0, [&] { return VST3Controller::getParameterCount(); });
    }
    vst3::tresult getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::getParameterInfo(paramIndex, info); });
    }
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                        vst3::String128 string) override
    {
        return vst3::guardHostCall(
            [&] { return VST3Controller::getParamStringByValue(id, valueNormalized, string); });
    }
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                        vst3::ParamValue& valueNormalized) override
    {
        // The value is written through the host's reference inside the call.
        return vst3::guardHostCall(
            [&] { return VST3Controller::getParamValueByString(id, string, valueNormalized); });
    }
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override
    {
        // Plain, normalised and current values all fall back to 0.0 if the call throws.
        return vst3::guardHostCall<vst3::ParamValue>(
            0.0, [&] { return VST3Controller::normalizedParamToPlain(id, valueNormalized); });
    }
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override
    {
        return vst3::guardHostCall<vst3::ParamValue>(
            0.0, [&] { return VST3Controller::plainParamToNormalized(id, plainValue); });
    }
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override
    {
        return vst3::guardHostCall<vst3::ParamValue>(0.0,
                                                     [&] { return VST3Controller::getParamNormalized(id); });
    }
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::setParamNormalized(id, value); });
    }
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::setComponentHandler(handler); });
    }
    vst3::IPlugView* createView(vst3::FIDString name) override
    {
        // If building the view throws, the host gets no view (nullptr).
        return vst3::guardHostCall<vst3::IPlugView*>(nullptr,
                                                     [&] { return VST3Controller::createView(name); });
    }
    vst3::tresult getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel,
                                              vst3::CtrlNumber midiControllerNumber,
                                              vst3::ParamID& id) override
    {
        // The assigned parameter id is written through the host's reference.
        return vst3::guardHostCall(
            [&] {
                return VST3Controller::getMidiControllerAssignment(busIndex, channel, midiControllerNumber,
                                                                   id);
            });
    }
    vst3::tresult getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::getUnitInfo(unitIndex, info); });
    }
    vst3::tresult getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override
    {
        return vst3::guardHostCall([&] { return VST3Controller::getProgramListInfo(listIndex, info); });
    }
    vst3::tresult getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                 vst3::String128 name) override
    {
        // The program name is written into the host's String128 buffer.
        return vst3::guardHostCall([&]
                                   { return VST3Controller::getProgramName(listId, programIndex, name); });
    }

private:
    // The plug-in library keeps its process-wide objects while an instance lives.
    platform::ProcessWideUse use_;
};
