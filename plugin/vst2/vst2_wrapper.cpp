#include "plugin/vst2/vst2_wrapper.h"

#include "engine/util/utf8.h"
#include "vst/host_application_base.h"
#include "vst/memory_stream.h"
#include "vst/text.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace vst3;
using vst2::VstIntPtr;

namespace
{
constexpr int64_t kMillisecond = 1000000;
// Program selections this soon after a restored chunk, or after construction, are the host
// replaying its own idea of the program over the state it has just given.
constexpr int64_t kProgramGateAfterChunk = 200 * kMillisecond;
constexpr int64_t kProgramGateAfterConstruction = 1000 * kMillisecond;
constexpr int32_t kUnblockTicks = 25;
constexpr int32_t kTimerPeriodMs = 50;
constexpr int32_t kMaxEvents = 2048;
constexpr int32_t kMidiChannels = 16;

int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class I> Ptr<I> query(FUnknown* unknown)
{
    return Ptr<I>::adopt(queryFace<I>(unknown));
}

template <class I> Ptr<I> createFrom(IPluginFactory* factory, const char8* cid)
{
    void* obj = nullptr;
    if (factory->createInstance(cid, I::iid, &obj) != kResultOk || !obj)
    {
        return {};
    }
    return Ptr<I>::adopt(static_cast<I*>(obj));
}

// Copies `text` as UTF-8 into `to`, at most capacity - 1 bytes and a terminator, never cutting a
// character in two.
void copyUtf8(char* to, std::size_t capacity, std::u16string_view text)
{
    const std::string utf8 = encodeUtf8(text);
    std::size_t n = std::min(utf8.size(), capacity - 1);
    while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
    {
        --n;
    }
    std::memcpy(to, utf8.data(), n);
    to[n] = 0;
}

void putLittleEndian64(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
    {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

uint64_t readLittleEndian64(const unsigned char* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
    {
        value = (value << 8) | bytes[i];
    }
    return value;
}

void silence(float** outputs, int32_t count, int32_t frames)
{
    if (!outputs || frames <= 0)
    {
        return;
    }
    for (int32_t c = 0; c < count; ++c)
    {
        if (outputs[c])
        {
            std::fill_n(outputs[c], frames, 0.0f);
        }
    }
}

// What every live wrapper of the process counts on: when the last one closes, the action given
// to onLastWrapperClosed runs (the library may be unloaded next).
std::atomic<int32_t> liveWrappers{0};
std::atomic<void (*)()> lastWrapperClosed{nullptr};
} // namespace

void Vst2Wrapper::onLastWrapperClosed(void (*action)())
{
    lastWrapperClosed.store(action);
}

// The frame the controller's editor lives in: a resize request becomes the host's window size.
class Vst2Wrapper::EditorFrame : public IPlugFrame
{
public:
    explicit EditorFrame(Vst2Wrapper& wrapper) : wrapper_(wrapper) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        return findInterface<IPlugFrame>(this, iid, obj) ? kResultOk : (*obj = nullptr, kNoInterface);
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult resizeView(IPlugView* view, ViewRect* newSize) override
    {
        if (!view || !newSize)
        {
            return kInvalidArgument;
        }
        wrapper_.callHost(vst2::audioMasterSizeWindow, newSize->getWidth(), newSize->getHeight());
        return view->onSize(newSize);
    }

private:
    Vst2Wrapper& wrapper_;
};

Vst2Wrapper::Vst2Wrapper(IPluginFactory* factory, vst2::audioMasterCallback host, Clock clock)
    : AudioEffectX(host, 0, 0), factory_(factory), clock_(clock ? std::move(clock) : Clock(steadyNow)),
      messages_(Ptr<IHostApplication>::adopt(new HostApplication(u"VST 2.4 host"))),
      editorFrame_(std::make_unique<EditorFrame>(*this))
{
    liveWrappers.fetch_add(1);
}

Vst2Wrapper* Vst2Wrapper::create(IPluginFactory* factory, const TUID processorClass, int32_t uniqueId,
                                 vst2::audioMasterCallback host, Clock clock)
{
    if (!factory)
    {
        return nullptr;
    }
    std::unique_ptr<Vst2Wrapper> wrapper(new Vst2Wrapper(factory, host, std::move(clock)));
    if (!wrapper->init(processorClass, uniqueId))
    {
        return nullptr;
    }
    return wrapper.release();
}

bool Vst2Wrapper::init(const TUID processorClass, int32_t uniqueId)
{
    FUnknown* context = static_cast<IHostApplication*>(this);
    component_ = createFrom<IComponent>(factory_, processorClass);
    if (!component_)
    {
        return false;
    }
    if (component_->initialize(context) != kResultOk)
    {
        component_.reset();
        return false;
    }
    processor_ = query<IAudioProcessor>(component_.get());
    TUID controllerClass{};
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
    peers_.connect(component_.get(), controller_.get());
    controller_->setComponentHandler(this);
    midiMapping_ = query<IMidiMapping>(controller_.get());
    unitInfo_ = query<IUnitInfo>(controller_.get());

    setupBuses();
    readMidiAssignments();
    setupParameters();
    setupPrograms();
    setupEditor();

    const int32_t capacity = std::max<int32_t>(1, controller_->getParameterCount()) * 10;
    processorTransfer_.resize(capacity);
    controllerTransfer_.resize(capacity);
    outputTransfer_.resize(capacity);
    const int32_t queues = std::max<int32_t>(1, controller_->getParameterCount());
    inputChanges_ = Ptr<ParameterChanges>::adopt(new ParameterChanges(queues, 10));
    outputChanges_ = Ptr<ParameterChanges>::adopt(new ParameterChanges(queues, 10));
    inputEvents_ = Ptr<EventList>::adopt(new EventList(kMaxEvents));

    effect_.uniqueID = uniqueId;
    effect_.flags |= vst2::effFlagsProgramChunks;
    effect_.initialDelay = static_cast<int32_t>(processor_->getLatencySamples());
    constructionTime_ = clock_();
    StartTimer(kTimerPeriodMs);
    return true;
}

Vst2Wrapper::~Vst2Wrapper()
{
    LeaveAllTimers();
    closeEditor();
    if (active_)
    {
        suspend();
    }
    if (controller_)
    {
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
    if (liveWrappers.fetch_sub(1) == 1)
    {
        if (auto action = lastWrapperClosed.load())
        {
            action();
        }
    }
}

void Vst2Wrapper::setupBuses()
{
    auto read = [this](BusDirection direction, std::vector<Bus>& buses)
    {
        buses.clear();
        int32_t total = 0;
        const int32 count = component_->getBusCount(kAudio, direction);
        for (int32 i = 0; i < count; ++i)
        {
            BusInfo info{};
            if (component_->getBusInfo(kAudio, direction, i, info) != kResultOk)
            {
                info = BusInfo{};
            }
            // Every bus is offered to the host, auxiliary ones too: the effect's channels are all
            // of the processor's channels, in bus order.
            component_->activateBus(kAudio, direction, i, 1);
            buses.push_back({std::max<int32>(0, info.channelCount)});
            total += buses.back().channels;
        }
        return total;
    };
    effect_.numInputs = read(kInput, inputBuses_);
    effect_.numOutputs = read(kOutput, outputBuses_);
    hasEventInput_ = component_->getBusCount(kEvent, kInput) > 0;
    if (hasEventInput_)
    {
        component_->activateBus(kEvent, kInput, 0, 1);
    }
}

void Vst2Wrapper::readMidiAssignments()
{
    midiMap_.assign(static_cast<std::size_t>(kMidiBuses * kMidiChannels * kMidiControllers), -1);
    if (!midiMapping_)
    {
        return;
    }
    const int32 buses = std::min<int32>(kMidiBuses, component_->getBusCount(kEvent, kInput));
    for (int32 bus = 0; bus < buses; ++bus)
    {
        for (int16 channel = 0; channel < kMidiChannels; ++channel)
        {
            for (int16 number = 0; number < kMidiControllers; ++number)
            {
                ParamID id = 0;
                if (midiMapping_->getMidiControllerAssignment(bus, channel, number, id) != kResultOk)
                {
                    continue;
                }
                midiMap_[static_cast<std::size_t>((bus * kMidiChannels + channel) * kMidiControllers +
                                                  number)] = id;
                const auto assigned = static_cast<int32_t>(id);
                // Each id once, however often the assignments are read again.
                if (channel == 0 &&
                    std::find(midiAssignedParameterIds_.begin(), midiAssignedParameterIds_.end(), assigned) ==
                        midiAssignedParameterIds_.end())
                {
                    midiAssignedParameterIds_.push_back(assigned);
                }
            }
        }
    }
}

void Vst2Wrapper::setupParameters()
{
    parameterIds_.clear();
    hasProgramParameter_ = false;
    const int32 count = controller_->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info{};
        if (controller_->getParameterInfo(i, info) != kResultOk)
        {
            continue;
        }
        if (info.flags & ParameterInfo::kIsProgramChange)
        {
            if (!hasProgramParameter_)
            {
                hasProgramParameter_ = true;
                programParameterId_ = info.id;
                programParameterUnit_ = info.unitId;
            }
            continue;
        }
        if (info.flags & (ParameterInfo::kIsBypass | ParameterInfo::kIsReadOnly))
        {
            continue;
        }
        if (std::find(midiAssignedParameterIds_.begin(), midiAssignedParameterIds_.end(),
                      static_cast<int32_t>(info.id)) != midiAssignedParameterIds_.end())
        {
            continue;
        }
        parameterIds_.push_back(info.id);
    }
    effect_.numParams = static_cast<int32_t>(parameterIds_.size());
}

void Vst2Wrapper::setupPrograms()
{
    programListId_ = -1;
    effect_.numPrograms = 0;
    if (!unitInfo_ || !hasProgramParameter_)
    {
        return;
    }
    // The program list of the program parameter's unit, else the first list.
    const int32 units = unitInfo_->getUnitCount();
    for (int32 i = 0; i < units; ++i)
    {
        UnitInfo unit{};
        if (unitInfo_->getUnitInfo(i, unit) == kResultOk && unit.id == programParameterUnit_)
        {
            programListId_ = unit.programListId;
        }
    }
    const int32 lists = unitInfo_->getProgramListCount();
    for (int32 i = 0; i < lists; ++i)
    {
        ProgramListInfo list{};
        if (unitInfo_->getProgramListInfo(i, list) != kResultOk)
        {
            continue;
        }
        if (programListId_ < 0 || list.id == programListId_)
        {
            programListId_ = list.id;
            effect_.numPrograms = std::max<int32>(0, list.programCount);
            return;
        }
    }
    programListId_ = -1;
}

void Vst2Wrapper::setupEditor()
{
    if (auto view = Ptr<IPlugView>::adopt(controller_->createView(kEditorViewType)))
    {
        if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultOk)
        {
            effect_.flags |= vst2::effFlagsHasEditor;
        }
    }
}

int32_t Vst2Wrapper::indexOfParameter(ParamID id) const
{
    const auto it = std::find(parameterIds_.begin(), parameterIds_.end(), id);
    return it == parameterIds_.end() ? -1 : static_cast<int32_t>(it - parameterIds_.begin());
}

bool Vst2Wrapper::programParameterInfo(ParameterInfo& info)
{
    const int32 count = controller_->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        if (controller_->getParameterInfo(i, info) == kResultOk && info.id == programParameterId_)
        {
            return true;
        }
    }
    return false;
}

void Vst2Wrapper::queueBoth(ParamID id, double value)
{
    controllerTransfer_.addChange(id, value, 0);
    processorTransfer_.addChange(id, value, 0);
}

tresult Vst2Wrapper::queryInterface(const TUID iid, void** obj)
{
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

tresult Vst2Wrapper::beginEdit(ParamID id)
{
    const int32_t index = indexOfParameter(id);
    if (index >= 0)
    {
        callHost(vst2::audioMasterBeginEdit, index);
    }
    return kResultOk;
}

tresult Vst2Wrapper::performEdit(ParamID id, ParamValue valueNormalized)
{
    if (hasProgramParameter_ && id == programParameterId_)
    {
        ParameterInfo info{};
        if (programParameterInfo(info) && info.stepCount > 0)
        {
            currentProgram_ = static_cast<int32_t>((info.stepCount - 1) * valueNormalized + 0.5);
            callHost(vst2::audioMasterUpdateDisplay);
        }
        return kResultOk;
    }
    const int32_t index = indexOfParameter(id);
    if (index >= 0)
    {
        callHost(vst2::audioMasterAutomate, index, 0, nullptr, static_cast<float>(valueNormalized));
    }
    processorTransfer_.addChange(id, valueNormalized, 0);
    return kResultOk;
}

tresult Vst2Wrapper::endEdit(ParamID id)
{
    const int32_t index = indexOfParameter(id);
    if (index >= 0)
    {
        callHost(vst2::audioMasterEndEdit, index);
    }
    return kResultOk;
}

tresult Vst2Wrapper::restartComponent(int32 flags)
{
    if (flags & kLatencyChanged)
    {
        effect_.initialDelay = static_cast<int32_t>(processor_->getLatencySamples());
        callHost(vst2::audioMasterIOChanged);
    }
    if (flags & kMidiCCAssignmentChanged)
    {
        readMidiAssignments();
    }
    if (flags & kParamTitlesChanged)
    {
        setupPrograms();
    }
    if (flags & (kParamValuesChanged | kParamTitlesChanged))
    {
        callHost(vst2::audioMasterUpdateDisplay);
    }
    return kResultOk;
}

void Vst2Wrapper::discardAndBlockParameterChanges()
{
    processorTransfer_.removeChanges();
    controllerTransfer_.removeChanges();
    parameterBlockCounter_.store(-1);
}

void Vst2Wrapper::scheduleParameterUnblock()
{
    parameterBlockCounter_.store(kUnblockTicks);
}

bool Vst2Wrapper::OnTimer()
{
    onTimer();
    return true;
}

void Vst2Wrapper::onTimer()
{
    if (!controller_)
    {
        return;
    }
    ParameterChangeTransfer::Change change;
    while (outputTransfer_.getNextChange(change))
    {
        controller_->setParamNormalized(change.id, change.value);
    }
    while (controllerTransfer_.getNextChange(change))
    {
        controller_->setParamNormalized(change.id, change.value);
    }
    // A positive count runs down to 0. A blocked wrapper (-1) stays blocked until an unblock is
    // scheduled; it is left at -1 rather than counted further away, which would end in overflow.
    const int32_t counter = parameterBlockCounter_.load();
    if (counter > 0)
    {
        parameterBlockCounter_.store(counter - 1);
    }
}

void Vst2Wrapper::setParameter(int32_t index, float value)
{
    if (parameterBlockCounter_.load() != 0 || !controller_)
    {
        return;
    }
    if (index >= 0 && index < static_cast<int32_t>(parameterIds_.size()))
    {
        queueBoth(parameterIds_[static_cast<std::size_t>(index)], value);
    }
}

float Vst2Wrapper::getParameter(int32_t index)
{
    if (!controller_ || index < 0 || index >= static_cast<int32_t>(parameterIds_.size()))
    {
        return 0.0f;
    }
    return static_cast<float>(
        controller_->getParamNormalized(parameterIds_[static_cast<std::size_t>(index)]));
}

void Vst2Wrapper::setProgram(int32_t program)
{
    const int64_t now = clock_();
    if (now - lastSetChunkTime_ < kProgramGateAfterChunk ||
        now - constructionTime_ < kProgramGateAfterConstruction)
    {
        return;
    }
    if (!hasProgramParameter_ || !controller_ || program < 0)
    {
        return;
    }
    currentProgram_ = program;
    ParameterInfo info{};
    if (!programParameterInfo(info))
    {
        return;
    }
    const int32 steps = info.stepCount;
    if (steps > 0 && program < steps)
    {
        // With one program the only value is 0.
        const double value = steps > 1 ? static_cast<double>(program) / (steps - 1) : 0.0;
        queueBoth(programParameterId_, value);
    }
}

int32_t Vst2Wrapper::getChunk(void** data, bool)
{
    if (!data)
    {
        return 0;
    }
    *data = nullptr;
    auto processorState = Ptr<MemoryStream>::adopt(new MemoryStream);
    auto controllerState = Ptr<MemoryStream>::adopt(new MemoryStream);
    if (component_->getState(processorState.get()) != kResultOk)
    {
        processorState = Ptr<MemoryStream>::adopt(new MemoryStream);
    }
    if (controller_->getState(controllerState.get()) != kResultOk)
    {
        controllerState = Ptr<MemoryStream>::adopt(new MemoryStream);
    }
    const std::string& a = processorState->bytes();
    const std::string& b = controllerState->bytes();
    if (a.empty() && b.empty())
    {
        return 0;
    }
    if (a.size() + b.size() + 16 > static_cast<std::size_t>(INT32_MAX))
    {
        return 0;
    }
    chunk_.clear();
    putLittleEndian64(chunk_, a.size());
    putLittleEndian64(chunk_, b.size());
    chunk_ += a;
    chunk_ += b;
    *data = chunk_.data();
    return static_cast<int32_t>(chunk_.size());
}

int32_t Vst2Wrapper::setChunk(const void* data, int32_t size, bool)
{
    processorTransfer_.removeChanges();
    controllerTransfer_.removeChanges();
    if (!data || size < 16)
    {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint64_t processorSize = readLittleEndian64(bytes);
    const uint64_t controllerSize = readLittleEndian64(bytes + 8);
    const uint64_t available = static_cast<uint64_t>(size) - 16;
    // A chunk whose sizes claim more than it holds is not ours (or is cut short): it changes nothing.
    if (processorSize > available || controllerSize > available - processorSize)
    {
        return 0;
    }
    const std::string_view processorState(reinterpret_cast<const char*>(bytes + 16), processorSize);
    const std::string_view controllerState(reinterpret_cast<const char*>(bytes + 16 + processorSize),
                                           controllerSize);
    component_->setState(Ptr<MemoryStream>::adopt(new MemoryStream(processorState)).get());
    controller_->setComponentState(Ptr<MemoryStream>::adopt(new MemoryStream(processorState)).get());
    controller_->setState(Ptr<MemoryStream>::adopt(new MemoryStream(controllerState)).get());
    lastSetChunkTime_ = clock_();
    return 0;
}

void Vst2Wrapper::resume()
{
    if (active_)
    {
        return;
    }
    ProcessSetup setup{};
    setup.processMode = callHost(vst2::audioMasterGetCurrentProcessLevel) == 4 ? kOffline : kRealtime;
    setup.symbolicSampleSize = kSample32;
    setup.maxSamplesPerBlock = std::max<int32_t>(1, blockSize_);
    setup.sampleRate = sampleRate_;
    processMode_ = setup.processMode;
    processor_->setupProcessing(setup);

    auto layout = [](const std::vector<Bus>& buses, std::vector<AudioBusBuffers>& buffers,
                     std::vector<float*>& channels)
    {
        int32_t total = 0;
        for (const Bus& bus : buses)
        {
            total += bus.channels;
        }
        channels.assign(static_cast<std::size_t>(total), nullptr);
        buffers.assign(buses.size(), AudioBusBuffers{});
        int32_t first = 0;
        for (std::size_t i = 0; i < buses.size(); ++i)
        {
            buffers[i].numChannels = buses[i].channels;
            buffers[i].channelBuffers32 = channels.data() + first;
            first += buses[i].channels;
        }
    };
    layout(inputBuses_, inputBuffers_, inputChannels_);
    layout(outputBuses_, outputBuffers_, outputChannels_);

    component_->setActive(1);
    processor_->setProcessing(1);
    effect_.initialDelay = static_cast<int32_t>(processor_->getLatencySamples());
    active_ = true;
}

void Vst2Wrapper::suspend()
{
    if (!active_)
    {
        return;
    }
    processor_->setProcessing(0);
    component_->setActive(0);
    active_ = false;
}

void Vst2Wrapper::processReplacing(float** inputs, float** outputs, int32_t sampleFrames)
{
    if (!active_ || sampleFrames <= 0 || !outputs)
    {
        silence(outputs, effect_.numOutputs, sampleFrames);
        inputChanges_->clear();
        inputEvents_->clear();
        return;
    }
    processorTransfer_.transferChangesTo(*inputChanges_.get());
    updateProcessContext();

    // A host that gives more than the block size it announced gets it in pieces; the block's
    // events and parameter changes go with the first piece.
    for (int32_t done = 0; done < sampleFrames;)
    {
        const int32_t n = std::min(sampleFrames - done, std::max<int32_t>(1, blockSize_));
        for (std::size_t c = 0; c < inputChannels_.size(); ++c)
        {
            inputChannels_[c] = inputs && inputs[c] ? inputs[c] + done : nullptr;
        }
        for (std::size_t c = 0; c < outputChannels_.size(); ++c)
        {
            outputChannels_[c] = outputs[c] ? outputs[c] + done : nullptr;
        }
        ProcessData data{};
        data.processMode = processMode_;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numInputs = static_cast<int32>(inputBuffers_.size());
        data.numOutputs = static_cast<int32>(outputBuffers_.size());
        data.inputs = inputBuffers_.data();
        data.outputs = outputBuffers_.data();
        data.inputParameterChanges = inputChanges_.get();
        data.outputParameterChanges = outputChanges_.get();
        data.inputEvents = hasEventInput_ ? inputEvents_.get() : nullptr;
        data.processContext = &processContext_;
        if (processor_->process(data) != kResultOk)
        {
            for (std::size_t c = 0; c < outputChannels_.size(); ++c)
            {
                if (outputChannels_[c])
                {
                    std::fill_n(outputChannels_[c], n, 0.0f);
                }
            }
        }
        inputChanges_->clear();
        inputEvents_->clear();
        processContext_.projectTimeSamples += n;
        done += n;
    }

    // The processor's output changes reach the controller on the next tick.
    for (int32 i = 0; i < outputChanges_->getParameterCount(); ++i)
    {
        IParamValueQueue* queue = outputChanges_->getParameterData(i);
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue && queue->getPointCount() > 0 &&
            queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
        {
            outputTransfer_.addChange(queue->getParameterId(), value, 0);
        }
    }
    outputChanges_->clear();
}

void Vst2Wrapper::updateProcessContext()
{
    constexpr int32_t wanted = vst2::kVstNanosValid | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                               vst2::kVstBarsValid | vst2::kVstCyclePosValid | vst2::kVstTimeSigValid |
                               vst2::kVstSmpteValid | vst2::kVstClockValid;
    const auto* time =
        reinterpret_cast<const vst2::VstTimeInfo*>(callHost(vst2::audioMasterGetTime, 0, wanted));
    ProcessContext& c = processContext_;
    c = ProcessContext{};
    c.sampleRate = sampleRate_;
    if (!time)
    {
        return;
    }
    c.sampleRate = time->sampleRate > 0.0 ? time->sampleRate : sampleRate_;
    c.projectTimeSamples = static_cast<TSamples>(time->samplePos);
    if (time->flags & vst2::kVstTransportPlaying)
    {
        c.state |= ProcessContext::kPlaying;
    }
    if (time->flags & vst2::kVstTransportCycleActive)
    {
        c.state |= ProcessContext::kCycleActive;
    }
    if (time->flags & vst2::kVstTransportRecording)
    {
        c.state |= ProcessContext::kRecording;
    }
    if (time->flags & vst2::kVstNanosValid)
    {
        c.state |= ProcessContext::kSystemTimeValid;
        c.systemTime = static_cast<int64>(time->nanoSeconds);
    }
    if (time->flags & vst2::kVstPpqPosValid)
    {
        c.state |= ProcessContext::kProjectTimeMusicValid;
        c.projectTimeMusic = time->ppqPos;
    }
    if (time->flags & vst2::kVstTempoValid)
    {
        c.state |= ProcessContext::kTempoValid;
        c.tempo = time->tempo;
    }
    if (time->flags & vst2::kVstBarsValid)
    {
        c.state |= ProcessContext::kBarPositionValid;
        c.barPositionMusic = time->barStartPos;
    }
    if (time->flags & vst2::kVstCyclePosValid)
    {
        c.state |= ProcessContext::kCycleValid;
        c.cycleStartMusic = time->cycleStartPos;
        c.cycleEndMusic = time->cycleEndPos;
    }
    if (time->flags & vst2::kVstTimeSigValid)
    {
        c.state |= ProcessContext::kTimeSigValid;
        c.timeSigNumerator = time->timeSigNumerator;
        c.timeSigDenominator = time->timeSigDenominator;
    }
    if (time->flags & vst2::kVstClockValid)
    {
        c.state |= ProcessContext::kClockValid;
        c.samplesToNextClock = time->samplesToNextClock;
    }
}

VstIntPtr Vst2Wrapper::processEvents(const vst2::VstEvents* events)
{
    if (!events || !hasEventInput_)
    {
        return 0;
    }
    for (int32_t i = 0; i < events->numEvents; ++i)
    {
        const vst2::VstEvent* event = events->events[i];
        if (!event)
        {
            continue;
        }
        if (event->type == vst2::kVstMidiType)
        {
            convertMidi(*reinterpret_cast<const vst2::VstMidiEvent*>(event));
        }
        else if (event->type == vst2::kVstSysExType)
        {
            const auto& sysex = *reinterpret_cast<const vst2::VstMidiSysexEvent*>(event);
            if (!sysex.sysexDump || sysex.dumpBytes <= 0)
            {
                continue;
            }
            Event e{};
            e.sampleOffset = std::max<int32_t>(0, sysex.deltaFrames);
            e.type = Event::kDataEvent;
            e.data.type = DataEvent::kMidiSysEx;
            e.data.size = static_cast<uint32>(sysex.dumpBytes);
            // The host's bytes stay valid until the next process call, which reads them.
            e.data.bytes = reinterpret_cast<const uint8*>(sysex.sysexDump);
            inputEvents_->addEvent(e);
        }
    }
    return 1;
}

void Vst2Wrapper::convertMidi(const vst2::VstMidiEvent& midi)
{
    const auto status = static_cast<uint8_t>(midi.midiData[0]);
    const auto data1 = static_cast<uint8_t>(midi.midiData[1] & 0x7F);
    const auto data2 = static_cast<uint8_t>(midi.midiData[2] & 0x7F);
    const int16 channel = status & 0x0F;
    const int32 offset = std::max<int32_t>(0, midi.deltaFrames);

    auto controller = [&](int32_t number, double value)
    {
        const int64_t id = midiMap_[static_cast<std::size_t>(channel * kMidiControllers + number)];
        if (id < 0)
        {
            return;
        }
        int32 index = 0;
        if (IParamValueQueue* queue = inputChanges_->addParameterData(static_cast<ParamID>(id), index))
        {
            queue->addPoint(offset, value, index);
        }
    };

    Event e{};
    e.sampleOffset = offset;
    e.flags = Event::kIsLive;
    switch (status & 0xF0)
    {
    case 0x90:
        if (data2 > 0)
        {
            e.type = Event::kNoteOnEvent;
            e.noteOn = {channel, static_cast<int16>(data1), 0.0f, data2 / 127.0f, 0, -1};
            inputEvents_->addEvent(e);
            return;
        }
        [[fallthrough]]; // a note-on of velocity 0 is a note-off
    case 0x80:
        e.type = Event::kNoteOffEvent;
        e.noteOff = {channel, static_cast<int16>(data1),
                     (status & 0xF0) == 0x80 ? data2 / 127.0f
                                             : static_cast<uint8_t>(midi.noteOffVelocity) / 127.0f,
                     -1, 0.0f};
        inputEvents_->addEvent(e);
        return;
    case 0xA0:
        e.type = Event::kPolyPressureEvent;
        e.polyPressure = {channel, static_cast<int16>(data1), data2 / 127.0f, -1};
        inputEvents_->addEvent(e);
        return;
    case 0xB0:
        controller(data1, data2 / 127.0);
        return;
    case 0xD0:
        controller(kAfterTouch, data1 / 127.0);
        return;
    case 0xE0:
        controller(kPitchBend, ((data2 << 7) | data1) / 16383.0);
        return;
    default:
        return;
    }
}

bool Vst2Wrapper::copyParameterText(int32_t index, char* text, int32_t capacity, bool name)
{
    if (!text)
    {
        return false;
    }
    text[0] = 0;
    if (index < 0 || index >= static_cast<int32_t>(parameterIds_.size()))
    {
        return false;
    }
    const ParamID id = parameterIds_[static_cast<std::size_t>(index)];
    if (name)
    {
        const int32 count = controller_->getParameterCount();
        for (int32 i = 0; i < count; ++i)
        {
            ParameterInfo info{};
            if (controller_->getParameterInfo(i, info) == kResultOk && info.id == id)
            {
                copyUtf8(text, static_cast<std::size_t>(capacity), textView(info.title));
                return true;
            }
        }
        return false;
    }
    String128 display{};
    if (controller_->getParamStringByValue(id, controller_->getParamNormalized(id), display) != kResultOk)
    {
        return false;
    }
    copyUtf8(text, static_cast<std::size_t>(capacity), textView(display));
    return true;
}

VstIntPtr Vst2Wrapper::pinProperties(BusDirection direction, int32_t index, vst2::VstPinProperties* pin)
{
    if (!pin || index < 0)
    {
        return 0;
    }
    const std::vector<Bus>& buses = direction == kInput ? inputBuses_ : outputBuses_;
    int32_t first = 0;
    for (std::size_t b = 0; b < buses.size(); ++b)
    {
        if (index < first + buses[b].channels)
        {
            BusInfo info{};
            component_->getBusInfo(kAudio, direction, static_cast<int32>(b), info);
            std::u16string label(textView(info.name));
            if (buses[b].channels > 1)
            {
                label += u" " + decodeUtf8(std::to_string(index - first + 1));
            }
            *pin = vst2::VstPinProperties{};
            copyUtf8(pin->label, sizeof(pin->label), label);
            copyUtf8(pin->shortLabel, sizeof(pin->shortLabel), label);
            pin->flags = vst2::kVstPinIsActive | (buses[b].channels == 2 ? vst2::kVstPinIsStereo : 0);
            pin->arrangementType = buses[b].channels == 2 ? 1 : 0;
            return 1;
        }
        first += buses[b].channels;
    }
    return 0;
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
        return hasEventInput_ ? 1 : -1;
    }
    if (what == "plugAsChannelInsert" || what == "plugAsSend")
    {
        return 1;
    }
    return 0;
}

VstIntPtr Vst2Wrapper::editorRect(void* ptr)
{
    if (!ptr)
    {
        return 0;
    }
    auto** rect = static_cast<vst2::ERect**>(ptr);
    *rect = nullptr;
    if (!editor_)
    {
        editor_ = Ptr<IPlugView>::adopt(controller_->createView(kEditorViewType));
    }
    ViewRect size{};
    if (!editor_ || editor_->getSize(&size) != kResultOk)
    {
        return 0;
    }
    editorRect_ = {0, 0, static_cast<int16_t>(size.getHeight()), static_cast<int16_t>(size.getWidth())};
    *rect = &editorRect_;
    return 1;
}

VstIntPtr Vst2Wrapper::openEditor(void* parent)
{
    if (!editor_)
    {
        editor_ = Ptr<IPlugView>::adopt(controller_->createView(kEditorViewType));
    }
    if (!editor_)
    {
        return 0;
    }
    editor_->setFrame(editorFrame_.get());
    if (editor_->attached(parent, kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        editor_->setFrame(nullptr);
        editor_.reset();
        return 0;
    }
    editorOpen_ = true;
    return 1;
}

void Vst2Wrapper::closeEditor()
{
    if (!editor_)
    {
        return;
    }
    if (editorOpen_)
    {
        editor_->removed();
        editorOpen_ = false;
    }
    editor_->setFrame(nullptr);
    editor_.reset();
}

bool Vst2Wrapper::programName(int32_t program, char* text)
{
    if (!text)
    {
        return false;
    }
    text[0] = 0;
    if (!unitInfo_ || programListId_ < 0 || program < 0 || program >= effect_.numPrograms)
    {
        return false;
    }
    String128 name{};
    if (unitInfo_->getProgramName(programListId_, program, name) != kResultOk)
    {
        return false;
    }
    copyUtf8(text, vst2::kVstMaxProgNameLen, textView(name));
    return true;
}

VstIntPtr Vst2Wrapper::dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt)
{
    using namespace vst2;
    switch (opcode)
    {
    case effSetProgram:
        setProgram(static_cast<int32_t>(value));
        return 0;
    case effGetProgram:
        return currentProgram_;
    case effGetProgramName:
        programName(currentProgram_, static_cast<char*>(ptr));
        return 0;
    case effGetProgramNameIndexed:
        return programName(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetParamLabel:
        if (ptr)
        {
            static_cast<char*>(ptr)[0] = 0;
        }
        return 0;
    case effGetParamDisplay:
        copyParameterText(index, static_cast<char*>(ptr), kVstMaxParamStrLen, false);
        return 0;
    case effGetParamName:
        copyParameterText(index, static_cast<char*>(ptr), kVstExtMaxParamStrLen, true);
        return 0;
    case effCanBeAutomated:
        return index >= 0 && index < static_cast<int32_t>(parameterIds_.size()) ? 1 : 0;
    case effString2Parameter:
    {
        if (!ptr || index < 0 || index >= static_cast<int32_t>(parameterIds_.size()))
        {
            return 0;
        }
        std::u16string text = decodeUtf8(static_cast<const char*>(ptr));
        ParamValue normalized = 0.0;
        if (controller_->getParamValueByString(parameterIds_[static_cast<std::size_t>(index)], text.data(),
                                               normalized) != kResultOk)
        {
            return 0;
        }
        setParameter(index, static_cast<float>(normalized));
        return 1;
    }
    case effSetSampleRate:
        if (opt > 0.0f)
        {
            sampleRate_ = opt;
        }
        return 0;
    case effSetBlockSize:
        if (value > 0)
        {
            blockSize_ = static_cast<int32_t>(std::min<VstIntPtr>(value, INT32_MAX));
        }
        return 0;
    case effMainsChanged:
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
        return setChunk(ptr, static_cast<int32_t>(std::clamp<VstIntPtr>(value, 0, INT32_MAX)), index != 0);
    case effProcessEvents:
        return processEvents(static_cast<const VstEvents*>(ptr));
    case effGetInputProperties:
        return pinProperties(kInput, index, static_cast<VstPinProperties*>(ptr));
    case effGetOutputProperties:
        return pinProperties(kOutput, index, static_cast<VstPinProperties*>(ptr));
    case effGetPlugCategory:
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
            copyText(static_cast<char*>(ptr), kVstMaxVendorStrLen,
                     std::string_view(info.vendor, strnlen(info.vendor, sizeof(info.vendor))));
            return 1;
        }
        PClassInfo info{};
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
        return 2400;
    case effGetNumMidiInputChannels:
        return hasEventInput_ ? kMidiChannels : 0;
    default:
        return 0;
    }
}
