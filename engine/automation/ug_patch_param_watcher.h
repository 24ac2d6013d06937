#pragma once
// "TS Patch Parameter Watcher": the hidden module through which module outputs write patch
// parameters and host controls. It has one input per watched output (from plug 3 on); when a value
// arrives, it hands the value to the parameter, per voice for outputs of polyphonic modules (the
// voice is the virtual voice id the voice list sends to its "Voice/VirtualVoiceId" pin). After the
// voices are cloned, each clone keeps only the inputs of its own voice.
//
// Watched plugs are added on the building thread; values are handed on on the audio thread.

#include "engine/core/ug_base.h"
#include "engine/voices/ug_container.h"

#include <cstdint>
#include <vector>

class dsp_patch_parameter_base;

class ug_patch_param_watcher : public ug_base, public IPatchParameterWatcher
{
public:
    ug_patch_param_watcher();

    ug_base* CreateInstance() override { return new ug_patch_param_watcher(); }
    // "MIDI In", "MIDI Out" (both private) and "Voice/VirtualVoiceId" (per voice, from host control 11).
    void DescribePins(PinDescriptionList& pins) override;
    void AllocateAudioBuffers() override { CreateAllPlugStorage(); }
    int32_t Start() override;
    // A watched input's value goes to its parameter; a new virtual voice id re-sends every per-voice
    // input for that voice. A plug without parameter is ignored.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    // The clone watches the same parameters.
    ug_base* Clone() override;

    // IPatchParameterWatcher. [building thread]
    // `output` of module `moduleHandle` writes the module's parameter `parameterId`.
    void WatchModuleParameter(int32_t moduleHandle, int32_t parameterId, UPlug& output) override;
    // `output` writes the parameter with handle `id` when it is a parameter plug, else host control
    // `id`.
    void WatchPlug(int32_t id, UPlug& output) override;
    // Watched inputs fed by polyphonic modules take values per voice; a clone drops every other
    // watched input. [after the voices are made]
    void MarkPolyphonicInputs() override;

    // The parameter the watched input at `plugIndex` (3 and up) writes, or null.
    dsp_patch_parameter_base* WatchedParameter(int32_t plugIndex) const;

private:
    static constexpr int32_t kVirtualVoiceIdPlug = 2;
    static constexpr int32_t kFirstWatchedPlug = 3;

    // A new input connected to `output`, with the MIDI link to the automator output when missing.
    UPlug* AddWatchedPlug(UPlug& output);

    std::vector<dsp_patch_parameter_base*> parameters_; // per watched plug, in plug order
    int32_t midiIn_ = 0;
    int32_t virtualVoiceId_ = 0;
};
