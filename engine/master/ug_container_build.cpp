// A container's part in building and starting the graph: its post-build passes, latencies, sort
// orders and start. Voices, patch managers, patch cables, automators and polyphony analysis join
// these passes with the containers' own code.
#include "engine/ug_container.h"

#include "engine/i_ts_audio_master.h"
#include "engine/i_ts_shell_dsp.h"
#include "engine/master/inserted_module.h"
#include "engine/master/plug_path.h"
#include "engine/master/ts_audio_master.h"
#include "engine/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

ug_base* ug_container::AdderForDatatype(int32_t datatype)
{
    if (datatype != DT_VOLTS)
        return nullptr;
    return CreateInsertedModule(u"Float Adder2", audioMaster, this);
}

void ug_container::PostBuild(bool applyDefaults)
{
    if (applyDefaults)
    {
        for (size_t i = 0; i < Modules().size(); ++i)
            Modules()[i]->ApplyDescriptionDefaults();
    }
    if (!parentContainer)
        PostBuildTop();
}

void ug_container::PostBuildTop()
{
    for (size_t i = 0; i < Modules().size(); ++i)
    {
        if (auto* nested = dynamic_cast<ug_container*>(Modules()[i]))
            nested->PostBuildTop();
    }

    // Boundary plugs: modules inside and outside are connected directly, so the container's own
    // plugs carry nothing afterwards.
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* plug = plugs[i];
        UPlug* proxy = plug->ProxyPlug();
        if (!proxy || proxy->connections.empty())
            continue;
        if (plug->direction == DIR_OUT)
            plug->BypassProxy();
        else
            proxy->BypassProxy();
    }
}

void ug_container::FinishBuild()
{
    if (audioMaster->LatencyLimit() != 0)
    {
        if (ITsShellDsp* shell = audioMaster->Shell())
        {
            for (const auto& [moduleHandle, samples] : shell->LatencyTable())
            {
                auto* module = dynamic_cast<ug_base*>(audioMaster->FindByHandle(moduleHandle));
                if (module && samples != 0)
                    module->latency = samples;
            }
        }
        ComputeLatency();
    }

    int32_t highest = -1;
    ForEachContainer([&highest](ug_container* container) { container->ComputeSortOrders(highest); });

    if (TsAudioMaster* master = FindTsAudioMaster())
        master->FinishFeedbackPairs();
}

void ug_container::ComputeSortOrders(int32_t& highest)
{
    // A loop that no feedback delay cuts leaves its modules at -1: they run after all others.
    for (size_t i = 0; i < Modules().size(); ++i)
    {
        ug_base* module = Modules()[i];
        if (module->sortOrder < 0)
            module->ComputeSortOrder(highest);
    }
}

int32_t ug_container::ComputeLatency()
{
    const int32_t own = ug_base::ComputeLatency();
    for (size_t i = 0; i < Modules().size(); ++i)
        Modules()[i]->ComputeLatency();
    return own;
}

void ug_container::ForEachContainer(const std::function<void(ug_container*)>& action)
{
    for (size_t i = 0; i < Modules().size(); ++i)
        Modules()[i]->ForEachContainer(action);
    action(this);
}

int32_t ug_container::Start()
{
    audioMaster->WakeModule(this);
    flags |= module_flags::kStarted;
    // Modules start in list order, which is the order of equal sort orders in the run list.
    for (size_t i = 0; i < Modules().size(); ++i)
        Modules()[i]->Start();
    return 0;
}

void ug_container::Stop()
{
    for (size_t i = 0; i < Modules().size(); ++i)
        Modules()[i]->Stop();
    flags &= ~module_flags::kStarted;
}
