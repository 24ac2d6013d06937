// Construction and teardown, the faces the processor and controller see as their host, and the
// dispatcher's routing of the host's opcodes to the role files.

#include "plugin/vst2/vst2_wrapper.h"

#include "engine/util/utf8.h"
#include "plugin/protocol/left_out_modules_query.h"
#include "plugin/vst2/vst2_wrapper_editor_frame.h"
#include "plugin/vst2/vst2_wrapper_internal.h"
#include "vst/host_application_base.h"
#include "vst/text.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

using namespace vst3;
using vst2::VstIntPtr;
using vst2_wrapper_internal::kMidiChannels;

namespace
{
// The timer's period in milliseconds, passed to StartTimer at the end of init.
constexpr int32_t kTimerPeriodMs = 50;
constexpr int32_t kMaxEvents = 2048;

// Nanoseconds since the steady clock's epoch, which is what Clock promises; the constructor uses
// it when it is given an empty clock.
int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class I> Ptr<I> query(FUnknown* unknown)
{
    // Ptr takes over the reference queryFace hands back rather than adding one, and holds nothing
    // when the face is absent.
    return Ptr<I>::adopt(queryFace<I>(unknown));
}

template <class I> Ptr<I> createFrom(IPluginFactory* factory, const char8* cid)
{
    void* obj = nullptr;
    // An object counts as made only when the factory answers kResultOk and also hands back a
    // pointer; otherwise the caller gets an empty Ptr.
    if (factory->createInstance(cid, I::iid, &obj) != kResultOk || !obj)
    {
        return {};
    }
    // The factory's reference is adopted, so the Ptr's release is the only one.
    return Ptr<I>::adopt(static_cast<I*>(obj));
}

// What every live wrapper of the process counts on: when the last one closes, the action given
// to onLastWrapperClosed runs (the library may be unloaded next).
std::atomic<int32_t> liveWrappers{0};
// Stored before create is called, so even the first wrapper's destructor finds it.
std::atomic<void (*)()> lastWrapperClosed{nullptr};
} // namespace

void Vst2Wrapper::onLastWrapperClosed(void (*action)())
{
    lastWrapperClosed.store(action);
}

Vst2Wrapper::Vst2Wrapper(IPluginFactory* factory, vst2::audioMasterCallback host, Clock clock)
    : AudioEffectX(host, 0, 0), factory_(factory), clock_(clock ? std::move(clock) : Clock(steadyNow)),
      messages_(Ptr<IHostApplication>::adopt(new HostApplication(u"VST 2.4 host"))),
      editorFrame_(std::make_unique<EditorFrame>(*this))
{
    // Balanced by the fetch_sub in the destructor, which also runs for a wrapper whose init
    // failed, because create's unique_ptr deletes it.
    liveWrappers.fetch_add(1);
}

Vst2Wrapper* Vst2Wrapper::create(IPluginFactory* factory, const TUID processorClass, int32_t uniqueId,
                                 vst2::audioMasterCallback host, Clock clock)
{
    if (!factory)
    {
        return nullptr;
    }
    // The unique_ptr deletes a wrapper that fails init, and its destructor terminates whatever
    // init had already initialised.
    std::unique_ptr<Vst2Wrapper> wrapper(new Vst2Wrapper(factory, host, std::move(clock)));
    if (!wrapper->init(processorClass, uniqueId))
    {
        return nullptr;
    }
    return wrapper.release();
}

bool Vst2Wrapper::init(const TUID processorClass, int32_t uniqueId)
{
    // The class has several FUnknown bases, so a conversion through IHostApplication picks one of
    // them explicitly as the context.
    FUnknown* context = static_cast<IHostApplication*>(this);
    component_ = createFrom<IComponent>(factory_, processorClass);
    if (!component_)
    {
        return false;
    }
    if (component_->initialize(context) != kResultOk)
    {
        // A component that failed initialize is dropped here, so the destructor does not terminate
        // it.
        component_.reset();
        return false;
    }
    processor_ = query<IAudioProcessor>(component_.get());
    TUID controllerClass{};
    // A component that is not an audio processor, or that names no controller, cannot be wrapped.
    if (!processor_ || component_->getControllerClassId(controllerClass) != kResultOk)
    {
        return false;
    }
    controller_ = createFrom<IEditController>(factory_, controllerClass);
    if (!controller_)
    {
        return false;
    }
    if (controller_->initialize(context) != kResultOk)
    {
        controller_.reset();
        return false;
    }
    // The component and controller are connected before anything reads the controller's state, and
    // they stay connected until the destructor.
    peers_.connect(component_.get(), controller_.get());
    controller_->setComponentHandler(this);
    midiMapping_ = query<IMidiMapping>(controller_.get());
    unitInfo_ = query<IUnitInfo>(controller_.get());
    programKeeper_ = dynamic_cast<IProgramKeeper*>(controller_.get());

    // MIDI assignments are read before the parameters are set up, because parameters assigned on
    // channel 1 are left out of the list. The program list exists before the current program is
    // looked up.
    setupBuses();
    readMidiAssignments();
    setupParameters();
    setupPrograms();
    // A fresh instance is the listed program its defaults are, or none.
    readCurrentProgram();
    setupEditor();

    // A slot for each of the controller's parameters, whichever side writes it.
    std::vector<ParamID> ids;
    for (int32 i = 0; i < controller_->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) == kResultOk)
        {
            ids.push_back(info.id);
        }
    }
    processorTransfer_.resize(ids);
    controllerTransfer_.resize(ids);
    outputTransfer_.resize(ids);
    // At least one queue, even for a controller with no parameters.
    const int32_t queues = std::max<int32_t>(1, controller_->getParameterCount());
    inputChanges_ = Ptr<ParameterChanges>::adopt(new ParameterChanges(queues, 10));
    blockChanges_ = std::make_unique<PulledParameterChanges>(*inputChanges_.get(), processorTransfer_);
    outputChanges_ = Ptr<ParameterChanges>::adopt(new ParameterChanges(queues, 10));
    inputEvents_ = Ptr<EventList>::adopt(new EventList(kMaxEvents));

    effect_.uniqueID = uniqueId;
    effect_.flags |= vst2::effFlagsProgramChunks;
    // The host learns the processor's latency as the effect's initial delay. restartComponent
    // updates it when the latency changes.
    effect_.initialDelay = static_cast<int32_t>(processor_->getLatencySamples());
    constructionTime_ = clock_();
    // The timer starts only once everything it touches exists.
    StartTimer(kTimerPeriodMs);
    return true;
}

Vst2Wrapper::~Vst2Wrapper()
{
    // Timers are left first, so no tick runs against a controller that is being taken apart.
    LeaveAllTimers();
    // The view goes before the controller that made it is terminated.
    closeEditor();
    if (active_)
    {
        suspend();
    }
    if (controller_)
    {
        // The handler is cleared and the peers are disconnected before either side is terminated,
        // so neither calls back into a half-closed partner. The controller is terminated before
        // the component.
        controller_->setComponentHandler(nullptr);
    }
    peers_.disconnect();
    midiMapping_.reset();
    unitInfo_.reset();
    if (controller_)
    {
        controller_->terminate();
        controller_.reset();
    }
    processor_.reset();
    if (component_)
    {
        component_->terminate();
        component_.reset();
    }
    // fetch_sub returns the count before the decrement, so 1 means this was the last live wrapper.
    if (liveWrappers.fetch_sub(1) == 1)
    {
        if (auto action = lastWrapperClosed.load())
        {
            action();
        }
    }
}

tresult Vst2Wrapper::queryInterface(const TUID iid, void** obj)
{
    // addRef and release return 1 and count nothing, so a found face is handed out without
    // touching any count.
    if (findInterface<IHostApplication, IComponentHandler, IVst3ToVst2Wrapper>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult Vst2Wrapper::getName(String128 name)
{
    char product[vst2::kVstMaxProductStrLen] = {};
    // The buffer starts zeroed, and its last byte is forced to 0 in case the host filled all of
    // it. The fixed name is used when the host answers 0 or an empty string.
    if (callHost(vst2::audioMasterGetProductString, 0, 0, product) && product[0])
    {
        product[sizeof(product) - 1] = 0;
        copyText(name, 128, decodeUtf8(product));
    }
    else
    {
        copyText(name, 128, u"VST 2.4 host");
    }
    return kResultOk;
}

tresult Vst2Wrapper::createInstance(TUID cid, TUID iid, void** obj)
{
    return messages_->createInstance(cid, iid, obj);
}

tresult Vst2Wrapper::restartComponent(int32 flags)
{
    if (flags & kLatencyChanged)
    {
        // audioMasterIOChanged makes the host read initialDelay again.
        effect_.initialDelay = static_cast<int32_t>(processor_->getLatencySamples());
        callHost(vst2::audioMasterIOChanged);
    }
    if (flags & kMidiCCAssignmentChanged)
    {
        readMidiAssignments();
    }
    if (flags & kParamTitlesChanged)
    {
        // New titles can rename the programs, so the list is built again.
        setupPrograms();
    }
    if (flags & kParamValuesChanged)
    {
        // Values that changed may now match another listed program, or none.
        readCurrentProgram();
    }
    if (flags & (kParamValuesChanged | kParamTitlesChanged))
    {
        callHost(vst2::audioMasterUpdateDisplay);
    }
    return kResultOk;
}

VstIntPtr Vst2Wrapper::canDo(const char* text) const
{
    if (!text)
    {
        return 0;
    }
    const std::string_view what(text);
    if (what == "receiveVstEvents" || what == "receiveVstMidiEvent")
    {
        // In VST 2.4, canDo answers 1 for yes, -1 for no and 0 for unknown.
        return hasEventInput_ ? 1 : -1;
    }
    if (what == "plugAsChannelInsert" || what == "plugAsSend")
    {
        return 1;
    }
    return 0;
}

VstIntPtr Vst2Wrapper::vendorSpecific(int32_t index, VstIntPtr value, void* ptr)
{
    // value is the capacity of the buffer at ptr. A negative capacity is refused, and one above
    // INT32_MAX is clamped.
    if (index != kLeftOutModulesQuery || value < 0)
    {
        return 0;
    }
    return leftOutModulesFace().getLeftOutModules(
        static_cast<char*>(ptr), static_cast<int32_t>(std::min<VstIntPtr>(value, INT32_MAX)));
}

VstIntPtr Vst2Wrapper::dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt)
{
    using namespace vst2;
    switch (opcode)
    {
    case effSetProgram:
        // An index no int32 holds is past the list too, not the program its low bits name.
        setProgram(value >= 0 && value <= INT32_MAX ? static_cast<int32_t>(value) : -1);
        return 0;
    case effGetProgram:
        // Refreshing first makes a program that was edited after it was chosen report -1.
        refreshCurrentProgram();
        return currentProgram_;
    case effSetProgramName:
        setCurrentProgramName(static_cast<const char*>(ptr));
        return 0;
    case effGetProgramName:
        refreshCurrentProgram();
        currentProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetProgramNameIndexed:
        return programName(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetParamLabel:
        copyParameterText(index, static_cast<char*>(ptr), kVstMaxParamStrLen, ParameterText::Unit);
        return 0;
    case effGetParamDisplay:
        copyParameterText(index, static_cast<char*>(ptr), kVstMaxParamStrLen, ParameterText::Display);
        return 0;
    case effGetParamName:
        copyParameterText(index, static_cast<char*>(ptr), kVstExtMaxParamStrLen, ParameterText::Name);
        return 0;
    case effCanBeAutomated:
        // Every parameter in the list can be automated.
        return index >= 0 && index < static_cast<int32_t>(parameterIds_.size()) ? 1 : 0;
    case effString2Parameter:
    {
        if (!ptr || index < 0 || index >= static_cast<int32_t>(parameterIds_.size()))
        {
            return 0;
        }
        std::u16string text = decodeUtf8(static_cast<const char*>(ptr));
        ParamValue normalized = 0.0;
        // The controller parses the text into a normalized value for that id, for example "0.5"
        // may come back as some value in [0, 1].
        if (controller_->getParamValueByString(parameterIds_[static_cast<std::size_t>(index)], text.data(),
                                               normalized) != kResultOk)
        {
            return 0;
        }
        // Goes through setParameter, so the value is queued and blocked exactly as a host write
        // would be.
        setParameter(index, static_cast<float>(normalized));
        return 1;
    }
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        // A zero or negative size keeps the previous one. A larger one is clamped, for example
        // 2^33 becomes INT32_MAX.
        if (value > 0)
        {
            blockSize_ = static_cast<int32_t>(std::min<VstIntPtr>(value, INT32_MAX));
        }
        return 0;
    case effMainsChanged:
        // Any nonzero value means the host turns the effect on.
        value ? resume() : suspend();
        return 0;
    case effEditGetRect:
        return editorRect(ptr);
    case effEditOpen:
        return openEditor(ptr);
    case effEditClose:
        closeEditor();
        return 0;
    case effGetChunk:
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // The chunk size is clamped into [0, INT32_MAX], so a negative value reaches setChunk as
        // 0.
        return setChunk(ptr, static_cast<int32_t>(std::clamp<VstIntPtr>(value, 0, INT32_MAX)), index != 0);
    case effProcessEvents:
        return processEvents(static_cast<const VstEvents*>(ptr));
    case effGetInputProperties:
        return pinProperties(kInput, index, static_cast<VstPinProperties*>(ptr));
    case effGetOutputProperties:
        return pinProperties(kOutput, index, static_cast<VstPinProperties*>(ptr));
    case effGetPlugCategory:
        // An effect with no audio inputs that takes events reports itself as an instrument.
        return effect_.numInputs == 0 && hasEventInput_ ? kPlugCategSynth : kPlugCategEffect;
    case effGetEffectName:
    case effGetProductString:
    case effGetVendorString:
    {
        if (!ptr)
        {
            return 0;
        }
        if (opcode == effGetVendorString)
        {
            PFactoryInfo info{};
            factory_->getFactoryInfo(&info);
            // strnlen bounds the copy by the array's size, because the factory's fixed-size name
            // fields need not end with a NUL.
            copyText(static_cast<char*>(ptr), kVstMaxVendorStrLen,
                     std::string_view(info.vendor, strnlen(info.vendor, sizeof(info.vendor))));
            return 1;
        }
        PClassInfo info{};
        // The effect name and the product string both come from class 0's name; only the capacity
        // they are cut to differs.
        const std::size_t capacity = opcode == effGetEffectName ? kVstMaxEffectNameLen : kVstMaxProductStrLen;
        if (factory_->getClassInfo(0, &info) == kResultOk)
        {
            copyText(static_cast<char*>(ptr), capacity,
                     std::string_view(info.name, strnlen(info.name, sizeof(info.name))));
            return 1;
        }
        return 0;
    }
    case effGetVendorVersion:
        return 1;
    case effCanDo:
        return canDo(static_cast<const char*>(ptr));
    case effGetTailSize:
        return static_cast<VstIntPtr>(processor_->getTailSamples());
    case effGetVstVersion:
        // 2400 is the VST 2.4 version number.
        return 2400;
    case effGetNumMidiInputChannels:
        // Only an effect with an event input reports MIDI channels.
        return hasEventInput_ ? kMidiChannels : 0;
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr);
    default:
        return 0;
    }
}
