// Running order: every module runs after the modules that feed it.
#include "engine/core/ug_base.h"

#include "engine/core/plug_path.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "registry/module_info.h"

#include <algorithm>

namespace
{
// Sentinels of sortOrder; computed orders are 0 or more.
constexpr int32_t kNotComputed = -1;
constexpr int32_t kOnPath = -2;
} // namespace

// Depth first along output connections: a module's order is one above the highest order among the
// modules its outputs reach, 0 when they reach none, and highest tracks the largest order given.
// Meeting a module still on the path returns that loop as a PlugPath.
std::unique_ptr<PlugPath> ug_base::ComputeSortOrder(int32_t& highest)
{
    sortOrder = kOnPath;
    int32_t best = -1;
    const bool breaksFeedback = moduleInfo && (moduleInfo->TypeFlags() & MTF_BREAKS_FEEDBACK);

    for (UPlug* output : plugs)
    {
        if (output->direction != DIR_OUT)
            continue;
        for (size_t i = 0; i < output->connections.size(); ++i)
        {
            UPlug* input = output->connections[i];
            ug_base* target = input->owner;
            if (target->sortOrder == kOnPath)
            {
                // Unmarked so that a later pass visits this module again.
                sortOrder = kNotComputed;
                return std::make_unique<PlugPath>(PlugPath::kLoop, output, input);
            }
            if (target->sortOrder == kNotComputed)
            {
                if (std::unique_ptr<PlugPath> loop = target->ComputeSortOrder(highest))
                {
                    // A MIDI loop through a feedback-breaking module is cut at its last plug, and
                    // its order counts only targets already seen: with none, best is -1 and the
                    // order is 0.
                    if (breaksFeedback && output->datatype == DT_MIDI)
                    {
                        // A feedback delay on MIDI cuts the loop at its own link.
                        UPlug* link = plugs.back();
                        if (!link->connections.empty())
                            link->Disconnect(link->connections.front());
                        sortOrder = best + 1;
                        highest = std::max(highest, sortOrder);
                        return nullptr;
                    }
                    sortOrder = kNotComputed;
                    // Each module unwinding adds its own link, so the path grows back to where the
                    // loop was entered.
                    loop->Add(output, input);
                    return loop;
                }
            }
            best = std::max(best, target->sortOrder);
        }
    }

    sortOrder = best + 1;
    highest = std::max(highest, sortOrder);
    return nullptr;
}
