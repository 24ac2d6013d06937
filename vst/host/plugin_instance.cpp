/*
 * Loads one audio effect from a plug-in factory and manages its parts. describeClasses reads each
 * class from the richest factory interface that answers. The PluginInstance constructor picks the
 * first audio module class, creates and initializes its component, and takes its audio processor.
 * It then finds or creates the edit controller, connects the two when they are separate, and hands
 * the controller the component handler. The destructor undoes these steps in reverse. State is
 * saved and restored as processor bytes plus controller bytes.
 */
#include "vst/host/plugin_instance.h"

#include "engine/util/utf8.h"
#include "vst/memory_stream.h"
#include "vst/text.h"
#include "vst/uid_text.h"

#include <cstring>
#include <stdexcept>

namespace host
{
using namespace vst3;

namespace
{
// Reads up to the first zero byte or up to capacity, so a field filled to its end without a
// terminator is still read within bounds.
std::string narrow(const char* text, std::size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

std::string narrow(const char16* text, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < capacity && text[n] != 0)
    {
        ++n;
    }
    return encodeUtf8(std::u16string_view(text, n));
}

template <class I> Ptr<I> create(IPluginFactory* factory, const char8* cid)
{
    void* obj = nullptr;
    // A failing call and a success that leaves obj null both give an empty pointer.
    if (factory->createInstance(cid, I::iid, &obj) != kResultOk || !obj)
    {
        return {};
    }
    // The reference that createInstance returned is adopted, not added to.
    return Ptr<I>::adopt(static_cast<I*>(obj));
}

template <class I> Ptr<I> query(FUnknown* unknown)
{
    return Ptr<I>::adopt(queryFace<I>(unknown));
}
} // namespace

std::vector<ClassDescription> describeClasses(IPluginFactory* factory)
{
    std::vector<ClassDescription> classes;
    auto factory2 = query<IPluginFactory2>(factory);
    auto factory3 = query<IPluginFactory3>(factory);
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        ClassDescription d;
        PClassInfoW w{};
        PClassInfo2 info2{};
        PClassInfo info{};
        // The Unicode info of factory 3 is tried first, then info 2, then plain info. A class that
        // none of them describes is left out, so the result can be shorter than countClasses.
        if (factory3 && factory3->getClassInfoUnicode(i, &w) == kResultOk)
        {
            copyUid(d.cid.bytes, w.cid);
            d.category = narrow(w.category, sizeof(w.category));
            // For these UTF-16 fields the capacity is a count of characters, not of bytes.
            d.name = narrow(w.name, 64);
            d.vendor = narrow(w.vendor, 64);
            d.version = narrow(w.version, 64);
            d.subCategories = narrow(w.subCategories, sizeof(w.subCategories));
            d.sdkVersion = narrow(w.sdkVersion, 64);
            d.classFlags = w.classFlags;
        }
        else if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk)
        {
            copyUid(d.cid.bytes, info2.cid);
            d.category = narrow(info2.category, sizeof(info2.category));
            d.name = narrow(info2.name, sizeof(info2.name));
            d.vendor = narrow(info2.vendor, sizeof(info2.vendor));
            d.version = narrow(info2.version, sizeof(info2.version));
            d.subCategories = narrow(info2.subCategories, sizeof(info2.subCategories));
            d.sdkVersion = narrow(info2.sdkVersion, sizeof(info2.sdkVersion));
            d.classFlags = info2.classFlags;
        }
        else if (factory->getClassInfo(i, &info) == kResultOk)
        {
            // Plain info carries no vendor, version, subcategories or flags, so those fields stay
            // empty and zero.
            copyUid(d.cid.bytes, info.cid);
            d.category = narrow(info.category, sizeof(info.category));
            d.name = narrow(info.name, sizeof(info.name));
        }
        else
        {
            continue;
        }
        classes.push_back(d);
    }
    return classes;
}

PluginInstance::PluginInstance(IPluginFactory* factory, HostContext& context, const ProcessSetup* setup)
    : handler_(Ptr<ComponentHandler>::adopt(new ComponentHandler))
{
    const ClassDescription* audioClass = nullptr;
    const auto classes = describeClasses(factory);
    // The first class in factory order whose category is the audio module class is used, and any
    // later ones are ignored.
    for (const ClassDescription& c : classes)
    {
        if (c.category == kVstAudioEffectClass)
        {
            audioClass = &c;
            break;
        }
    }
    if (!audioClass)
    {
        throw std::runtime_error("the factory offers no audio module class");
    }
    const std::string cidText = uidToRegistryString(audioClass->cid);
    classId_ = audioClass->cid;
    FUnknown* hostContext = static_cast<IHostApplication*>(&context);
    if (auto factory3 = query<IPluginFactory3>(factory))
    {
        // Factories that accept a host context get it before any instance is created.
        factory3->setHostContext(hostContext);
    }
    component_ = create<IComponent>(factory, audioClass->cid);
    if (!component_)
    {
        throw std::runtime_error("cannot create the processor " + cidText);
    }
    if (component_->initialize(hostContext) != kResultOk)
    {
        component_.reset();
        throw std::runtime_error("the processor " + cidText + " failed to initialise");
    }
    processor_ = query<IAudioProcessor>(component_.get());
    if (!processor_)
    {
        // Every failure after creation undoes the steps taken so far before throwing, because no
        // destructor runs for a constructor that throws.
        component_->terminate();
        component_.reset();
        throw std::runtime_error("the processor " + cidText + " is no audio processor");
    }
    if (setup)
    {
        // A refusal shows again where the caller sets the setup up for processing.
        ProcessSetup given = *setup;
        processor_->setupProcessing(given);
    }

    controller_ = query<IEditController>(component_.get());
    // Recorded before the fallback, so it is true only when the component itself answers
    // IEditController. In that case the controller shares the component's initialize and
    // terminate.
    controllerIsComponent_ = static_cast<bool>(controller_);
    if (!controller_)
    {
        TUID controllerCid;
        if (component_->getControllerClassId(controllerCid) == kResultOk)
        {
            controller_ = create<IEditController>(factory, controllerCid);
        }
        // A separate controller gets its own initialize. One that refuses is dropped and treated
        // as missing.
        if (controller_ && controller_->initialize(hostContext) != kResultOk)
        {
            controller_.reset();
        }
    }
    if (!controller_)
    {
        processor_.reset();
        component_->terminate();
        component_.reset();
        throw std::runtime_error("cannot create the controller of " + cidText);
    }

    // Separate parts are linked through peers_, while a single object needs no link.
    if (!controllerIsComponent_)
    {
        peers_.connect(component_.get(), controller_.get());
    }
    controller_->setComponentHandler(handler_.get());
}

PluginInstance::~PluginInstance()
{
    // The handler is cleared and the peers disconnected before anything is terminated. The
    // controller is then released before the processor and the component, the reverse of the order
    // they were made in.
    controller_->setComponentHandler(nullptr);
    peers_.disconnect();
    if (!controllerIsComponent_)
    {
        // A combined controller is terminated only once, through the component.
        controller_->terminate();
    }
    controller_.reset();
    processor_.reset();
    component_->terminate();
    component_.reset();
}

namespace
{
Ptr<MemoryStream> streamOf(const std::string& bytes)
{
    return Ptr<MemoryStream>::adopt(new MemoryStream(bytes));
}

// A controller that keeps no state of its own, or does not read the processor's, says so with
// kNotImplemented; only other answers are refusals.
bool accepted(tresult result)
{
    return result == kResultOk || result == kNotImplemented;
}
} // namespace

PluginState PluginInstance::saveState() const
{
    PluginState state;
    auto processorState = Ptr<MemoryStream>::adopt(new MemoryStream);
    // The processor's state is required. The controller's state stays empty when the controller is
    // the component or gives no state.
    if (component_->getState(processorState.get()) != kResultOk)
    {
        throw std::runtime_error("the processor gave no state");
    }
    state.processor = processorState->bytes();
    auto controllerState = Ptr<MemoryStream>::adopt(new MemoryStream);
    if (!controllerIsComponent_ && controller_->getState(controllerState.get()) == kResultOk)
    {
        state.controller = controllerState->bytes();
    }
    return state;
}

void PluginInstance::restoreState(const PluginState& state)
{
    // Each read gets a fresh stream: the component and then the controller's setComponentState
    // each read the same processor bytes from their start.
    if (component_->setState(streamOf(state.processor).get()) != kResultOk)
    {
        throw std::runtime_error("the processor refused the saved state");
    }
    if (controllerIsComponent_)
    {
        return;
    }
    if (!accepted(controller_->setComponentState(streamOf(state.processor).get())))
    {
        throw std::runtime_error("the controller refused the processor's saved state");
    }
    // An empty controller part, as saveState leaves for a combined or stateless controller, is
    // still offered to a separate controller. kNotImplemented counts as accepted.
    if (!accepted(controller_->setState(streamOf(state.controller).get())))
    {
        throw std::runtime_error("the controller refused its saved state");
    }
}

std::vector<BusDescription> PluginInstance::buses(MediaType type, BusDirection dir) const
{
    std::vector<BusDescription> list;
    const int32 count = component_->getBusCount(type, dir);
    for (int32 i = 0; i < count; ++i)
    {
        BusInfo info{};
        // A bus whose info cannot be read is still listed, with zeroed info, so the indices stay
        // aligned with getBusCount.
        if (component_->getBusInfo(type, dir, i, info) != kResultOk)
        {
            info = BusInfo{};
        }
        // The name's capacity of 128 is counted in UTF-16 characters.
        list.push_back({narrow(info.name, 128), info.channelCount, info.busType, info.flags});
    }
    return list;
}

int32 PluginInstance::channelCount(BusDirection dir) const
{
    int32 total = 0;
    // Every audio bus in the direction counts, whatever its flags: two stereo buses give 4.
    for (const BusDescription& bus : buses(kAudio, dir))
    {
        total += bus.channelCount;
    }
    return total;
}

} // namespace host
