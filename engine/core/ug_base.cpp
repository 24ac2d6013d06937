/*
 * Gives the base module its life cycle: a prototype clones itself into a chain of clones that
 * share its identity and plugs, plugs are built either from the class's own pin descriptions or
 * from its type's registered description, and input plugs are pointed at their sources' sample
 * blocks. Start, Resume and AttachHelperModule depend on the audio master set earlier, by
 * CloneIntoMap, AttachClone or the container. Plugs must exist before AllocateAudioBuffers,
 * ApplyDescriptionDefaults or Start can act on them.
 */
#include "engine/core/ug_base.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/lent_view.h"
#include "engine/core/lookup_table.h"
#include "engine/core/module_flags.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "engine/util/number_text.h"
#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"
#include "registry/module_info.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

namespace
{
// The readable name of a class, from its mangled type name.
std::u16string className(const std::type_info& type)
{
    // __cxa_demangle returns a malloc'd buffer, or null with a nonzero status on failure; the
    // mangled name is used then, and free(nullptr) does nothing.
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::u16string name = decodeUtf8(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
}

// Only blocks that report IsView are cast, so reader bookkeeping happens only for lent views;
// every other block yields null.
LentView* asLentView(USampBlock* block)
{
    return block && block->IsView() ? dynamic_cast<LentView*>(block) : nullptr;
}
} // namespace

// A module that was never cloned is its own prototype. routineRunsSlice starts true because the
// base ProcessSubBlock runs an event-free slice the way RunSliceWithoutEvents does.
ug_base::ug_base() : prototype(this)
{
    routineRunsSlice = true;
}

ug_base::~ug_base()
{
    for (UPlug* plug : plugs)
        delete plug;
}

ug_base* ug_base::Clone()
{
    ug_base* clone = CreateInstance();
    AttachClone(clone);
    return clone;
}

ug_base* ug_base::CloneIntoMap(ITsAudioMaster* master, std::map<ug_base*, ug_base*>& clones)
{
    ug_base* clone = Clone();
    clone->audioMaster = master;
    clones[this] = clone;
    return clone;
}

// The clone goes to the end of the chain, so it_ug_clones visits the prototype first and then its
// clones in the order they were made.
void ug_base::AttachClone(ug_base* clone)
{
    ug_base* last = this;
    while (last->nextClone)
        last = last->nextClone;
    last->nextClone = clone;

    clone->prototype = this;
    clone->moduleInfo = moduleInfo;
    clone->handle = handle;
    clone->sortOrder = sortOrder;
    clone->container_ = container_;
    clone->patchManagerContainer = patchManagerContainer;
    clone->audioMaster = audioMaster;

    // The clone builds the plugs its description gives, and then copies each plug the prototype
    // has beyond that count. For example, with 5 plugs on the prototype and 3 from the
    // description, plugs 3 and 4 are copied.
    clone->CreatePlugsFromDescription();
    for (size_t i = clone->plugs.size(); i < plugs.size(); ++i)
        clone->AddPlug(new UPlug(clone, *plugs[i]));

    // A clone never starts out suspended or started, whatever state the prototype is in.
    clone->flags = flags;
    if (flags & module_flags::kPolyphonic)
        clone->flags &= ~(module_flags::kSuspended | module_flags::kStarted);
    else
        clone->flags &= ~(module_flags::kPolyphonic | module_flags::kSuspended | module_flags::kStarted);
}

// Returns early when the module is not suspended, so repeated calls have no effect. An awake
// module is handed back to the audio master, while a sleeping one is woken only when events wait
// for it.
void ug_base::Resume()
{
    if ((flags & module_flags::kSuspended) == 0)
        return;
    flags &= ~module_flags::kSuspended;
    if (!sleeping)
        audioMaster->WakeModule(this);
    else if (HasQueuedEvents())
        Wake();
    // A nonzero counter means the block size was cached before, so it is read again.
    if (blockCount != 0)
        RefreshBlockSize();
}

// Only an audio input with a value pointer gets the block itself; the sample pointers become null
// when the source has no block. Always returns true.
bool ug_base::ConnectInputBuffer(UPlug* source, UPlug* input)
{
    USampBlock* block = source->SampleBlock();
    if (input->datatype == DT_VOLTS && input->valuePointer)
        *static_cast<USampBlock**>(input->valuePointer) = block;
    input->lentSamples = block ? block->samples : nullptr;
    if (input->memberAddress)
        *input->memberAddress = block ? block->samples : nullptr;
    return true;
}

void ug_base::MoveInputBlock(UPlug* input, USampBlock* block)
{
    // The value pointer is dereferenced without a check, so this must only be called on inputs
    // that have a block slot.
    USampBlock*& slot = *static_cast<USampBlock**>(input->valuePointer);
    // Readers are moved only when the block really changes, so moving an input onto its current
    // block never registers it twice.
    if (slot != block)
    {
        if (auto* view = asLentView(slot))
            view->RemoveReader(input);
        if (auto* view = asLentView(block))
            view->AddReader(input);
    }
    slot = block;
    input->lentSamples = block ? block->samples : nullptr;
    if (input->memberAddress)
        *input->memberAddress = block ? block->samples : nullptr;
    InputBlockMoved(input);
}

int32_t ug_base::Start()
{
    // The block size is cached before the module is woken, and buffer members are filled from
    // storage that AllocateAudioBuffers made earlier.
    RefreshBlockSize();
    audioMaster->WakeModule(this);
    for (UPlug* plug : plugs)
    {
        if (plug->memberAddress)
        {
            USampBlock* block = plug->SampleBlock();
            *plug->memberAddress = block ? block->samples : nullptr;
        }
    }
    flags |= module_flags::kStarted;
    // Forces NoteWhetherOutputsChanged to look again before the first block.
    noOutputChanged_ = false;
    if (ActsOnStartEvent() || HasQueuedEvents())
        QueueEvent(new TimedEvent(0, event_kind::kStart));
    return 0;
}

void ug_base::Stop()
{
    flags &= ~module_flags::kStarted;
}

void ug_base::AllocateAudioBuffers()
{
    for (UPlug* plug : plugs)
    {
        if (plug->datatype == DT_VOLTS)
            plug->CreateStorage();
    }
}

IDspPatchManager* ug_base::PatchManager()
{
    return container_ ? container_->ContainerPatchManager() : nullptr;
}

void ug_base::AddPinDescription(PinDescriptionList& pins, void* valueAddress, std::u16string_view name,
                                int8_t direction, int8_t datatype, std::u16string_view defaultText,
                                std::u16string_view metadata, int32_t flags, std::u16string_view helpText,
                                float** bufferMember)
{
    pins.push_back(std::make_unique<InterfaceObject>(valueAddress, std::u16string(name), direction, datatype,
                                                     std::u16string(defaultText), std::u16string(metadata),
                                                     flags, helpText, bufferMember));
}

bool ug_base::DescribesOwnPins() const
{
    // A module without a type description has to describe its own pins.
    return !moduleInfo || (moduleInfo->TypeFlags() & MTF_OWN_PIN_LIST);
}

void ug_base::CreatePlugsFromDescription()
{
    if (DescribesOwnPins())
    {
        // Plugs made here are not passed to BindPlugById; pins the class describes itself reach
        // its members through the value addresses in their descriptions.
        PinDescriptionList pins;
        DescribePins(pins);
        for (const auto& pin : pins)
        {
            if (pin->GetsAutomaticPlug())
                AddPlug(new UPlug(this, *pin));
        }
        return;
    }
    for (const auto& [pinId, pin] : moduleInfo->DspPins())
    {
        if (!pin->GetsAutomaticPlug())
            continue;
        auto* plug = new UPlug(this, *pin);
        AddPlug(plug);
        BindPlugById(pinId, plug);
    }
}

void ug_base::AddPlug(UPlug* plug)
{
    // Plug indices are stored as int16_t. A pin id of -1 means none, so for example the third plug
    // added without an id gets index 2 and id 2.
    plug->index = static_cast<int16_t>(plugs.size());
    if (plug->pinId == -1)
        plug->pinId = plug->index;
    plugs.push_back(plug);
}

UPlug* ug_base::FindPlugById(int32_t pinId) const
{
    for (UPlug* plug : plugs)
    {
        if (plug->pinId == pinId)
            return plug;
    }
    return nullptr;
}

UPlug* ug_base::FindPlugByName(std::u16string_view name)
{
    // The position counts every pin description before the match, including those that got no
    // plug, and PlugAt returns null when it lies past the plug list.
    int32_t position = 0;
    if (DescribesOwnPins())
    {
        PinDescriptionList pins;
        DescribePins(pins);
        for (const auto& pin : pins)
        {
            if (pin->Name() == name)
                return PlugAt(position);
            ++position;
        }
        return nullptr;
    }
    for (const auto& entry : moduleInfo->DspPins())
    {
        if (entry.second->Name() == name)
            return PlugAt(position);
        ++position;
    }
    return nullptr;
}

void ug_base::CreateAllPlugStorage()
{
    for (UPlug* plug : plugs)
        plug->CreateStorage();
}

void ug_base::ApplyDescriptionDefaults()
{
    for (UPlug* plug : plugs)
    {
        // Outputs, MIDI inputs, connected inputs and redirected inputs keep their values.
        if (plug->direction != DIR_IN || plug->datatype == DT_MIDI || !plug->connections.empty() ||
            plug->redirect)
            continue;
        std::string text;
        // When there is no description or the pin id is not found, the text stays empty and is
        // still applied.
        if (moduleInfo)
        {
            const auto& pins = moduleInfo->DspPins();
            if (auto it = pins.find(plug->pinId); it != pins.end())
                text = encodeUtf8(it->second->DefaultText());
        }
        plug->ApplyDefaultText(text);
    }
}

void ug_base::AttachHelperModule(IModuleContainer* container)
{
    // The audio master must come from the container before RegisterDynamicModule, which is called
    // through it.
    audioMaster = container->ContainerModule().audioMaster;
    audioMaster->RegisterDynamicModule(this);
    patchManagerContainer = container->ContainerModule().patchManagerContainer;

    if (DescribesOwnPins())
    {
        PinDescriptionList pins;
        DescribePins(pins);
        for (const auto& pin : pins)
        {
            // Here only auto-duplicate pins are skipped; GetsAutomaticPlug is not consulted,
            // unlike in CreatePlugsFromDescription.
            if (!pin->IsAutoDuplicate())
                AddPlug(new UPlug(this, *pin));
        }
    }
    else
    {
        for (const auto& [pinId, pin] : moduleInfo->DspPins())
        {
            if (pin->IsAutoDuplicate())
                continue;
            auto* plug = new UPlug(this, *pin);
            AddPlug(plug);
            BindPlugById(pinId, plug);
        }
    }
    // Buffers are made before the parameter plugs are bound.
    AllocateAudioBuffers();
    BindParameterPlugs();
}

int32_t ug_base::RefreshBlockSize()
{
    blockCount = audioMaster->BlockSize();
    return blockCount;
}

void ug_base::SetPolyphonicFlag(bool polyphonic)
{
    if (polyphonic)
        flags |= module_flags::kPolyphonic;
    else
        flags &= ~module_flags::kPolyphonic;
}

std::u16string ug_base::ModuleTitle(bool withHandle) const
{
    std::u16string title;
    if (moduleInfo)
    {
        title = moduleInfo->Name();
        if (title.empty())
            title = moduleInfo->Id();
    }
    else
    {
        // For example, a module with handle 12 and withHandle set gets its title followed by
        // "[12]".
        title = className(typeid(*this));
    }
    if (withHandle)
    {
        title += u'[';
        title += intToWide(handle);
        title += u']';
    }
    return title;
}

void ug_base::AttachSharedFloatTable(const std::u16string& name, LookupTable*& out, int32_t key,
                                     int32_t entryCount, bool create, bool processWide)
{
    // The float and int forms differ only in the int flag passed: false here, true in
    // AttachSharedIntTable.
    audioMaster->AttachSharedTable(name, out, key, entryCount, false, create, processWide);
}

void ug_base::AttachSharedIntTable(const std::u16string& name, LookupTable*& out, int32_t key,
                                   int32_t entryCount, bool create, bool processWide)
{
    audioMaster->AttachSharedTable(name, out, key, entryCount, true, create, processWide);
}
