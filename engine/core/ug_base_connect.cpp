// Connections: redirects, converters between datatypes, adders for a second audio source.
#include "engine/core/ug_base.h"

#include "engine/core/i_adder.h"
#include "engine/core/i_oversampler_boundary.h"
#include "engine/core/i_ts_audio_master.h"
#include "engine/core/inserted_module.h"
#include "engine/core/module_flags.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "registry/module_factory.h"

#include <string>
#include <vector>

namespace
{
// Datatype names that converter ids are made of ("TS IntToFloat").
std::u16string_view converterDatatypeName(int32_t datatype)
{
    switch (datatype)
    {
    case DT_ENUM:
        return u"Enum";
    case DT_TEXT:
        return u"Text";
    case DT_MIDI:
        return u"Midi";
    case DT_DOUBLE:
        return u"Double";
    case DT_BOOL:
        return u"Bool";
    case DT_VOLTS:
        return u"Volts";
    case DT_FLOAT:
        return u"Float";
    case DT_INT:
        return u"Int";
    case DT_INT64:
        return u"Int64";
    case DT_BLOB:
        return u"Blob";
    default:
        return u"";
    }
}

struct ConverterChoice
{
    std::u16string id; // empty: these datatypes are never connected
    int32_t inputPlug = 0;
    int32_t outputPlug = 1;
};

ConverterChoice chooseConverter(int32_t from, int32_t to)
{
    if (from == DT_VOLTS && to == DT_FLOAT)
        return {u"VoltsToFloat2", 0, 3};
    if (from == DT_FLOAT && to == DT_VOLTS)
        return {u"FloatToVolts", 1, 2};
    if (to == DT_ENUM && (from == DT_VOLTS || from == DT_INT))
        return {};
    std::u16string id = u"TS ";
    id += converterDatatypeName(from);
    id += u"To";
    id += converterDatatypeName(to);
    return {id, 0, 1};
}

// The converter's output plug that now stands for `output`, inserting the converter when `output`
// feeds none of that type yet; null when no conversion exists.
UPlug* convert(ug_base* context, UPlug* output, UPlug* input)
{
    const ConverterChoice choice = chooseConverter(output->datatype, input->datatype);
    if (choice.id.empty())
        return nullptr;
    Module_Info* info = moduleFactory().FindModuleInfo(choice.id);
    if (!info)
        return nullptr;

    // A converter that this output feeds already serves every input of the same datatype.
    for (UPlug* fed : output->connections)
    {
        if (fed->owner->moduleInfo == info)
            return fed->owner->PlugAt(choice.outputPlug);
    }

    IModuleContainer* container = input->owner->Container();
    if (!container)
        return nullptr;
    ug_base* converter = CreateInsertedModule(choice.id, context->audioMaster, container);
    if (!converter)
        return nullptr;
    UPlug* converterInput = converter->PlugAt(choice.inputPlug);
    UPlug* converterOutput = converter->PlugAt(choice.outputPlug);
    if (!converterInput || !converterOutput)
        return nullptr;
    ug_base::ConnectPlugs(context, output, converterInput);
    converter->ApplyDescriptionDefaults();
    return converterOutput;
}

// The oversamplers whose inner modules run under `master`, innermost first.
std::vector<IOversamplerBoundary*> oversamplersAbove(ITsAudioMaster* master)
{
    std::vector<IOversamplerBoundary*> chain;
    while (auto* oversampler = dynamic_cast<IOversamplerBoundary*>(master))
    {
        chain.push_back(oversampler);
        master = oversampler->ParentAudioMaster();
    }
    return chain;
}

bool isDefaultOutput(const UPlug* plug)
{
    return (plug->owner->flags & module_flags::kDefaultSetter) != 0;
}

// A connection replaces a default. A module's "Plug" defaults are given while its element is read,
// before the lines of its container are made, so an input that a line feeds may already hold a
// default-setter output; the line's source takes its place instead of being summed with it (audio)
// or refused (other datatypes). A default setter's own clone joining the inputs it feeds is no
// such source.
void dropDefaultSource(UPlug* input, const UPlug* output)
{
    if (input->connections.size() == 1 && isDefaultOutput(input->connections.front()) &&
        !isDefaultOutput(output))
        input->connections.front()->Disconnect(input);
}
} // namespace

void ug_base::ConnectPlugs(ug_base* context, UPlug* output, UPlug* input)
{
    while (input->redirect)
        input = input->redirect;
    while (output->redirect)
        output = output->redirect;

    if (output->datatype != input->datatype)
    {
        output = convert(context, output, input);
        if (!output)
            return;
    }

    dropDefaultSource(input, output);
    if (!input->connections.empty() && input->datatype != DT_MIDI)
    {
        if (input->IsAdderInput())
        {
            if (auto* adder = dynamic_cast<IAdder*>(input->owner))
            {
                adder->AddInput(output);
                return;
            }
        }
        // A second audio source: both are summed by an adder in front of the input, which takes
        // every later source too.
        UPlug* existing = input->connections.front();
        IModuleContainer* container = input->owner->Container();
        if (existing->datatype != DT_VOLTS || !container)
            return;
        ug_base* adderModule = container->AdderForDatatype(DT_VOLTS);
        auto* adder = dynamic_cast<IAdder*>(adderModule);
        if (!adder)
            return;
        existing->Disconnect(input);
        adder->AddInput(output);
        adder->AddInput(existing);
        ConnectPlugs(context, adderModule->plugs[0], input);
        input->redirect = adderModule->plugs[1];
        return;
    }

    output->connections.push_back(input);
    input->connections.push_back(output);

    // MIDI is sent through the plug itself: its holder refers to it.
    if (output->datatype == DT_MIDI && (output->flags & plug_flags::kOwnsStorage))
        *static_cast<UPlug**>(output->valuePointer) = output;

    if (output->valuePointer && input->valuePointer)
    {
        if (output->datatype == DT_VOLTS)
            *static_cast<USampBlock**>(input->valuePointer) = output->SampleBlock();
        else if (output->datatype != DT_BLOB)
            input->CopyValueFrom(*output);
    }
}

void ug_base::ConnectPlugsAcrossOversamplers(ug_base* context, UPlug* output, UPlug* input)
{
    if (output->owner->audioMaster == input->owner->audioMaster)
    {
        ConnectPlugs(context, output, input);
        return;
    }
    // Each end passes out through the oversamplers above its module, innermost first, up to the
    // level the two ends share; there the two plugs standing for them connect.
    const std::vector<IOversamplerBoundary*> outputSide = oversamplersAbove(output->owner->audioMaster);
    const std::vector<IOversamplerBoundary*> inputSide = oversamplersAbove(input->owner->audioMaster);
    size_t outputCount = outputSide.size();
    size_t inputCount = inputSide.size();
    while (outputCount > 0 && inputCount > 0 && outputSide[outputCount - 1] == inputSide[inputCount - 1])
    {
        --outputCount;
        --inputCount;
    }
    for (size_t i = 0; i < outputCount && output; ++i)
        output = outputSide[i]->AddIoPlug(output);
    for (size_t i = 0; i < inputCount && input; ++i)
        input = inputSide[i]->AddIoPlug(input);
    if (output && input)
        ConnectPlugs(context, output, input);
}
