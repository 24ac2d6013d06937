// Building a container's voices: the polyphonic modules move into voice 1, further voices are
// cloned from it; starting and stopping them; voice mutes and a monitor per voice.
#include "engine/core/module_creation.h"
#include "engine/voices/voice_list.h"

#include "engine/core/i_oversampler_boundary.h"
#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/core/ug_base.h"
#include "engine/events/timed_event.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <algorithm>
#include <map>

namespace
{
// A clone's outputs join the shared modules its prototype feeds, so that the shared side (an adder,
// a voice combiner) receives every voice.
void connectToSharedModules(ug_base* prototype, ug_base* clone, const std::map<ug_base*, ug_base*>& clones)
{
    for (UPlug* output : prototype->plugs)
    {
        if (output->direction != DIR_OUT)
            continue;
        UPlug* cloneOutput = clone->PlugAt(output->index);
        if (!cloneOutput)
            continue;
        const std::vector<UPlug*> fed = output->connections.ToVector();
        for (UPlug* input : fed)
        {
            ug_base* target = input->owner;
            if (clones.contains(target) || (target->flags & module_flags::kPolyphonic))
                continue;
            ug_base::ConnectPlugs(clone, cloneOutput, input);
        }
    }
}

// The container whose modules run in the voices of the container around `module`: a nested
// container that is not polyphonic itself or, with `throughOversamplers`, the container an
// oversampler runs. Null for any other module.
ug_container* containerInVoices(ug_base* module, bool throughOversamplers)
{
    auto* nested = dynamic_cast<ug_container*>(module);
    if (auto* boundary = dynamic_cast<IOversamplerBoundary*>(module);
        !nested && boundary && throughOversamplers)
        nested = boundary->InnerContainer();
    return nested && !nested->IsPolyphonic() ? nested : nullptr;
}

// A module runs per voice when it is polyphonic, or when it is a container (or an oversampler) of
// this voice container that holds modules running per voice: such a module is cloned whole.
bool runsPerVoice(ug_base* module)
{
    if (module->flags & module_flags::kPolyphonic)
        return true;
    ug_container* nested = containerInVoices(module, true);
    return nested && std::any_of(nested->Modules().begin(), nested->Modules().end(), &runsPerVoice);
}

// The modules of `modules`, and of the containers among them whose modules run in this voice
// container's voices, depth first. Modules inside an oversampler run under another audio master:
// they take part in the polyphony analysis (`throughOversamplers`) but get no voice mutes or
// monitor of this container; the oversampler, cloned whole, gets them in their place.
void collectVoiceReach(const std::vector<ug_base*>& modules, std::vector<ug_base*>& reach,
                       bool throughOversamplers)
{
    for (ug_base* module : modules)
    {
        reach.push_back(module);
        if (ug_container* nested = containerInVoices(module, throughOversamplers))
            collectVoiceReach(nested->Modules(), reach, throughOversamplers);
    }
}

bool hasConnectedAudioOutput(const ug_base& module)
{
    return std::any_of(module.plugs.begin(), module.plugs.end(),
                       [](const UPlug* plug) {
                           return plug->direction == DIR_OUT && plug->datatype == DT_VOLTS &&
                                  !plug->connections.empty();
                       });
}
} // namespace

void VoiceList::CreateVoices()
{
    if (!hasClonedModules)
        return;
    ug_container* container = VoiceListContainer();
    Voice* shared = voices.front();

    auto* first = new Voice(this, container, 1);
    voices.push_back(first);
    std::vector<ug_base*> staying;
    for (ug_base* module : shared->modules)
    {
        if (runsPerVoice(module))
        {
            module->flags |= module_flags::kPolyphonic;
            first->AddModule(module);
        }
        else
            staying.push_back(module);
    }
    shared->modules = std::move(staying);

    // Even with polyphony and reserve 0 there is voice 1.
    const int32_t total = polyphony + voiceReserve;
    const int32_t more = total < 2 ? 0 : total - 1;
    for (int32_t n = 0; n < more; ++n)
    {
        auto* voice = new Voice(this, container, static_cast<int32_t>(voices.size()));
        voices.push_back(voice);
        std::map<ug_base*, ug_base*> clones;
        for (ug_base* module : first->modules)
        {
            ug_base* clone = module->CloneIntoMap(module->audioMaster, clones);
            voice->AddModule(clone);
            clone->AssignVoice(voice->index);
        }
        // Every clone, also those inside cloned containers, gets buffers before it is connected.
        for (const auto& [prototype, clone] : clones)
            clone->AllocateAudioBuffers();
        for (ug_base* module : first->modules)
        {
            ug_base* clone = clones[module];
            clone->CopyConnectionsToClone(module, clones);
            connectToSharedModules(module, clone, clones);
        }
    }
}

void VoiceList::SortVoiceModules()
{
    for (Voice* voice : voices)
    {
        std::stable_sort(voice->modules.begin(), voice->modules.end(),
                         [](const ug_base* a, const ug_base* b) { return a->sortOrder > b->sortOrder; });
    }
}

void VoiceList::CollectModules(std::vector<ug_base*>& out) const
{
    for (const Voice* voice : voices)
    {
        for (ug_base* module : voice->modules)
        {
            if (auto* nested = dynamic_cast<ug_container*>(module))
                nested->CollectModules(out);
            out.push_back(module);
        }
    }
}

void VoiceList::StartVoices(ITsAudioMaster* master, bool assign)
{
    for (size_t i = 0; i < voices.size(); ++i)
        voices[i]->StartModules(master, assign);
}

void VoiceList::StopVoices()
{
    for (Voice* voice : voices)
        voice->StopModules();
}

void Voice::StartModules(ITsAudioMaster* master, bool assign)
{
    audioMaster = master;
    const bool keepAwake = master->SilenceOptimisation() == 0;
    for (size_t i = 0; i < modules.size(); ++i)
    {
        ug_base* module = modules[i];
        // The shared part keeps the voice numbers its modules have (a container cloned into a voice
        // holds that voice's modules there).
        if (assign && index >= 1 && (module->flags & module_flags::kPolyphonic))
            module->AssignVoice(index);
        module->Start();
        if (keepAwake)
            module->QueueEvent(new TimedEvent(kNeverDue, event_kind::kKeepAwake));
    }
    started = true;
}

void Voice::FinishPolyphony()
{
    if (modules.empty())
        return;
    auto* oversampler = dynamic_cast<ug_base*>(container->audioMaster);
    std::vector<ug_base*> reach;
    collectVoiceReach(modules, reach, true);
    // Inside an oversampler that runs per voice the whole inner patch is cloned with it: there is
    // nothing left to mark.
    if (!oversampler || (oversampler->flags & module_flags::kPolyphonic) == 0)
    {
        for (ug_base* module : reach)
        {
            if (module->HasPolyphonicNonlinearInput())
                module->MarkPolyphonicUpstream();
        }
    }
    // An oversampler holding a module that runs per voice runs per voice itself, also when the walk
    // did not pass it (a module inside polyphonic by its type).
    for (ug_base* module : reach)
    {
        if (dynamic_cast<IOversamplerBoundary*>(module) && runsPerVoice(module))
            module->flags |= module_flags::kPolyphonic;
    }
    if (!owner->hasPolyphonicSource)
        return;
    // A snapshot: the voice mutes and adders that join the lists need none themselves.
    reach.clear();
    collectVoiceReach(modules, reach, false);
    if (owner->hasClonedModules)
    {
        for (ug_base* module : reach)
            container->InsertVoiceMutes(module);
    }
    // The monitor listens after the voice mutes.
    reach.clear();
    collectVoiceReach(modules, reach, false);
    InsertVoiceMonitor(reach);
}

void Voice::InsertVoiceMonitor(const std::vector<ug_base*>& reach)
{
    // First pass: outputs of modules that lead to an end and feed a shared module. Second pass:
    // outputs feeding a polyphonic module that ends the voice.
    auto firstPass = [](const UPlug& output)
    {
        return std::any_of(output.connections.begin(), output.connections.end(),
                           [](const UPlug* input) {
                               return (input->owner->flags &
                                       (module_flags::kPolyphonic | module_flags::kVoiceMonitorIgnore)) == 0;
                           });
    };
    auto secondPass = [](const UPlug& output)
    {
        return std::any_of(output.connections.begin(), output.connections.end(),
                           [](const UPlug* input)
                           {
                               const ug_base& target = *input->owner;
                               return (target.flags & module_flags::kPolyphonic) &&
                                      ((target.flags & module_flags::kVoiceExit) ||
                                       !hasConnectedAudioOutput(target));
                           });
    };

    ug_base* monitor = nullptr;
    for (int pass = 1; pass <= 2 && !monitor; ++pass)
    {
        for (ug_base* module : reach)
        {
            if ((module->flags & module_flags::kPolyphonic) == 0)
                continue;
            if (pass == 1 && (module->flags & module_flags::kLeadsToEnd) == 0)
                continue;
            for (size_t p = 0; p < module->plugs.size(); ++p)
            {
                UPlug* output = module->plugs[p];
                if (output->direction != DIR_OUT || output->datatype != DT_VOLTS ||
                    output->connections.empty())
                    continue;
                if (!(pass == 1 ? firstPass(*output) : secondPass(*output)))
                    continue;
                if (!monitor)
                {
                    monitor = CreateModuleById(u"VoiceMonitor");
                    if (!monitor)
                        return;
                    monitor->audioMaster = module->audioMaster;
                    monitor->patchManagerContainer = module->patchManagerContainer;
                    monitor->CreatePlugsFromDescription();
                    // The monitor belongs to its voice: each voice gets its own copy.
                    monitor->flags |= module_flags::kPolyphonic;
                    container->AddModuleToVoice(this, monitor);
                    monitor->AllocateAudioBuffers();
                }
                UPlug* proxy = output->proxy;
                output->proxy = nullptr;
                ug_base::ConnectPlugs(module, output, monitor->PlugAt(1));
                output->proxy = proxy;
            }
        }
    }
}
