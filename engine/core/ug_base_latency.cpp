// Latency compensation: each module's latency from its sources, and delay modules on the inputs
// that arrive earlier than the latest.
#include "engine/core/ug_base.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
bool isPolyphonicSource(const UPlug& source)
{
    return (source.owner->flags & module_flags::kPolyphonic) || (source.flags & plug_flags::kPerVoiceValues);
}
} // namespace

int32_t ug_base::ComputeLatency()
{
    if (computedLatency != -1)
        return computedLatency;
    // Set first, so that a loop ends here.
    computedLatency = 0;

    int32_t latest = 0;
    int32_t earliest = std::numeric_limits<int32_t>::max();
    bool anySource = false;
    for (UPlug* input : plugs)
    {
        if (input->direction != DIR_IN)
            continue;
        for (UPlug* source : input->connections)
        {
            const int32_t sourceLatency = source->owner->ComputeLatency();
            latest = std::max(latest, sourceLatency);
            earliest = std::min(earliest, sourceLatency);
            anySource = true;
        }
    }
    computedLatency = latest;

    if (anySource && earliest != latest && container_)
    {
        for (UPlug* input : plugs)
        {
            if (input->direction != DIR_IN)
                continue;
            const std::vector<UPlug*> sources = input->connections.ToVector();
            for (UPlug* source : sources)
            {
                const int32_t sourceLatency = source->owner->ComputeLatency();
                if (sourceLatency >= latest)
                    continue;
                const int32_t delay = latest - sourceLatency;
                ug_base* adjuster = audioMaster->InsertLatencyAdjuster(*container_, input->datatype, delay);
                UPlug* adjusterIn = adjuster ? adjuster->PlugAt(0) : nullptr;
                UPlug* adjusterOut = adjuster ? adjuster->PlugAt(1) : nullptr;
                if (!adjusterIn || !adjusterOut)
                    continue;
                adjuster->latency = delay;
                adjuster->computedLatency = latest;
                if (isPolyphonicSource(*source) &&
                    (flags & (module_flags::kPolyphonic | module_flags::kPolyphonicAggregator)))
                    adjuster->SetPolyphonicFlag(true);

                source->Disconnect(input);
                ConnectPlugs(this, source, adjusterIn);
                // The adjuster feeds the input itself, not where the input redirects to.
                UPlug* redirect = input->redirect;
                input->redirect = nullptr;
                ConnectPlugs(this, adjusterOut, input);
                input->redirect = redirect;
            }
        }
    }

    // A module's own latency is whatever it reported: taken within [0, limit], so that neither a
    // negative nor a huge value turns into a delay beyond the limit or an overflow.
    const int32_t limit = std::max(audioMaster->LatencyLimit(), 0);
    const int32_t own = std::clamp(latency, 0, limit);
    if (own != 0)
        computedLatency = static_cast<int32_t>(std::min<int64_t>(int64_t{computedLatency} + own, limit));
    return computedLatency;
}
