#pragma once
// What the engine core asks of the container that holds a module: the container as a module, its
// patch manager, the hidden modules that feed defaults and parameters and watch parameter outputs,
// adders for a second audio source, its voices, and room for the modules the engine adds.
// `ug_container` (engine/voices/ug_container.h) implements it; the layers above reach the
// container's own class through AsContainer. Declarations only: no link dependency.
//
// [building thread, the voice operations on the audio thread]

#include <cstdint>

class IDspPatchManager;
struct TimedEvent;
class UPlug;
class dsp_patch_parameter_base;
class ug_base;
class ug_container;

class IModuleContainer
{
public:
    // The container's own class, for the layers above the core.
    virtual ug_container* AsContainer() = 0;
    // The container as a module (its audio master, its patch-manager container).
    virtual ug_base& ContainerModule() = 0;
    // The patch manager the container's modules use (its own, else its parent's); null when none.
    virtual IDspPatchManager* ContainerPatchManager() const = 0;

    // `module` joins the container's last voice (during the build the shared part) and is owned.
    virtual void AddModule(ug_base* module) = 0;
    // The hidden modules, made on first use through the registry; null when the type is not
    // registered. The default setter always exists.
    virtual ug_base* PatchParameterSetter() = 0;
    virtual ug_base* PatchParameterWatcher() = 0;
    virtual ug_base* DefaultSetter() = 0;
    // A new inserted adder for a second source of `datatype` (only volts: "Float Adder2"); else null.
    virtual ug_base* AdderForDatatype(int32_t datatype) = 0;
    // An input bound to a host control is routed to whoever serves that control.
    virtual void RouteHostControlPlug(int32_t hostControl, UPlug* plug) = 0;

    // Voice events of the container's modules. [audio thread]
    virtual void ResetVoice(int64_t timestamp, int32_t voiceIndex) = 0;
    virtual void SetVoiceActivity(const TimedEvent& event) = 0;
    virtual void ReleaseVoice(int64_t timestamp, int32_t voiceIndex) = 0;

protected:
    ~IModuleContainer() = default;
};

// What a container asks of its hidden "TS Patch Parameter Setter"; the setter module implements it.
class IPatchParameterSetter
{
public:
    // `input` is fed by the parameter's output of this setter (made on first use).
    virtual void ConnectParameter(dsp_patch_parameter_base& parameter, UPlug& input) = 0;
    // `input` is fed by this setter's output for host control 11 or 12 of `container`'s voices.
    virtual void ConnectHostControl(ug_container& container, int32_t hostControl, UPlug& input) = 0;
    // `input`, a parameter pin of module `moduleHandle`, is fed by a new output for that parameter.
    virtual void ConnectModuleParameter(int32_t moduleHandle, int32_t parameterId, UPlug& input) = 0;
    // An input bound to host control 39 "SnapModulation".
    virtual void AddSnapPlug(UPlug& input) = 0;
    // Joins the snap plugs to an outside "QX SnapshotManager" module of `container`, if any.
    virtual void InsertSnapshotManagerDelay(ug_container& container) = 0;

protected:
    ~IPatchParameterSetter() = default;
};

// What a container asks of its hidden "TS Patch Parameter Watcher".
class IPatchParameterWatcher
{
public:
    // `output`, a host-connect pin, hands its values to the parameter or host control `id`.
    virtual void WatchPlug(int32_t id, UPlug& output) = 0;
    // `output`, a parameter pin of module `moduleHandle`, hands its values to that parameter.
    virtual void WatchModuleParameter(int32_t moduleHandle, int32_t parameterId, UPlug& output) = 0;
    // After the voices are made: each clone keeps only the per-voice outputs of its voice.
    virtual void MarkPolyphonicInputs() = 0;

protected:
    ~IPatchParameterWatcher() = default;
};
