/*
 * Adds pairs after mapping each plug: one whose owner is an IOversamplerBoundary becomes its
 * ContainerPlugFor plug, and null and other plugs stay as given.
 */
#include "engine/core/plug_path.h"

#include "engine/core/i_oversampler_boundary.h"
#include "engine/core/ug_base.h"

namespace
{
UPlug* recorded(UPlug* plug)
{
    auto* boundary = plug ? dynamic_cast<IOversamplerBoundary*>(plug->owner) : nullptr;
    return boundary ? boundary->ContainerPlugFor(plug) : plug;
}
} // namespace

void PlugPath::Add(UPlug* output, UPlug* input)
{
    pairs.emplace_back(recorded(output), recorded(input));
}
