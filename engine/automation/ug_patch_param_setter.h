#pragma once
// "TS Patch Parameter Setter": the hidden module through which patch parameters and the voice host
// controls enter a container's graph. It has one output per parameter or host control that drives
// input pins (a parameter's value enters the graph as a value sent from its output); in a container
// with a polyphonic source it also ticks the voice priming, and it serves the voice list's
// pending-note retries. Inputs bound to "SnapModulation" are joined to an outside
// "QX SnapshotManager" module after the build.
//
// Outputs are made on the building thread; values flow on the audio thread.

#include "engine/core/ug_base.h"
#include "engine/voices/ug_container.h"

#include <cstdint>
#include <vector>

class dsp_patch_parameter_base;

class ug_patch_param_setter : public ug_base, public IPatchParameterSetter
{
public:
    ug_patch_param_setter();

    ug_base* CreateInstance() override { return new ug_patch_param_setter(); }
    // "MIDI In" and "MIDI Out" (plugs 0 and 1); the outputs follow from plug 2 on.
    void DescribePins(PinDescriptionList& pins) override;
    void AllocateAudioBuffers() override { CreateAllPlugStorage(); }
    // Sends the values set during the build; in a container with a polyphonic source it starts the
    // priming tick, eight internal blocks on, then every four.
    int32_t Start() override;
    // Kind 12: the next voice is primed. Kind 15: pending notes are retried. Others as the base.
    void DispatchEvent(const TimedEvent* event) override;
    // The clone's outputs join their parameters and the container's voice list as the prototype's
    // did.
    ug_base* Clone() override;
    // `output` feeds a module upstream of an automator: it moves to the container's second setter,
    // made now when missing, and its values arrive one internal block later.
    void MoveOutputToContainerSetter(UPlug* output) override;

    // IPatchParameterSetter. [building thread]
    // The parameter's output when it has one, else a new one, feeds `input`.
    void ConnectParameter(dsp_patch_parameter_base& parameter, UPlug& input) override;
    // The output of host control 11 or 12 of `container`'s voices feeds `input`; made on first use
    // and handed to the container's voice list.
    void ConnectHostControl(ug_container& container, int32_t hostControl, UPlug& input) override;
    // A parameter pin of a module (`moduleHandle`, `parameterId`) gets an output of its own.
    void ConnectModuleParameter(int32_t moduleHandle, int32_t parameterId, UPlug& input) override;
    void AddSnapPlug(UPlug& input) override { snapPlugs_.push_back(&input); }
    // Each snap plug is fed by the snapshot manager's output (pin 1): directly, or through a
    // "TS Feedback Delay - Int" pair when its module feeds the snapshot manager (a loop otherwise).
    void InsertSnapshotManagerDelay(ug_container& container) override;

    // A new output of `input`'s datatype for `parameter` (which may be null), connected to `input`.
    // [building thread]
    UPlug* AddParameterOutput(dsp_patch_parameter_base* parameter, UPlug* input);

    // Samples between two priming ticks; 0 while the setter does not tick.
    int32_t TickInterval() const { return tickInterval_; }

private:
    // What drives the output plug at the same position, from plug 2 on.
    struct OutputEntry
    {
        dsp_patch_parameter_base* parameter; // null for a host-control output
        ug_container* container;             // a host-control output's voice container
        int32_t hostControl;                 // -1 for a parameter output
    };

    static constexpr int32_t kFirstOutput = 2;

    UPlug* NewOutput(UPlug* input);

    std::vector<OutputEntry> outputs_;
    std::vector<UPlug*> snapPlugs_;
    int32_t tickInterval_ = 0;
    int32_t midiIn_ = 0;
    ug_patch_param_setter* secondSetter_ = nullptr; // takes outputs that feed an automator
    bool isSecondSetter_ = false;
};
