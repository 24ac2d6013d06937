// Cloning connections for voices, and the hooks of polyphony analysis.
#include "engine/core/ug_base.h"

#include "engine/core/module_flags.h"
#include "engine/core/plug_path.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

namespace
{
// The clone made of `module` for the voice being made, or null.
ug_base* cloneOf(ug_base* module, const std::map<ug_base*, ug_base*>& clones)
{
    auto it = clones.find(module);
    return it == clones.end() ? nullptr : it->second;
}

// The next voice number of a module that `voice` reaches: that voice when it had none, 0 (shared by
// several voices) when it had another. False when the module is not changed and stops the walk.
bool takeVoice(ug_base& module, int32_t voice)
{
    if (module.voice == 0 || module.voice == voice || (module.flags & module_flags::kPolyphonicAggregator))
        return false;
    // Example: a module with no voice (below 1, but not 0) reached by voice 3 takes 3. Reached
    // then by voice 5, it becomes 0. Any later visit stops at it, so each module changes at most
    // twice and the walks end.
    module.voice = module.voice < 1 ? voice : 0;
    return true;
}
} // namespace

// Rebuilds the prototype's connections on this clone by plug index. Outputs connect to this
// voice's clones of the modules they fed, and a fed module with no clone is skipped. Inputs keep
// only sources from non-polyphonic modules; inputs fed by polyphonic modules are joined from those
// modules' clones.
void ug_base::CopyConnectionsToClone(ug_base* prototype, std::map<ug_base*, ug_base*>& clones)
{
    for (UPlug* plug : prototype->plugs)
    {
        UPlug* own = PlugAt(plug->index);
        if (!own)
            continue;
        for (size_t i = plug->connections.size(); i-- > 0;)
        {
            UPlug* other = plug->connections[i];
            if (plug->direction == DIR_OUT)
            {
                ug_base* fedClone = cloneOf(other->owner, clones);
                if (UPlug* fed = fedClone ? fedClone->PlugAt(other->index) : nullptr)
                    ConnectPlugs(this, own, fed);
            }
            else if ((other->owner->flags & module_flags::kPolyphonic) == 0)
            {
                // Shared sources feed every voice.
                ConnectPlugs(this, other, own);
            }
        }
    }
}

// Does the output half of CopyConnectionsToClone only: this clone feeds the clones of the modules
// its prototype fed, and inputs are left untouched.
void ug_base::ConnectClonedOutputs(ug_base* prototype, std::map<ug_base*, ug_base*>& clones)
{
    for (UPlug* plug : prototype->plugs)
    {
        UPlug* own = PlugAt(plug->index);
        if (!own || plug->direction != DIR_OUT)
            continue;
        for (size_t i = plug->connections.size(); i-- > 0;)
        {
            UPlug* other = plug->connections[i];
            ug_base* fedClone = cloneOf(other->owner, clones);
            if (UPlug* fed = fedClone ? fedClone->PlugAt(other->index) : nullptr)
                ConnectPlugs(this, own, fed);
        }
    }
}

// True when a non-linear input was reached by a polyphony walk, which UPlug::QueryPolyphonicSource
// marks on each input it passes.
bool ug_base::HasPolyphonicNonlinearInput()
{
    for (UPlug* plug : plugs)
    {
        if (plug->direction == DIR_IN && (plug->flags & plug_flags::kNonLinear) &&
            (plug->flags & plug_flags::kReachedByPolyphony))
            return true;
    }
    return false;
}

// Searches depth-first down the outputs for a module flagged as a polyphonic source. kVisited
// makes each module searched once, so a loop ends. An aggregator is a dead end that leads to the
// end. The path returned is built back from the source, with each step on the way adding its
// output and input.
std::unique_ptr<PlugPath> ug_base::FindDownstreamPolyphonicSource()
{
    if (flags & module_flags::kVisited)
        return nullptr;
    if (flags & module_flags::kPolyphonicAggregator)
    {
        flags |= module_flags::kLeadsToEnd;
        return nullptr;
    }
    flags |= module_flags::kVisited;

    bool walkedAnOutput = false;
    if (std::unique_ptr<PlugPath> path = WalkToPolyphonicSource(plugs, walkedAnOutput))
        return path;
    // A module that had outputs to walk gets kLeadsToEnd only when WalkToPolyphonicSource set it
    // from a fed module that leads to the end.
    if (!walkedAnOutput)
        flags |= module_flags::kLeadsToEnd;
    return nullptr;
}

// Returns the first path found, in plug and then connection order. MIDI outputs and input plugs
// are not followed. `walked` becomes true when any other output is seen, even an unconnected one.
std::unique_ptr<PlugPath> ug_base::WalkToPolyphonicSource(const std::vector<UPlug*>& outputs, bool& walked)
{
    for (UPlug* output : outputs)
    {
        if (output->direction != DIR_OUT || output->datatype == DT_MIDI)
            continue;
        walked = true;
        for (size_t i = 0; i < output->connections.size(); ++i)
        {
            UPlug* input = output->connections[i];
            ug_base* target = input->owner;
            if (target->flags & module_flags::kPolyphonicSource)
                return std::make_unique<PlugPath>(PlugPath::kPolyphonicSource, output, input);
            if (std::unique_ptr<PlugPath> path = input->QueryPolyphonicSource())
            {
                path->Add(output, input);
                return path;
            }
            if (target->flags & module_flags::kLeadsToEnd)
                flags |= module_flags::kLeadsToEnd;
        }
    }
    return nullptr;
}

std::unique_ptr<PlugPath> UPlug::QueryPolyphonicSource()
{
    flags |= plug_flags::kReachedByPolyphony;
    return owner->FindDownstreamPolyphonicSource();
}

void ug_base::MarkPolyphonicUpstream()
{
    // Only modules the walk visited, and each once.
    if ((flags & (module_flags::kPolyphonic | module_flags::kVisited)) != module_flags::kVisited)
        return;
    flags |= module_flags::kPolyphonic;
    for (UPlug* input : plugs)
    {
        if (input->direction != DIR_IN)
            continue;
        for (size_t i = 0; i < input->connections.size(); ++i)
            input->connections[i]->owner->MarkPolyphonicUpstream();
    }
}

void ug_base::AssignVoice(int32_t voiceNumber)
{
    flags |= module_flags::kPolyphonic;
    voice = voiceNumber;
}

// Downstream, the voice spreads only to modules in this module's container; upstream, it follows
// every non-MIDI source in any container.
void ug_base::PropagateVoiceDownstream(int32_t voiceNumber)
{
    if (!takeVoice(*this, voiceNumber))
        return;
    for (UPlug* output : plugs)
    {
        if (output->direction != DIR_OUT)
            continue;
        for (size_t i = 0; i < output->connections.size(); ++i)
        {
            ug_base* target = output->connections[i]->owner;
            if (target->Container() == container_)
                target->PropagateVoiceDownstream(voiceNumber);
        }
    }
}

void ug_base::PropagateVoiceUpstream(int32_t voiceNumber)
{
    if (!takeVoice(*this, voiceNumber))
        return;
    for (UPlug* input : plugs)
    {
        if (input->direction != DIR_IN)
            continue;
        for (size_t i = 0; i < input->connections.size(); ++i)
        {
            UPlug* source = input->connections[i];
            if (source->datatype != DT_MIDI)
                source->owner->PropagateVoiceUpstream(voiceNumber);
        }
    }
}

// Setting the flag on entry marks the module as done for that flag, so a loop ends and each module
// is walked once per flag.
void ug_base::PropagateFlagUpstream(int32_t flag)
{
    if (flags & flag)
        return;
    flags |= flag;
    for (UPlug* input : plugs)
    {
        if (input->direction != DIR_IN)
            continue;
        for (size_t i = 0; i < input->connections.size(); ++i)
        {
            UPlug* source = input->connections[i];
            ug_base* sourceModule = source->owner;
            if ((sourceModule->flags & module_flags::kParameterSetter) &&
                flag == module_flags::kAutomatorUpstream)
            {
                // The setter moves this output to its container's second setter; the input's other
                // sources are left as they are.
                sourceModule->MoveOutputToContainerSetter(source);
                break;
            }
            sourceModule->PropagateFlagUpstream(flag);
        }
    }
}
