// A container as a module and as the place its modules, voices, patch manager and hidden modules
// live.
#include "engine/voices/ug_container.h"
#include "engine/core/module_creation.h"
#include "engine/util/packed_xml.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/module_flags.h"
#include "engine/core/plug_path.h"
#include "engine/parameters/dsp_patch_manager.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/host_controls.h"
#include "engine/util/xml_attributes.h"
#include "engine/voices/i_container_automators.h"
#include "engine/voices/ug_default_setter.h"

#include <algorithm>
#include <cstring>

namespace
{
// The int32 the shell keeps for (container, host control), or `fallback` when it keeps none.
int32_t persistentInt(ITsAudioMaster* master, int32_t containerHandle, int32_t hostControl, int32_t fallback)
{
    // A null master is passed on as a null shell.
    return PersistentInt(master ? master->Shell() : nullptr, containerHandle, hostControl, fallback);
}
} // namespace

ug_container::ug_container()
{
    // Every container starts with one voice, index 0. AddModule fills the last voice and hidden
    // modules go to the first, which is this same voice while it is the only one.
    voices.push_back(new Voice(this, this, 0));
}

ug_container::~ug_container()
{
    // The owned manager is destroyed first and then the pointer is cleared, since patchManager_
    // may point at the owned manager or at one set from outside.
    ownPatchManager_.reset();
    patchManager_ = nullptr;
}

// ---- Modules ----

void ug_container::AddModule(ug_base* module)
{
    // Modules join the last voice in the list, which is voice 0 until other voices are added.
    AddModuleToVoice(voices.back(), module);
}

void ug_container::AddModuleToVoice(Voice* voice, ug_base* module)
{
    module->JoinContainer(this);
    voice->AddModule(module);
}

bool ug_container::RemoveModule(ug_base* module, int32_t voiceIndex)
{
    // The named voice is tried first; an index out of range, or a miss, falls back to a search of
    // every voice.
    if (voiceIndex >= 0 && voiceIndex < static_cast<int32_t>(voices.size()) &&
        voices[static_cast<size_t>(voiceIndex)]->RemoveModule(module))
        return true;
    // The module may sit in another voice (a pair removed by a clone's index, say).
    for (Voice* voice : voices)
    {
        if (voice->RemoveModule(module))
            return true;
    }
    return false;
}

void ug_container::ForEachModule(const std::function<void(ug_base*)>& action) const
{
    for (const Voice* voice : voices)
    {
        // Indexing: an action may add modules to the voice.
        for (size_t i = 0; i < voice->modules.size(); ++i)
            action(voice->modules[i]);
    }
}

void ug_container::ForEachContainer(const std::function<void(ug_container*)>& action)
{
    // The containers inside each module are visited first and this container last.
    ForEachModule([&action](ug_base* module) { module->ForEachContainer(action); });
    action(this);
}

// ---- Module operations ----

void ug_container::DispatchEvent(const TimedEvent* event)
{
    if (event->kind != event_kind::kProgramChange)
    {
        ug_base::DispatchEvent(event);
        return;
    }
    // A program change does not go to the base dispatch. Instead every module in every voice gets
    // it through Reserved11, with the event's timestamp and pin index.
    ForEachModule([event](ug_base* module) { module->Reserved11(event->timestamp, event->pinIndex); });
}

ug_base* ug_container::CloneIntoMap(ITsAudioMaster* master, std::map<ug_base*, ug_base*>& clones)
{
    // Each inner module is cloned into the same map and added to the clone's last voice, so the
    // map pairs every original inside with its clone for the lookups below.
    auto* clone = static_cast<ug_container*>(ug_base::CloneIntoMap(master, clones));
    for (ug_base* module : Modules())
    {
        ug_base* moduleClone = module->CloneIntoMap(master, clones);
        clone->AddModule(moduleClone);
    }
    // The clone routes through the clone of the routing setter, so that a post-build of the clone
    // (an oversampler's inner container) makes no second one.
    if (auto it = clones.find(setter_); setter_ && it != clones.end())
        clone->setter_ = it->second;
    // Boundary plugs mirror the plugs of the clones inside.
    for (size_t i = 0; i < plugs.size() && i < clone->plugs.size(); ++i)
    {
        UPlug* proxy = plugs[i]->proxy;
        if (!proxy)
            continue;
        // A proxy is found again by its owner and its index: the owner's clone supplies the plug
        // at the same index. A proxy whose owner was not cloned stays as the base clone left it.
        auto it = clones.find(proxy->owner);
        if (it != clones.end())
            clone->plugs[i]->proxy = it->second->PlugAt(proxy->index);
    }
    return clone;
}

void ug_container::SetupFromXml(ITsAudioMaster* master, const PackedXmlElement& element)
{
    ug_base::SetupFromXml(master, element);
    // Only a "Polyphonic" value of exactly 1 makes a voice container; any other container keeps
    // just the base setup.
    if (intAttribute(element, "Polyphonic", 0) != 1)
        return;
    polyphonic_ = true;
    const int32_t voiceCount = intAttribute(element, "VoiceCount", 6);
    const int32_t reserveCount = intAttribute(element, "VoiceReserveCount", 3);
    const int32_t id = intAttribute(element, "Id", -1);
    // A value the shell keeps for this container's "Id" wins over the XML attribute, which in turn
    // wins over the defaults of 6 voices and 3 reserve voices.
    const int32_t polyphonyValue = persistentInt(master, id, HC_POLYPHONY, voiceCount);
    const int32_t reserveValue = persistentInt(master, id, HC_RESERVE_VOICES, reserveCount);
    VoiceList::SetVoiceReserve(reserveValue);
    VoiceList::SetPolyphony(polyphonyValue);
}

void ug_container::HandleGuiMessage(int32_t messageId, my_input_stream& payload)
{
    ug_base::HandleGuiMessage(messageId, payload);
    // setp goes only to this container's own manager, never to a parent's; setc carries an int32
    // channel for the automators.
    if (messageId == que_msg_id::setp)
    {
        if (patchManager_)
            patchManager_->ReceiveContainerMessage(messageId, payload);
    }
    else if (messageId == que_msg_id::setc)
    {
        int32_t channel = 0;
        payload >> channel;
        SetAutomatorMidiChannel(channel);
    }
}

void ug_container::AssignVoice(int32_t voiceNumber)
{
    ug_base::AssignVoice(voiceNumber);
    ForEachModule([voiceNumber](ug_base* module) { module->AssignVoice(voiceNumber); });
}

void ug_container::AfterVoiceSetup()
{
    ForEachModule([](ug_base* module) { module->AfterVoiceSetup(); });
    // Modules finish their voice setup before CreateVoices runs.
    CreateVoices();
}

void ug_container::CopyConnectionsToClone(ug_base* prototype, std::map<ug_base*, ug_base*>& clones)
{
    ug_base::CopyConnectionsToClone(prototype, clones);
    auto* original = static_cast<ug_container*>(prototype);
    for (ug_base* module : original->Modules())
    {
        auto it = clones.find(module);
        // A cloned module copies its prototype's connections; an uncloned polyphonic module is
        // skipped.
        if (it != clones.end())
            it->second->CopyConnectionsToClone(module, clones);
        else if ((module->flags & module_flags::kPolyphonic) == 0)
            module->ConnectClonedOutputs(module, clones); // a shared module feeds the clones too
    }
}

IDspPatchManager* ug_container::PatchManager()
{
    if (patchManager_)
        return patchManager_;
    // A container without a manager uses the nearest ancestor's, or gets null when no container up
    // to the top has one.
    return ParentContainer() ? ParentContainer()->PatchManager() : nullptr;
}

// ---- Patch manager and hidden modules ----

void ug_container::CreatePatchManager(const PackedXmlElement& element)
{
    auto manager = std::make_unique<DspPatchManager>(this);
    // The defaults are program 0 and MIDI channel -1.
    manager->SetProgramNumber(intAttribute(element, "Program", 0));
    manager->SetMidiChannel(intAttribute(element, "MidiChannel", -1));
    const PackedXmlElement* parameters = element.FirstChildElement("Parameters");
    for (const PackedXmlElement* child = parameters ? parameters->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement())
    {
        // A type id that names no parameter type makes no parameter; the others are still read.
        if (dsp_patch_parameter_base* parameter =
                manager->CreateParameterByTypeId(intAttribute(*child, "DataType", -1)))
            parameter->SetupFromXml(*child);
    }
    // The raw pointer is taken before the move, because the move leaves manager empty.
    patchManager_ = manager.get();
    ownPatchManager_ = std::move(manager);
}

void ug_container::SetPatchManager(IDspPatchManager* manager)
{
    ownPatchManager_.reset();
    // The given manager is only borrowed: the owned one is destroyed, and the destructor will not
    // delete this one.
    patchManager_ = manager;
}

ug_base* ug_container::MakeHiddenModule(std::u16string_view id)
{
    ug_base* module = CreateModuleById(id);
    // When CreateModuleById gives null, nothing is added and null is returned.
    if (!module)
        return nullptr;
    // Hidden modules serve the whole container: the shared part, even once voices exist.
    AddModuleToVoice(voices.front(), module);
    module->AttachHelperModule(this);
    return module;
}

void ug_container::CreateAutomator()
{
    // A "TS Patch Automator" already in the first voice is reused rather than created again.
    automator_ = voices.front()->FindPatchAutomator();
    if (!automator_)
        automator_ = MakeHiddenModule(u"TS Patch Automator");
    midiAutomatorOutput_ = MakeHiddenModule(u"MIDI Automator Output");
    // The cast is null when the created module does not implement IMidiAutomatorOutput; the plug
    // setup below still runs.
    automatorOutput_ = dynamic_cast<IMidiAutomatorOutput*>(midiAutomatorOutput_);
    if (midiAutomatorOutput_)
    {
        midiAutomatorOutput_->patchManagerContainer = this;
        UPlug* redirected = automator_ ? automator_->PlugAt(2) : nullptr;
        // Pin 2 of the automator is redirected to pin 2 of the output module; with no automator,
        // or no such plug, nothing is redirected.
        if (redirected)
            redirected->redirect = midiAutomatorOutput_->PlugAt(2);
    }
}

ug_base* ug_container::PatchParameterSetter()
{
    // The setter is created on the first call and reused after that. A failed creation leaves
    // null, so the next call tries again; the watcher works the same way.
    if (!setter_)
        setter_ = MakeHiddenModule(u"TS Patch Parameter Setter");
    return setter_;
}

ug_base* ug_container::PatchParameterWatcher()
{
    if (!watcher_)
        watcher_ = MakeHiddenModule(u"TS Patch Parameter Watcher");
    return watcher_;
}

ug_base* ug_container::DefaultSetter()
{
    if (!defaultSetter_)
    {
        // Built directly rather than created by id; like the hidden modules, it joins the first
        // voice and is attached as a helper.
        defaultSetter_ = new ug_default_setter();
        AddModuleToVoice(voices.front(), defaultSetter_);
        defaultSetter_->AttachHelperModule(this);
    }
    return defaultSetter_;
}

void ug_container::RouteHostControlPlug(int32_t hostControl, UPlug* plug)
{
    if (hostControl == HC_SNAP_MODULATION)
    {
        if (auto* setter = dynamic_cast<IPatchParameterSetter*>(PatchParameterSetter()))
            setter->AddSnapPlug(*plug);
        return;
    }
    // Per-voice controls go to the setter of the voice container, which may be this container or
    // one above it.
    if (hostControl == HC_VOICE_VIRTUAL_VOICE_ID || hostControl == HC_VOICE_ACTIVE)
    {
        ug_container* voiceContainer = VoiceContainer();
        if (auto* setter = dynamic_cast<IPatchParameterSetter*>(voiceContainer->PatchParameterSetter()))
            setter->ConnectHostControl(*voiceContainer, hostControl, *plug);
        return;
    }
    // Any other control goes to the nearest patch manager; when there is none, the control is
    // dropped.
    if (IDspPatchManager* manager = PatchManager())
        manager->ConnectHostControl(hostControl, plug);
}

// ---- Containers above and clocks ----

ug_container* ug_container::VoiceContainer()
{
    ug_container* container = this;
    for (;;)
    {
        if (container->IsPolyphonic())
            return container;
        if (container->ParentContainer())
        {
            container = container->ParentContainer();
            continue;
        }
        // Inside an oversampler the walk goes on at the oversampler's container.
        auto* oversampler = dynamic_cast<ug_base*>(container->audioMaster);
        if (!oversampler || !oversampler->ParentContainer())
            return container;
        container = oversampler->ParentContainer();
    }
}

int64_t ug_container::TranslateTimestamp(ug_container* target, int64_t timestamp)
{
    // The walk goes up from this container. Reaching target means both share a clock, so the time
    // comes back unchanged. At the top without meeting target, the audio master converts the time,
    // or the time passes unchanged when there is no master.
    for (ug_container* container = this; container != target; container = container->ParentContainer())
    {
        if (!container->ParentContainer())
            return container->audioMaster ? container->audioMaster->TranslateTimestamp(target, timestamp)
                                          : timestamp;
    }
    return timestamp;
}

void ug_container::PrimeNextVoice()
{
    // primingCounter_ names the next voice to resume. Each call resumes one voice, while the
    // counter is within the voices and priming is allowed.
    ++primingCounter_;
    if (primingCounter_ < static_cast<int32_t>(voices.size()) &&
        (EffectiveMode() & voice_mode::kNoPriming) == 0)
        voices[static_cast<size_t>(primingCounter_)]->Resume();
    // After 251 the counter wraps to -1. A call takes 251 to 252 and then resets it to -1, so the
    // following call resumes voice 0.
    if (primingCounter_ > 251)
        primingCounter_ = -1;
}

// ---- IParameterContainer ----

IDspPatchManager* ug_container::ContainerPatchManager() const
{
    // PatchManager is not const, so constness is cast away to reach the same upward search.
    return const_cast<ug_container*>(this)->PatchManager();
}

int64_t ug_container::TranslateTimestamp(IParameterContainer* source, int64_t timestamp)
{
    // Mostly the source is this container or one that holds it, whose clocks agree: found without a
    // cast (every value a host sets comes this way).
    for (ug_container* container = this; container; container = container->ParentContainer())
    {
        if (static_cast<IParameterContainer*>(container) == source)
            return timestamp;
    }
    // Any other source is cast to a container, and the walk converts the time through the audio
    // master.
    return TranslateTimestamp(dynamic_cast<ug_container*>(source), timestamp);
}

IParameterContainer* ug_container::PlugContainer(const UPlug& plug) const
{
    return plug.owner ? plug.owner->ParentContainer() : nullptr;
}

ug_base* ug_container::QueryPolyphonicSource(UPlug& input)
{
    // The result is null when the plug reports no path or the path has no pairs.
    std::unique_ptr<PlugPath> path = input.QueryPolyphonicSource();
    // The pair nearest the path's end leads into the source.
    return path && !path->pairs.empty() ? path->pairs.front().second->owner : nullptr;
}

void ug_container::ConnectParameterToPlug(dsp_patch_parameter_base& parameter, UPlug& input)
{
    if (auto* setter = dynamic_cast<IPatchParameterSetter*>(PatchParameterSetter()))
        setter->ConnectParameter(parameter, input);
}

bool ug_container::RouteHostControlToParent(int32_t hostControl, UPlug& input)
{
    // At the top there is no parent to forward to, and false reports that nothing was routed.
    if (!ParentContainer())
        return false;
    ParentContainer()->RouteHostControlPlug(hostControl, &input);
    return true;
}

// ---- VoiceList hooks ----

int64_t ug_container::TimestampForPlug(const UPlug& plug, int64_t timestamp)
{
    ug_container* plugContainer = plug.owner ? plug.owner->ParentContainer() : nullptr;
    // The time is converted from the clock of the plug's container to this container's clock; a
    // plug without an owner keeps the time as it is.
    return plugContainer ? plugContainer->TranslateTimestamp(this, timestamp) : timestamp;
}

void ug_container::QueueOnParameterSetter(TimedEvent* event)
{
    // The event is owned here: it is queued on the setter, or deleted when no setter exists.
    if (ug_base* setter = PatchParameterSetter())
        setter->QueueEvent(event);
    else
        delete event;
}
