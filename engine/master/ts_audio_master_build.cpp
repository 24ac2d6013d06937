// Building the module graph from the patch document.
#include "engine/master/ts_audio_master.h"

#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/module_creation.h"
#include "engine/core/module_flags.h"
#include "engine/core/plug.h"
#include "engine/master/latency_adjust.h"
#include "engine/master/oversampling.h"
#include "engine/master/ug_oversampler.h"
#include "engine/master/ug_vst_io.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/packed_xml.h"
#include "engine/util/pin_description.h"
#include "engine/util/shared_xml_document.h"
#include "engine/util/utf8.h"
#include "engine/util/xml_attributes.h"
#include "engine/voices/ug_container.h"
#include "engine/voices/ug_io_mod.h"
#include "registry/module_factory.h"

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

namespace
{
// An input plug loses its source: removed from the first plug it was connected to, its own list
// emptied.
void dropSource(UPlug* input)
{
    if (!input->connections.empty())
        input->connections.front()->RemoveConnection(input);
    input->connections.clear();
}
} // namespace

void TsAudioMaster::BuildPatch(std::string_view patchText)
{
    // The events queued while building come from the master's own stock, so that each goes back to
    // it when the first block takes it.
    event_memory::Stock::Scope stockEntered(eventStock_);
    // Every instance of a plug-in builds from the same text: it is parsed once per process.
    const std::shared_ptr<const PackedXml> document = sharedXmlDocument(patchText);
    if (!document)
        return;
    const PackedXmlElement* root = document->RootElement();
    if (!root || std::strcmp(root->Value(), "Document") != 0)
        return;
    const PackedXmlElement* dsp = root->FirstChildElement("DSP");
    const PackedXmlElement* topElement = dsp ? dsp->FirstChildElement() : nullptr;
    if (!topElement)
        return;

    moduleFactory().LoadModuleDatabase();
    // A module pack that failed to load in an earlier build is looked for once more.
    Module_Info3::BeginPatchBuild();
    // The top module is always a "Container", whatever its element's type says.
    auto* top = dynamic_cast<ug_container*>(CreateModuleById(u"Container"));
    if (!top)
        return;
    topContainer_ = top;
    top->patchManagerContainer = top;
    top->SetupFromXml(this, *topElement);
    BuildContainer(this, top, top, *topElement);
    HookUpPluginIo();
    top->PostBuild(true);
    top->FinishBuild();
    FinishFeedbackPairs();
}

void TsAudioMaster::BuildContainer(ITsAudioMaster* master, ug_container* container,
                                   ug_container* patchManagerContainer, const PackedXmlElement& element)
{
    const PackedXmlElement* patchManager = element.FirstChildElement("PatchManager");
    if (patchManager)
    {
        // The container's own parameters and programs: the modules below take it as their
        // patch-manager container.
        patchManagerContainer = container;
        container->patchManagerContainer = container;
        container->CreatePatchManager(*patchManager);
        container->PatchManager()->AttachContainer(container);
    }

    const PackedXmlElement* modules = element.FirstChildElement("Modules");
    for (const PackedXmlElement* moduleElement = modules ? modules->FirstChildElement("Module") : nullptr;
         moduleElement; moduleElement = moduleElement->NextSiblingElement("Module"))
    {
        const char* type = moduleElement->Attribute("Type");
        // A type the registry does not know, or whose pack is absent, is left out with its lines.
        ug_base* module = type ? CreateModuleById(decodeUtf8(type)) : nullptr;
        if (!module)
            continue;
        module->patchManagerContainer = patchManagerContainer;

        auto* nested = dynamic_cast<ug_container*>(module);
        if (!nested)
        {
            container->AddModule(module);
            module->SetupFromXml(master, *moduleElement);
            continue;
        }

        // A container with parameters of its own keeps them in a patch manager of its own: expanded
        // inline, its patch manager would replace its parent's, whose parameters stay reachable by
        // their handles.
        const bool ownPatchManager = moduleElement->FirstChildElement("PatchManager") != nullptr;
        const bool expandInline = intAttribute(*moduleElement, "ExpandInline", 1) != 0 && !ownPatchManager;
        const int32_t requested = intAttribute(*moduleElement, "Oversample", 0);
        const int32_t id = intAttribute(*moduleElement, "Id", 0);
        int32_t factor = PersistentInt(shell_, id, HC_OVERSAMPLING_RATE, requested);
        const float parentRate = container->audioMaster ? container->audioMaster->SampleRate() : sampleRate_;
        if (factor > 0 && sampleRate_ == parentRate)
            factor = ReduceOversamplingFactor(factor, static_cast<int32_t>(parentRate));
        else
            factor = ClampOversamplingFactor(factor);
        // An oversampled container is never expanded inline: it is built inside its oversampler.
        if (factor >= 2)
        {
            BuildOversampledContainer(master, container, nested, factor, *moduleElement);
            continue;
        }

        container->AddModule(nested);
        nested->SetupFromXml(master, *moduleElement);
        if (expandInline)
        {
            nested->flags |= module_flags::kNeverRuns;
            BuildContainer(master, container, patchManagerContainer, *moduleElement);
            continue;
        }
        if (IDspPatchManager* manager = patchManagerContainer->PatchManager())
            manager->AttachContainer(nested);
        BuildContainer(master, nested, patchManagerContainer, *moduleElement);
        nested->PostBuild(true);
    }
    if (patchManager)
        container->CreateAutomator();

    const PackedXmlElement* lines = element.FirstChildElement("Lines");
    for (const PackedXmlElement* line = lines ? lines->FirstChildElement("Line") : nullptr; line;
         line = line->NextSiblingElement("Line"))
    {
        auto* from = dynamic_cast<ug_base*>(FindByHandle(intAttribute(*line, "From", -1)));
        auto* to = dynamic_cast<ug_base*>(FindByHandle(intAttribute(*line, "To", -1)));
        if (!from || !to)
            continue;
        // Pin indices outside the modules' plugs skip the line, and so does a line that does not
        // run from an output to an input: it would make an output read another's buffer, or leave
        // an input without one.
        UPlug* output = from->PlugAt(intAttribute(*line, "FromPin", 0));
        UPlug* input = to->PlugAt(intAttribute(*line, "ToPin", 0));
        if (output && input && output->direction == DIR_OUT && input->direction == DIR_IN)
            ug_base::ConnectPlugs(from, output, input);
    }
}

void TsAudioMaster::BuildOversampledContainer(ITsAudioMaster* master, ug_container* parent,
                                              ug_container* nested, int32_t factor,
                                              const PackedXmlElement& element)
{
    const int32_t id = intAttribute(element, "Id", 0);
    const int32_t filter =
        PersistentInt(shell_, id, HC_OVERSAMPLING_FILTER, intAttribute(element, "OversampleFilter", 7));

    auto* oversampler = new ug_oversampler();
    master->RegisterDynamicModule(oversampler);
    parent->AddModule(oversampler);
    oversampler->audioMaster = master;
    oversampler->patchManagerContainer = nested->patchManagerContainer;
    // The container is owned by the oversampler and sits in no container: it reads its element
    // under the oversampler, whose plugs then stand outside for the container's plugs.
    nested->SetupFromXml(oversampler, element);
    oversampler->SetInnerContainer(nested);
    oversampler->Setup(factor, filter, false);
    if (!element.FirstChildElement("PatchManager"))
        oversampler->InstallPatchManagerProxy();
    if (IDspPatchManager* manager =
            oversampler->patchManagerContainer ? oversampler->patchManagerContainer->PatchManager() : nullptr)
        manager->AttachContainer(nested);
    BuildContainer(oversampler, nested, nested, element);
    oversampler->ConnectInnerSide(true);
}

void TsAudioMaster::HookUpPluginIo()
{
    if (!topContainer_)
        return;
    // The first container, or the first oversampler, whose plugs stand for its inner container's.
    ug_base* first = nullptr;
    ug_container* firstContainer = nullptr;
    for (ug_base* module : topContainer_->Modules())
    {
        if (auto* oversampler = dynamic_cast<ug_oversampler*>(module))
            firstContainer = oversampler->InnerContainer();
        else
            firstContainer = dynamic_cast<ug_container*>(module);
        if (firstContainer)
        {
            first = module;
            break;
        }
    }
    // A patch without a first container has no channels and takes no MIDI.
    if (!first)
        return;
    topPatchManager_ = firstContainer->PatchManager();

    vstOut_ = dynamic_cast<ug_vst_out*>(CreateModuleById(u"VST Output"));
    vstIn_ = dynamic_cast<ug_vst_in*>(CreateModuleById(u"VST Input"));
    if (!vstOut_ || !vstIn_)
    {
        delete vstOut_;
        delete vstIn_;
        vstOut_ = nullptr;
        vstIn_ = nullptr;
        return;
    }
    for (ug_base* io : {static_cast<ug_base*>(vstOut_), static_cast<ug_base*>(vstIn_)})
    {
        topContainer_->AddModule(io);
        io->AttachHelperModule(topContainer_);
    }
    vstOut_->SetInputModule(vstIn_);

    UPlug* midiIn = vstOut_->FindPlugByName(u"MIDI In");
    UPlug* midiOut = vstIn_->FindPlugByName(u"MIDI Out");
    // Host channel n is the n-th audio plug of the container on that side.
    const std::vector<UPlug*> plugs = first->plugs;
    for (UPlug* plug : plugs)
    {
        UPlug* hostSide = nullptr;
        if (plug->datatype == DT_VOLTS)
            hostSide = plug->direction == DIR_OUT ? vstOut_->AddAudioPlug() : vstIn_->AddAudioPlug();
        else if (plug->datatype == DT_MIDI)
            hostSide = plug->direction == DIR_OUT ? midiIn : midiOut;
        if (!hostSide)
            continue;
        if (plug->direction == DIR_OUT)
        {
            ug_base::ConnectPlugs(first, plug, hostSide);
        }
        else
        {
            dropSource(plug);
            ug_base::ConnectPlugs(first, hostSide, plug);
        }
    }
    vstIn_->SetPatchOutputCount(static_cast<size_t>(PluginOutputChannelCount()));
}

ug_base* TsAudioMaster::InsertLatencyAdjuster(IModuleContainer& container, int32_t datatype, int32_t delay)
{
    return CreateLatencyAdjuster(this, container, datatype, delay);
}

void TsAudioMaster::ShareUnreadBoundaryBlocks()
{
    if (!topContainer_)
        return;
    const auto forEachModule = [this](const auto& visit) {
        topContainer_->ForEachContainer([&visit](ug_container* container)
                                        { container->ForEachModule(visit); });
    };
    std::vector<UPlug*> unread;
    forEachModule(
        [this, &unread](ug_base* module)
        {
            // Exactly these kinds: an oversampler is a container that does write its outputs.
            if (typeid(*module) != typeid(ug_io_mod) && typeid(*module) != typeid(ug_container))
                return;
            for (UPlug* plug : module->plugs)
            {
                // Another master's outputs (an oversampled container's) run at another block size.
                if (plug->direction == DIR_OUT && plug->datatype == DT_VOLTS && plug->connections.empty() &&
                    plug->owner->audioMaster == this && (plug->flags & plug_flags::kOwnsStorage))
                    unread.push_back(plug);
            }
        });
    // A malformed document can leave an input holding a boundary block though no line joins them.
    std::unordered_set<const USampBlock*> held;
    forEachModule(
        [&held](ug_base* module)
        {
            for (const UPlug* plug : module->plugs)
            {
                if (plug->direction == DIR_IN && plug->datatype == DT_VOLTS)
                    held.insert(plug->SampleBlock());
            }
        });
    for (UPlug* plug : unread)
    {
        if (held.count(plug->SampleBlock()))
            continue;
        if (!unreadBoundaryBlock_)
            unreadBoundaryBlock_ = std::make_unique<USampBlock>(blockSize_);
        plug->ShowSharedBlock(unreadBoundaryBlock_.get());
    }
}
