/*
 * Owns a container's patch parameters and routes values to them from the host, from MIDI and from
 * program changes. Parameters are adopted first; CompleteSetup then builds the host-index table
 * and the list of polyphonic parameters and sends initial values, and the host-index calls ignore
 * every index until it has run. MIDI controller ids map to parameters through registry_, a vector
 * kept sorted by controller id, where each run of equal ids is found by binary search. OnMidi
 * decodes raw MIDI through a MidiRouting object, which passes each decoded event back to this
 * manager or to the source container.
 */
#include "dsp_patch_manager.h"

#include "dsp_patch_parameter_base.h"
#include "i_parameter_container.h"
#include "midi_controller_ids.h"
#include "parameter_registry.h"
#include "payload_reading.h"
#include "voice_control_state.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/plug.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace mc = midi_controller;

namespace
{
// One process-wide value, read and written with relaxed ordering: only the load and store are
// atomic, and no other memory is ordered by them.
std::atomic<int32_t> gPresetPluginId{0};

// Host indices beyond this are not host parameters (a bad document must not size a huge table).
constexpr int32_t kMaxHostIndex = 1 << 20;

// Any datatype not listed maps to -1.
int32_t parameterTypeForDatatype(int32_t datatype)
{
    switch (datatype)
    {
    case DT_ENUM:
        return parameter_type::kEnum;
    case DT_TEXT:
        return parameter_type::kFilename;
    case DT_BOOL:
        return parameter_type::kBool;
    case DT_FLOAT:
        return parameter_type::kFloat;
    case DT_INT:
        return parameter_type::kInt;
    case DT_BLOB:
        return parameter_type::kBlob;
    default:
        return -1;
    }
}

// A null container maps to -1, the same handle that parameters with no container carry, so lookups
// by handle then match those patch-wide parameters.
int32_t handleOf(const IParameterContainer* container)
{
    return container ? container->ContainerHandle() : -1;
}

// A float: host automation may glide through it. Lists, switches and integers move in steps.
bool movesContinuously(const dsp_patch_parameter_base& parameter)
{
    return parameter.TypeCode() == DT_FLOAT;
}
} // namespace

// Relaxed store: a reader on another thread sees the new id eventually, with no ordering against
// other writes.
void setPresetPluginId(int32_t pluginId)
{
    gPresetPluginId.store(pluginId, std::memory_order_relaxed);
}

int32_t presetPluginId()
{
    return gPresetPluginId.load(std::memory_order_relaxed);
}

DspPatchManager::DspPatchManager(IParameterContainer* container) : container_(container) {}

DspPatchManager::~DspPatchManager() = default;

// Parameters

void DspPatchManager::Adopt(dsp_patch_parameter_base* parameter)
{
    // The back pointer lets the parameter reach this manager, and parameters_ now owns it.
    parameter->patchManager = this;
    parameters_.emplace_back(parameter);
    // SetParameterControllerId removes a parameter's entry before inserting one, so the registry
    // holds at most one entry per parameter; reserving that many means an insert never
    // reallocates.
    registry_.reserve(parameters_.size());
}

dsp_patch_parameter_base* DspPatchManager::CreateParameterByTypeId(int32_t typeId)
{
    dsp_patch_parameter_base* parameter = createParameterOfType(typeId);
    if (parameter != nullptr)
        Adopt(parameter);
    return parameter;
}

dsp_patch_parameter_base* DspPatchManager::CreateParameter(const InterfaceObject& pin, int32_t parameterFlags)
{
    // An unlisted datatype gives type -1; if no parameter is created, nothing is registered or
    // adopted.
    dsp_patch_parameter_base* parameter = createParameterOfType(parameterTypeForDatatype(pin.Datatype()));
    if (parameter == nullptr)
        return nullptr;
    // The parameter is registered with the audio master before adoption and setup, and only when a
    // master is reachable.
    if (ITsAudioMaster* master = container_ ? container_->ContainerAudioMaster() : nullptr)
        master->RegisterDynamicModule(parameter);
    Adopt(parameter);
    parameter->SetupFromDescription(pin, parameterFlags);
    return parameter;
}

dsp_patch_parameter_base* DspPatchManager::FindParameterByHandle(int32_t handle)
{
    for (const auto& parameter : parameters_)
    {
        if (parameter->handle == handle)
            return parameter.get();
    }
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::FindParameterByFormerSliderHandle(int32_t handle)
{
    for (const auto& parameter : parameters_)
    {
        // -1 marks a parameter with no former slider handle, so a search for -1 never matches.
        if (parameter->formerSliderHandle != -1 && parameter->formerSliderHandle == handle)
            return parameter.get();
    }
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::FindHostControlParameter(int32_t hostControl)
{
    for (const auto& parameter : parameters_)
    {
        // Only patch-wide parameters, those with container handle -1, count; the first one in
        // adoption order wins.
        if (parameter->hostControl == hostControl && parameter->containerHandle == -1)
            return parameter.get();
    }
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::FindParameter(int32_t moduleHandle, int32_t parameterId)
{
    for (const auto& parameter : parameters_)
    {
        if (parameter->moduleHandle == moduleHandle && parameter->moduleParamId == parameterId)
            return parameter.get();
    }
    return nullptr;
}

void DspPatchManager::AttachContainer(IParameterContainer* container)
{
    const int32_t containerHandle = handleOf(container);
    for (const auto& parameter : parameters_)
    {
        // Only parameters recorded with this container's handle are bound; a null container binds
        // the patch-wide ones.
        if (parameter->containerHandle != containerHandle)
            continue;
        parameter->container = container;
        // A polyphonic gate needs note events, so its container is told to expect notes.
        if (parameter->polyphonicGate)
            container->ExpectNotes();
    }
}

void DspPatchManager::CompleteSetup()
{
    // The table starts with one slot per parameter and grows when an index is larger. For example,
    // three parameters with indices 0, 7 and -1 give 8 slots, slots 1 to 6 null, and the -1
    // parameter skipped.
    parametersByIndex_.assign(parameters_.size(), nullptr);
    for (const auto& parameter : parameters_)
    {
        const int32_t index = parameter->Index;
        // Negative indices, and indices of kMaxHostIndex (1048576) or more, get no host slot.
        if (index < 0 || index >= kMaxHostIndex)
            continue;
        if (index >= static_cast<int32_t>(parametersByIndex_.size()))
            parametersByIndex_.resize(static_cast<size_t>(index) + 1, nullptr);
        parametersByIndex_[index] = parameter.get(); // a later parameter with the same index wins
    }

    // The list is rebuilt on each call, so calling this twice does not duplicate entries.
    polyphonicParameters_.clear();
    for (const auto& parameter : parameters_)
    {
        if (parameter->polyphonic)
            polyphonicParameters_.push_back(parameter.get());
    }

    for (const auto& parameter : parameters_)
    {
        if (parameter->polyphonic)
        {
            // A gate is set to 0 for every key up to kMaxVoices at time 0, so no voice starts
            // open.
            if (parameter->polyphonicGate)
            {
                const float off = 0.0f;
                for (int32_t key = 0; key < dsp_patch_parameter_base::kMaxVoices; ++key)
                    parameter->SetValueAt(0, key, &off, sizeof off, false);
            }
            continue;
        }
        const int32_t id = parameter->controllerId;
        // A controller id in the range from tempo to song position needs host transport data, so
        // the container turns on transport forwarding.
        if (id >= mc::makeId(mc::kTempo) && id <= mc::makeId(mc::kSongPosition) && container_ != nullptr)
            container_->EnableTransportForwarding();
        // Each non-polyphonic parameter sends its value at time 0 with no voice, so connected
        // plugs start from it.
        parameter->SendToPlugs(0, nullptr);
    }
}

void DspPatchManager::SetParameterNormalized(int64_t timestamp, int32_t index, float normalized)
{
    // Before CompleteSetup the table is empty, so every index is ignored; an index on a null slot
    // is ignored as well.
    if (index < 0 || index >= static_cast<int32_t>(parametersByIndex_.size()))
        return;
    if (dsp_patch_parameter_base* parameter = parametersByIndex_[index])
        parameter->SetNormalizedAt(timestamp, 0, normalized, false);
}

void DspPatchManager::SetParameterRamp(int64_t timestamp, int32_t index, float normalized, int32_t samples)
{
    if (index < 0 || index >= static_cast<int32_t>(parametersByIndex_.size()))
        return;
    if (dsp_patch_parameter_base* parameter = parametersByIndex_[index])
        parameter->SetNormalizedRampAt(timestamp, normalized, samples);
}

size_t DspPatchManager::HostAutomationConnections(bool continuous) const
{
    size_t connections = 0;
    // Only parameters reachable by host index are counted. A parameter that lost its slot to a
    // later one with the same index, or has no index, is left out.
    for (const dsp_patch_parameter_base* parameter : parametersByIndex_)
    {
        if (!parameter || movesContinuously(*parameter) != continuous)
            continue;
        for (const UPlug* plug : parameter->Plugs())
            connections += plug->connections.size();
    }
    return connections;
}

bool DspPatchManager::ContinuousHostValue(int32_t index, float& normalized) const
{
    if (index < 0 || index >= static_cast<int32_t>(parametersByIndex_.size()))
        return false;
    const dsp_patch_parameter_base* parameter = parametersByIndex_[index];
    // False when the index has no parameter or the parameter reports no continuous position.
    return parameter && parameter->ContinuousHostPosition(normalized);
}

const dsp_patch_parameter_base* DspPatchManager::HostIndexParameter(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(parametersByIndex_.size()))
        return nullptr;
    return parametersByIndex_[index];
}

// Voices

float DspPatchManager::StartVoice(IParameterContainer* container, int64_t timestamp, Voice* voice,
                                  bool retrigger)
{
    // With no container or voice, nothing is sent and the pitch is 0.
    if (container == nullptr || voice == nullptr)
        return 0.0f;
    const int32_t containerHandle = container->ContainerHandle();
    const int32_t key = container->VoiceKey(*voice);
    float pitch = 0.0f;
    // polyphonicParameters_ is filled by CompleteSetup, so voices started before it send nothing.
    for (dsp_patch_parameter_base* parameter : polyphonicParameters_)
    {
        if (parameter->containerHandle != containerHandle)
            continue;
        if (parameter->controllerId == mc::makeId(mc::kPitch))
        {
            const PatchValue value = parameter->CurrentValue(key);
            // Pitch is copied only when the stored value is exactly 4 bytes; otherwise, or with no
            // pitch parameter, 0 is returned.
            if (value.data != nullptr && value.size == static_cast<int32_t>(sizeof pitch))
                std::memcpy(&pitch, value.data, sizeof pitch);
        }
        else if (parameter->controllerId == mc::makeId(mc::kTrigger) && retrigger)
        {
            // The counter belongs to the manager and rises on each retrigger, so every trigger
            // stores a value differing from its last and SetIfChanged sees a change.
            ++triggerCounter_;
            if (PatchStorageBase* storage = parameter->Storage(key))
                storage->SetIfChanged(&triggerCounter_, sizeof triggerCounter_, parameter->CurrentPatch());
        }
        parameter->SendToPlugs(timestamp, voice);
    }
    // Every polyphonic parameter of this container, pitch and trigger included, sends to its plugs
    // for this voice before the pitch is returned.
    return pitch;
}

ug_base* DspPatchManager::FindPolyphonicSourceForContainer(IParameterContainer* container)
{
    // The build asks before CompleteSetup has listed the polyphonic parameters.
    const int32_t containerHandle = handleOf(container);
    // All parameters are scanned here, not polyphonicParameters_, because that list may still be
    // empty.
    for (const auto& owned : parameters_)
    {
        dsp_patch_parameter_base* parameter = owned.get();
        if (!parameter->polyphonic || parameter->containerHandle != containerHandle)
            continue;
        for (UPlug* plug : parameter->Plugs())
        {
            for (UPlug* input : plug->connections)
            {
                // The first connected input for which the container reports a polyphonic source
                // wins.
                if (ug_base* source = container_ ? container_->QueryPolyphonicSource(*input) : nullptr)
                    return source;
            }
        }
    }
    return nullptr;
}

// Host controls

dsp_patch_parameter_base* DspPatchManager::ConnectHostControlPlug(int32_t hostControl, UPlug* plug)
{
    if (plug == nullptr || container_ == nullptr)
        return nullptr;
    // A parameter matches when it belongs to the plug's container or is patch-wide; only the first
    // match in adoption order gets the plug.
    const int32_t plugContainer = handleOf(container_->PlugContainer(*plug));
    for (const auto& parameter : parameters_)
    {
        // The same matching rule as ConnectHostControlPlug, but the connection goes through a
        // container rather than adding the plug directly.
        if (parameter->hostControl == hostControl &&
            (parameter->containerHandle == plugContainer || parameter->containerHandle == -1))
        {
            parameter->AddPlug(plug);
            return parameter.get();
        }
    }
    return nullptr;
}

void DspPatchManager::ConnectHostControl(int32_t hostControl, UPlug* plug)
{
    if (plug == nullptr || container_ == nullptr)
        return;
    IParameterContainer* plugContainer = container_->PlugContainer(*plug);
    const int32_t plugContainerHandle = handleOf(plugContainer);
    for (const auto& parameter : parameters_)
    {
        if (parameter->hostControl != hostControl ||
            (parameter->containerHandle != plugContainerHandle && parameter->containerHandle != -1))
            continue;
        IParameterContainer* routing = container_;
        // Per-voice host controls connect through the voice container of the plug's container, not
        // through this manager's container.
        if (isVoiceHostControl(hostControl) && plugContainer != nullptr)
            routing = plugContainer->VoiceContainer();
        if (routing != nullptr)
            routing->ConnectParameterToPlug(*parameter, *plug);
        return;
    }
    // Reached only when no parameter here matches, so the parent container gets a chance to serve
    // the host control.
    container_->RouteHostControlToParent(hostControl, *plug);
}

dsp_patch_parameter_base* DspPatchManager::ConnectParameterPlug(int32_t parameterHandle, UPlug* plug)
{
    dsp_patch_parameter_base* parameter = FindParameterByHandle(parameterHandle);
    if (parameter != nullptr)
        parameter->AddPlug(plug);
    return parameter;
}

// Programs

void DspPatchManager::ChangeProgram(int32_t program)
{
    // The program number changes first, then the controller is told.
    ChangeProgramNumber(program);
    SendProgramToController(program);
}

void DspPatchManager::SendProgramToController(int32_t program)
{
    ITsAudioMaster* master = container_ ? container_->ContainerAudioMaster() : nullptr;
    ITsShellDsp* shell = master ? master->Shell() : nullptr;
    IWriteableQue* queue = shell ? shell->GuiQueue() : nullptr;
    constexpr int32_t kSize = sizeof(int32_t);
    // The message is dropped with no error when there is no master, shell or GUI queue, or the
    // queue lacks room.
    if (queue == nullptr || queue->FreeSpace() < static_cast<int32_t>(sizeof(QueMessageHeader)) + kSize)
        return;
    my_msg_que_output_stream stream(*queue, container_->ContainerHandle(), que_msg_id::pat2);
    stream << kSize << program;
    queue->Send();
}

void DspPatchManager::ChangeProgramNumber(int32_t program)
{
    // Setting the current program again does nothing: no program change is sent and no parameter
    // is notified.
    if (program == programNumber_)
        return;
    const int32_t old = programNumber_;
    SetProgramNumber(program);
    if (container_ != nullptr)
        container_->SendProgramChange(program);
    for (const auto& parameter : parameters_)
        parameter->OnProgramChanged(old, program);
}

void DspPatchManager::ApplyCurrentProgram()
{
    // Unlike ChangeProgramNumber, this sends even when the program is unchanged, and only
    // non-polyphonic parameters apply their values.
    if (container_ != nullptr)
        container_->SendProgramChange(programNumber_);
    for (const auto& parameter : parameters_)
    {
        if (!parameter->polyphonic)
            parameter->Apply(true, 0, true);
    }
}

void DspPatchManager::ReceiveContainerMessage(int32_t messageId, my_input_stream& payload)
{
    int32_t value = 0;
    switch (messageId)
    {
    // A payload that cannot be read as an int32 leaves the channel or program unchanged.
    case que_msg_id::EIPC:
        emulateIgnoreProgramChange_ = true;
        break;
    case que_msg_id::setc:
        if (!readPayloadInt32(payload, value))
            break;
        midiChannel_ = value;
        if (container_ != nullptr)
            container_->SetAutomatorMidiChannel(value);
        break;
    // Unlike ChangeProgram, a program set by this message is not sent back to the controller.
    case que_msg_id::setp:
        if (readPayloadInt32(payload, value))
            ChangeProgramNumber(value);
        break;
    default:
        break;
    }
}

// Controller registry

std::vector<DspPatchManager::Registration>::const_iterator DspPatchManager::RegisteredBegin(int32_t id) const
{
    // registry_ is sorted by controller id, so this finds the first entry of a run of equal ids.
    return std::lower_bound(registry_.begin(), registry_.end(), id,
                            [](const Registration& r, int32_t value) { return r.controllerId < value; });
}

// Each parameter registered under exactly controllerId is visited, in the order the entries were
// inserted.
template <typename Action> void DspPatchManager::ForEachRegistered(int32_t controllerId, Action action)
{
    // By position: routing a value never registers or unregisters parameters.
    for (size_t i = static_cast<size_t>(RegisteredBegin(controllerId) - registry_.begin());
         i < registry_.size() && registry_[i].controllerId == controllerId; ++i)
        action(*registry_[i].parameter);
}

// Only the first entry for the parameter is removed; at most one exists.
void DspPatchManager::Unregister(dsp_patch_parameter_base* parameter)
{
    auto it = std::find_if(registry_.begin(), registry_.end(),
                           [parameter](const Registration& r) { return r.parameter == parameter; });
    if (it != registry_.end())
        registry_.erase(it);
}

void DspPatchManager::SetParameterControllerId(dsp_patch_parameter_base* parameter, int32_t controllerId)
{
    if (parameter == nullptr)
        return;
    // Any old registration and any pending learn are cleared first, so a parameter sits under one
    // id at most.
    Unregister(parameter);
    if (learnTarget_ == parameter)
        learnTarget_ = nullptr;
    // kLearn only arms learning: the parameter takes the id of the next matching controller that
    // RouteControllerValue sees.
    if (controllerId == mc::kLearn)
    {
        learnTarget_ = parameter;
        return;
    }
    // A negative id leaves the parameter unregistered.
    if (controllerId < 0)
        return;
    // A polyphonic parameter is keyed on the high 16 bits only, so it serves every voice: an id of
    // 0x00050003 is stored as 0x00050000.
    const int32_t key =
        parameter->polyphonic ? static_cast<int32_t>(controllerId & 0xFFFF0000) : controllerId;
    // upper_bound puts the new entry after existing entries with the same id, keeping the vector
    // sorted and earlier registrations first.
    const auto end =
        std::upper_bound(registry_.begin(), registry_.end(), key,
                         [](int32_t value, const Registration& r) { return value < r.controllerId; });
    registry_.insert(end, Registration{key, parameter});
}

// MIDI to parameters

void DspPatchManager::RouteControllerValue(IParameterContainer* container, int64_t timestamp,
                                           int32_t controllerId, float normalized, bool hostControlFlag,
                                           bool plainFlag)
{
    const int32_t controllerClass = mc::classOf(controllerId);
    // Only these controller classes complete a pending learn.
    if (learnTarget_ != nullptr && (controllerClass == mc::kControlChange || controllerClass == mc::kRpn ||
                                    controllerClass == mc::kNrpn || controllerClass == mc::kBender ||
                                    controllerClass == mc::kChannelPressure))
    {
        // The learnt parameter takes this value at once: routing goes on.
        learnTarget_->SetControllerId(controllerId, true);
    }

    const int32_t containerHandle = handleOf(container);
    const bool perVoice = isPerVoiceControllerClass(controllerClass);
    // For per-voice classes the low 7 bits give the voice, so 0..127. For other classes the voice
    // is 0.
    const int32_t voice = perVoice ? (controllerId & 0x7F) : 0;
    if (perVoice)
    {
        // Polyphonic parameters are found under the masked key that SetParameterControllerId
        // stored, and only those of the sending container are set.
        ForEachRegistered(static_cast<int32_t>(controllerId & 0xFFFF0000),
                          [&](dsp_patch_parameter_base& p)
                          {
                              if (p.polyphonic && p.containerHandle == containerHandle)
                                  p.SetNormalizedAt(timestamp, voice, normalized, true);
                          });
    }

    // Hold pedal (CC 64), CC 69 and pitch bend reach a parameter only when the matching flag is
    // set: hostControlFlag for a parameter with a host control, plainFlag otherwise.
    const bool gated = controllerId == mc::makeId(mc::kControlChange, 64) ||
                       controllerId == mc::makeId(mc::kControlChange, 69) ||
                       controllerId == mc::makeId(mc::kBender);
    ForEachRegistered(controllerId,
                      [&](dsp_patch_parameter_base& p)
                      {
                          if (p.polyphonic ||
                              (p.containerHandle != containerHandle && p.containerHandle != -1))
                              return;
                          // For example, CC 64 with hostControlFlag false skips every parameter
                          // that has a host control, but still sets plain ones when plainFlag is
                          // true.
                          if (gated && !(p.hostControl >= 0 ? hostControlFlag : plainFlag))
                              return;
                          p.SetNormalizedAt(timestamp, voice, normalized, true);
                      });
}

void DspPatchManager::SetControllerValueRaw(int64_t timestamp, int32_t controllerId, const void* data,
                                            int32_t size)
{
    // No container or polyphony check: every parameter registered under the exact id gets the raw
    // bytes for voice 0.
    ForEachRegistered(controllerId,
                      [&](dsp_patch_parameter_base& p) { p.SetValueAt(timestamp, 0, data, size, true); });
}

// What decoded MIDI does for one OnMidi call: its container, time stamp and source bound in.
class DspPatchManager::MidiRouting final : public MidiDecoderTarget
{
public:
    // A routing object binds one OnMidi call's source, container and time stamp, so each decoded
    // event carries them.
    MidiRouting(DspPatchManager& manager, VoiceControlState& source, int64_t timestamp)
        : manager_(manager), source_(source), container_(source.container), timestamp_(timestamp)
    {
    }

    void Route(int32_t controllerId, float normalized, bool hostControlFlag, bool plainFlag) override
    {
        manager_.RouteControllerValue(container_, timestamp_, controllerId, normalized, hostControlFlag,
                                      plainFlag);
    }
    void ChangeProgram(int32_t program) override { manager_.ChangeProgram(program); }
    void SetHoldPedal(bool down) override { container_->SetHoldPedal(down); }
    void KillKey(int32_t key) override { container_->KillKey(timestamp_, key); }
    void ApplyTuningSysex(const uint8_t* message, int32_t length) override
    {
        // The time stamp is translated from the manager's container to the source container before
        // the tuning is applied.
        const int64_t t = container_->TranslateTimestamp(manager_.container_, timestamp_);
        source_.ApplyTuningSysex(t, message, length);
        ITsAudioMaster* master = container_->ContainerAudioMaster();
        if (master != nullptr && master->Shell() != nullptr)
        {
            // The tuning table is stored as raw bytes under HC_VOICE_TUNING for the source
            // container, but only when a master and shell exist.
            const auto* table = reinterpret_cast<const uint8_t*>(source_.tuning.data());
            master->Shell()->SetPersistentValue(container_->ContainerHandle(), HC_VOICE_TUNING,
                                                ByteView(table, sizeof source_.tuning));
        }
    }
    void SetUserControl2Raw(int32_t key, float raw) override
    {
        const int32_t containerHandle = container_->ContainerHandle();
        // Only polyphonic parameters of the source container registered under this id get the raw
        // value, for the given key only.
        manager_.ForEachRegistered(mc::makeId(mc::kPerNoteExpression, 0xCA << 16),
                                   [&](dsp_patch_parameter_base& p)
                                   {
                                       if (p.polyphonic && p.containerHandle == containerHandle)
                                           p.SetValueAt(timestamp_, key, &raw, sizeof raw, true);
                                   });
    }

private:
    DspPatchManager& manager_;
    VoiceControlState& source_;
    IParameterContainer* container_;
    int64_t timestamp_;
};

void DspPatchManager::OnMidi(VoiceControlState* source, int64_t timestamp, const uint8_t* message,
                             int32_t length, bool fromRedirect)
{
    if (source == nullptr || source->container == nullptr)
        return;
    // Notes are handled for redirected MIDI, or when notes are not suppressed and the container
    // has a polyphonic source.
    const bool handleNotes = fromRedirect || (!notesSuppressed_ && source->container->HasPolyphonicSource());
    MidiRouting routing(*this, *source, timestamp);
    // The routing object lives only for this call, so the decoder must not keep it.
    midi_.Decode(routing, message, length, fromRedirect, handleNotes);
}
