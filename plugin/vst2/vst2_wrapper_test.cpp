// The VST 2.4 wrapper around a small processor and controller of the test's own, driven through
// the effect record as a VST 2.4 host drives it, with a recording host callback and a clock the
// test sets.

#include "plugin/vst2/vst2_wrapper.h"

#include "platform/testing/manual_timer_backend.h"

#include "vst/audio_effect.h"
#include "vst/edit_controller_base.h"
#include "vst/memory_stream.h"
#include "vst/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
using namespace vst3;
using vst2::AEffect;
using vst2::VstIntPtr;

// Scales the millisecond counts the tests write into `now`, the value the clock handed to
// Vst2Wrapper::create returns.
constexpr int64_t kMs = 1000000;
// Two distinct class ids: createInstance builds the processor for the first and the controller for
// the second, and getClassInfo reports the first at index 0.
constexpr Uid kProcessorClass = makeUid(0x11111111, 0x22222222, 0x33333333, 0x44444444);
constexpr Uid kControllerClass = makeUid(0x55555555, 0x66666666, 0x77777777, 0x88888888);

// Ids of the controller's parameters; only kGain and kChannelTwoOnly are expected to reach the
// host's parameter list, in that order.
constexpr ParamID kGain = 1;
constexpr ParamID kReadOnly = 2;
constexpr ParamID kBypass = 3;
// Assigned by the controller to controller 8 and to pitch bend on channel index 1 only, so it
// stays in the host list.
constexpr ParamID kChannelTwoOnly = 20;
constexpr ParamID kProgram = 9999;
// Assigned to controller 7 on every channel, which is what keeps it out of the host's parameter
// list.
constexpr ParamID kVolumeCc = 10007;

// One point of a parameter queue as the processor saw it; `= default` equality lets the matchers
// compare whole points, with the value compared exactly.
struct Point
{
    ParamID id;
    int32 offset;
    double value;
    bool operator==(const Point&) const = default;
};

// What the fakes saw; one per test.
struct Record
{
    // Every point of every input queue, across all blocks, in the order the queues listed them.
    std::vector<Point> processorChanges;
    std::vector<Event> events;
    // Values passed to the controller's setParamNormalized; the controller's own edit() goes
    // through performEdit and is not recorded here.
    std::vector<std::pair<ParamID, double>> controllerSets;
    // Bytes handed to the processor's setState; the chunk test reads this to see which part of a
    // chunk went where.
    std::string processorStateSet;
    std::string controllerComponentStateSet;
    std::string controllerStateSet;
    // Makes FakeProcessor::process throw, to check that the wrapper keeps the exception from
    // reaching the host.
    bool throwInProcess = false;
    // Read by createView: while false the controller offers no editor and the effect lacks
    // effFlagsHasEditor.
    bool offerView = false;
    void* viewParent = nullptr;
    std::string viewType;
    // Counts removed() calls, so closing the editor once can be checked to detach the view exactly
    // once.
    int viewRemoved = 0;
    // The frame passed to setFrame; effEditClose is expected to reset it to null.
    IPlugFrame* viewFrame = nullptr;
};

// Reads the stream to its end in 256-byte pieces, stopping at the first failed read or the first
// read that returns zero bytes; an empty stream gives an empty string.
std::string readAll(IBStream* stream)
{
    std::string bytes;
    char buffer[256];
    int32 got = 0;
    while (stream->read(buffer, sizeof(buffer), &got) == kResultOk && got > 0)
    {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Two mono inputs, two mono outputs (the second auxiliary), one event input; each output is twice
// its input.
class FakeProcessor : public AudioEffect
{
public:
    // The processor names its controller class, through which the wrapper can find the controller
    // that FakeFactory builds.
    explicit FakeProcessor(Record& record) : record_(record) { setControllerClass(kControllerClass); }

    tresult initialize(FUnknown* context) override
    {
        // The base is initialized first and its result returned even though buses are added after
        // it.
        const tresult result = AudioEffect::initialize(context);
        // Two inputs and two outputs, each mono; the auxiliary buses are expected to count in
        // numInputs and numOutputs too.
        addAudioInput(u"In A", SpeakerArr::kMono);
        addAudioInput(u"In B", SpeakerArr::kMono, kAux);
        addAudioOutput(u"Out A", SpeakerArr::kMono);
        addAudioOutput(u"Out B", SpeakerArr::kMono, kAux);
        addEventInput(u"MIDI");
        return result;
    }
    tresult setState(IBStream* state) override
    {
        record_.processorStateSet = readAll(state);
        return kResultOk;
    }
    tresult getState(IBStream* state) override
    {
        // Fixed bytes, 15 long, so a chunk's layout can be checked byte for byte.
        const std::string bytes = "processor-state";
        return state->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), nullptr);
    }
    tresult process(ProcessData& data) override
    {
        // Thrown before any output is written, so the expected silence has to come from the
        // wrapper.
        if (record_.throwInProcess)
        {
            throw std::runtime_error("fails");
        }
        // Output bus b is filled from input bus b, channel 0, so with the test's 0.25 inputs every
        // written sample is 0.5.
        for (int32 b = 0; b < data.numOutputs; ++b)
        {
            for (int32 i = 0; i < data.numSamples; ++i)
            {
                data.outputs[b].channelBuffers32[0][i] = 2.0f * data.inputs[b].channelBuffers32[0][i];
            }
        }
        // Every point of every queue is recorded with its sample offset, which is how tests see
        // what the wrapper delivered and at which offset.
        if (IParameterChanges* changes = data.inputParameterChanges)
        {
            for (int32 q = 0; q < changes->getParameterCount(); ++q)
            {
                IParamValueQueue* queue = changes->getParameterData(q);
                for (int32 p = 0; p < queue->getPointCount(); ++p)
                {
                    Point point{queue->getParameterId(), 0, 0.0};
                    queue->getPoint(p, point.offset, point.value);
                    record_.processorChanges.push_back(point);
                }
            }
        }
        if (IEventList* events = data.inputEvents)
        {
            for (int32 i = 0; i < events->getEventCount(); ++i)
            {
                Event e{};
                events->getEvent(i, e);
                record_.events.push_back(e);
            }
        }
        // Each block posts kReadOnly = 0.75 as an output change; the wrapper is expected to pass
        // it on to the controller on a timer tick.
        if (IParameterChanges* out = data.outputParameterChanges)
        {
            int32 index = 0;
            if (IParamValueQueue* queue = out->addParameterData(kReadOnly, index))
            {
                queue->addPoint(0, 0.75, index);
            }
        }
        return kResultOk;
    }

private:
    Record& record_;
};

// An editor view that records how it is embedded.
class FakeView : public RefCounted, public IPlugView
{
public:
    // Holds the test's record only, so any number of views can be built from one record.
    explicit FakeView(Record& record) : record_(record) {}
    tresult queryInterface(const TUID iid, void** obj) override
    {
        return findInterface<IPlugView>(this, iid, obj) ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }
    tresult isPlatformTypeSupported(FIDString type) override
    {
        // Only the native platform type is accepted, which effEditOpen is expected to request.
        return std::strcmp(type, kPlatformTypeNative) == 0 ? kResultOk : kResultFalse;
    }
    tresult attached(void* parent, FIDString type) override
    {
        record_.viewParent = parent;
        record_.viewType = type;
        return kResultOk;
    }
    tresult removed() override
    {
        ++record_.viewRemoved;
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultOk; }
    tresult onKeyDown(char16, int16, int16) override { return kResultOk; }
    tresult onKeyUp(char16, int16, int16) override { return kResultOk; }
    tresult getSize(ViewRect* size) override
    {
        *size = {0, 0, 955, 679};
        return kResultOk;
    }
    tresult onSize(ViewRect*) override { return kResultOk; }
    tresult onFocus(TBool) override { return kResultOk; }
    // Recording the frame lets the test call resizeView on it as the editor would, and then see it
    // set back to null on close.
    tresult setFrame(IPlugFrame* frame) override
    {
        record_.viewFrame = frame;
        return kResultOk;
    }
    tresult canResize() override { return kResultFalse; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }

private:
    Record& record_;
};

class FakeController : public EditController, public IMidiMapping, public IUnitInfo
{
public:
    FakeController(Record& record, int32 programs) : record_(record), programs_(programs) {}

    tresult initialize(FUnknown* context) override
    {
        // Parameters are added after the base initialize; their flags decide which ones the
        // wrapper hides from the host.
        const tresult result = EditController::initialize(context);
        addParameter(kGain, u"Gain of the whole thing", 0.0, 1.0, 0.5);
        // Read-only: expected to be left out of the host list, though the processor still writes
        // it as an output.
        addParameter(kReadOnly, u"Meter", 0.0, 1.0, 0.0, {}, 0, ParameterInfo::kIsReadOnly);
        // Flagged as bypass, which is expected to keep it out of the host list.
        addParameter(kBypass, u"Bypass", 0.0, 1.0, 0.0, {}, 1,
                     ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
        // As the plug-in's controller numbers programs: n programs are n - 1 steps.
        addParameter(kProgram, u"Program", 0.0, std::max(0, programs_ - 1), 0.0, {},
                     std::max(0, programs_ - 1),
                     ParameterInfo::kCanAutomate | ParameterInfo::kIsProgramChange);
        // Same 0..1 range as gain; only its channel-specific MIDI assignment sets it apart.
        addParameter(kChannelTwoOnly, u"Cutoff", 0.0, 1.0, 0.0);
        addParameter(kVolumeCc, u"CC 7", 0.0, 1.0, 0.0);
        return result;
    }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Answers the two extra interfaces itself and leaves every other id to the base class.
        if (findInterface<IMidiMapping, IUnitInfo>(this, iid, obj))
        {
            return kResultOk;
        }
        return EditController::queryInterface(iid, obj);
    }
    uint32 addRef() override { return EditController::addRef(); }
    uint32 release() override { return EditController::release(); }

    // The wrapper is expected to pass the processor's state here as well, so it is recorded
    // separately from setState.
    tresult setComponentState(IBStream* state) override
    {
        record_.controllerComponentStateSet = readAll(state);
        return kResultOk;
    }
    tresult setState(IBStream* state) override
    {
        record_.controllerStateSet = readAll(state);
        return kResultOk;
    }
    tresult getState(IBStream* state) override
    {
        const std::string bytes = "ctl";
        return state->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), nullptr);
    }
    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        // Recorded before the base call, so values that reach the controller are logged even when
        // the base stores nothing new.
        record_.controllerSets.emplace_back(id, value);
        return EditController::setParamNormalized(id, value);
    }

    // Controller 7 drives kVolumeCc on every channel; controller 8 drives kChannelTwoOnly on
    // channel 2 (index 1) only.
    tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber number,
                                        ParamID& id) override
    {
        // Only the first event bus carries assignments; any other bus answers kResultFalse.
        if (busIndex != 0)
        {
            return kResultFalse;
        }
        if (number == 7)
        {
            id = kVolumeCc;
            return kResultOk;
        }
        // Both controller 8 and pitch bend map to the same parameter, on channel index 1 only; the
        // pitch-bend test reads the value through it.
        if ((number == 8 || number == kPitchBend) && channel == 1)
        {
            id = kChannelTwoOnly;
            return kResultOk;
        }
        return kResultFalse;
    }

    // One root unit with program list 0, which is how the wrapper is expected to find the program
    // names.
    int32 getUnitCount() override { return 1; }
    tresult getUnitInfo(int32, UnitInfo& info) override
    {
        info = UnitInfo{};
        info.id = kRootUnitId;
        info.parentUnitId = -1;
        info.programListId = 0;
        return kResultOk;
    }
    int32 getProgramListCount() override { return 1; }
    tresult getProgramListInfo(int32 index, ProgramListInfo& info) override
    {
        if (index != 0)
        {
            return kResultFalse;
        }
        info = ProgramListInfo{};
        info.id = 0;
        // The program count comes from the constructor, and the effect's numPrograms is expected
        // to equal it.
        info.programCount = programs_;
        return kResultOk;
    }
    tresult getProgramName(ProgramListID, int32 index, String128 name) override
    {
        // Indexes outside 0..programs_ - 1 fail, which effGetProgramNameIndexed is expected to
        // answer with 0.
        if (index < 0 || index >= programs_)
        {
            return kResultFalse;
        }
        // Index 1 has a name longer than the host's program-name field, to check that the wrapper
        // cuts it.
        copyText(name, 128, index == 1 ? u"A program name longer than twenty-three" : u"Init");
        return kResultOk;
    }
    tresult getProgramInfo(ProgramListID, int32, CString, String128) override { return kResultFalse; }
    tresult hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult getProgramPitchName(ProgramListID, int32, int16, String128) override { return kResultFalse; }
    UnitID getSelectedUnit() override { return kRootUnitId; }
    tresult selectUnit(UnitID) override { return kResultOk; }
    tresult getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) override { return kResultFalse; }
    tresult setUnitProgramData(int32, int32, IBStream*) override { return kResultOk; }

    IPlugView* createView(FIDString name) override
    {
        // A new view only when the test asked for one and the host wants the editor type;
        // otherwise the effect reports no editor.
        return record_.offerView && std::strcmp(name, kEditorViewType) == 0 ? new FakeView(record_) : nullptr;
    }

    // The controller's own edits, as its parameters would make them.
    tresult edit(ParamID id, ParamValue value) { return performEdit(id, value); }

private:
    Record& record_;
    int32 programs_;
};

class FakeFactory : public IPluginFactory
{
public:
    FakeFactory(Record& record, int32 programs) : record_(record), programs_(programs) {}

    tresult queryInterface(const TUID iid, void** obj) override
    {
        return findInterface<IPluginFactory>(this, iid, obj) ? kResultOk : kNoInterface;
    }
    // Returns a constant instead of counting; the fixture's unique_ptr alone owns the factory.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        *info = PFactoryInfo{};
        // Fills the vendor string, which effGetVendorString is expected to return as it stands.
        copyText(info->vendor, "Test Vendor");
        return kResultOk;
    }
    int32 countClasses() override { return 2; }
    tresult getClassInfo(int32 index, PClassInfo* info) override
    {
        *info = PClassInfo{};
        // Index 0 is the processor class; both entries share one name longer than the host's
        // effect-name field.
        copyUid(info->cid, index == 0 ? kProcessorClass.bytes : kControllerClass.bytes);
        copyText(info->name, "Test Effect With A Long Name Indeed");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        FUnknown* object = nullptr;
        // An unknown class id builds nothing and returns kNoInterface.
        if (uidEqual(cid, kProcessorClass))
        {
            object = static_cast<IComponent*>(new FakeProcessor(record_));
        }
        else if (uidEqual(cid, kControllerClass))
        {
            // The last controller built is kept in a public raw pointer so tests can call edit()
            // and setParamNormalized on it directly.
            controller = new FakeController(record_, programs_);
            object = static_cast<IEditController*>(controller);
        }
        if (!object)
        {
            return kNoInterface;
        }
        // The requested interface is taken first, and only after that is the creation reference
        // released.
        const tresult result = object->queryInterface(iid, obj);
        object->release();
        return result;
    }

    // Null until the wrapper asks for the controller class; ControllerProgramEdit… asserts it is
    // set after open().
    FakeController* controller = nullptr;

private:
    Record& record_;
    int32 programs_;
};

// One host callback as recorded: opcode, index and the float argument, which is enough to check
// automation calls.
struct HostCall
{
    int32_t opcode;
    int32_t index;
    float opt;
};

// The host side: records every call; answers its version and its transport.
std::vector<HostCall>* hostCalls = nullptr;
// Zero-filled transport answer; audioMasterGetTime returns its address, so it has to stay alive as
// long as the effect.
vst2::VstTimeInfo hostTime{};

VstIntPtr hostCallback(AEffect*, int32_t opcode, int32_t index, VstIntPtr, void*, float opt)
{
    // The recorder is only used while a test has set it; the threaded test clears it, and the
    // other opcodes are still answered.
    if (hostCalls)
    {
        hostCalls->push_back({opcode, index, opt});
    }
    if (opcode == vst2::audioMasterVersion)
    {
        // The host version the effect is expected to learn; effGetVstVersion is also expected to
        // report 2400.
        return 2400;
    }
    if (opcode == vst2::audioMasterGetTime)
    {
        return reinterpret_cast<VstIntPtr>(&hostTime);
    }
    return 0;
}

class Vst2WrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder and the manual timer backend are set up before any wrapper exists, so calls
        // made during create are captured as well.
        hostCalls = &calls;
        TimerManager::Instance().OfferBackend(timers);
    }
    void TearDown() override
    {
        // The effect is closed while the timer backend is still offered; only after that is the
        // backend withdrawn and the recorder detached.
        close();
        TimerManager::Instance().WithdrawBackend(timers.get());
        hostCalls = nullptr;
    }

    void open(int32 programs = 5)
    {
        factory = std::make_unique<FakeFactory>(record, programs);
        wrapper =
            Vst2Wrapper::create(factory.get(), kProcessorClass, 0x1234, hostCallback, [this] { return now; });
        // An ASSERT in a helper only returns from the helper, so a null wrapper still leaves the
        // test body running with `effect` null.
        ASSERT_NE(wrapper, nullptr);
        effect = wrapper->getAeffect();
    }
    void close()
    {
        if (effect)
        {
            // effClose is sent through the dispatcher as a host would; clearing both pointers
            // makes a second call do nothing.
            dispatch(vst2::effClose);
            effect = nullptr;
            wrapper = nullptr;
        }
    }
    VstIntPtr dispatch(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void resume()
    {
        // Sample rate, block size, then mains on, which is the order a host follows before its
        // first processReplacing.
        dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch(vst2::effSetBlockSize, 0, 64);
        dispatch(vst2::effMainsChanged, 0, 1);
    }
    // One block of `n` samples through processReplacing; returns the outputs.
    std::vector<std::vector<float>> process(int32_t n = 16)
    {
        // Inputs hold 0.25 and outputs start at 9.0, so any sample the wrapper leaves unwritten
        // stays visibly 9.0 rather than a plausible value.
        std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<std::size_t>(n), 0.25f));
        std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<std::size_t>(n), 9.0f));
        float* inputs[] = {in[0].data(), in[1].data()};
        float* outputs[] = {out[0].data(), out[1].data()};
        effect->processReplacing(effect, inputs, outputs, n);
        return out;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // Each call fires the manual backend once, which is when queued changes are expected
            // to move between the processor and the controller.
            timers->Fire(50);
        }
    }
    int count(int32_t opcode) const
    {
        int n = 0;
        for (const HostCall& c : calls)
        {
            // Counts opcodes over every call recorded since SetUp, including those made during
            // open().
            n += c.opcode == opcode ? 1 : 0;
        }
        return n;
    }
    std::vector<double> controllerValuesOf(ParamID id) const
    {
        std::vector<double> values;
        // Only values that reached the controller's setParamNormalized, in arrival order, for one
        // parameter.
        for (const auto& [setId, value] : record.controllerSets)
        {
            if (setId == id)
            {
                values.push_back(value);
            }
        }
        return values;
    }

    // Shared with TimerManager while offered; the fixture keeps its own reference so it can fire
    // and withdraw the backend.
    std::shared_ptr<ManualTimerBackend> timers = std::make_shared<ManualTimerBackend>();
    Record record;
    std::vector<HostCall> calls;
    std::unique_ptr<FakeFactory> factory;
    Vst2Wrapper* wrapper = nullptr;
    AEffect* effect = nullptr;
    // The test clock in the units set by kMs; it starts at 0, which is when the wrapper is built.
    int64_t now = 0;
};

TEST_F(Vst2WrapperTest, EffectRecordDescribesTheWrappedPlugIn)
{
    open();
    EXPECT_EQ(effect->magic, vst2::kEffectMagic);
    EXPECT_EQ(effect->uniqueID, 0x1234);
    EXPECT_EQ(effect->numInputs, 2) << "auxiliary buses count too";
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numPrograms, 5);
    EXPECT_TRUE(effect->flags & vst2::effFlagsProgramChunks);
    EXPECT_TRUE(effect->flags & vst2::effFlagsCanReplacing);
    EXPECT_FALSE(effect->flags & vst2::effFlagsHasEditor) << "the controller offers no view";

    char name[64];
    // Filled with 'x' so that a missing terminator would change the compared string.
    std::memset(name, 'x', sizeof(name));
    dispatch(vst2::effGetEffectName, 0, 0, name);
    // The class name is cut to 31 bytes plus a terminator.
    EXPECT_STREQ(name, "Test Effect With A Long Name In") << "cut to 31 bytes";
    dispatch(vst2::effGetVendorString, 0, 0, name);
    EXPECT_STREQ(name, "Test Vendor");
    char programName[vst2::kVstMaxProgNameLen + 8];
    // The name buffer is filled with 'x' beyond the host's limit, so strlen also checks that the
    // terminator is written where the cut ends.
    std::memset(programName, 'x', sizeof(programName));
    EXPECT_EQ(dispatch(vst2::effGetProgramNameIndexed, 1, 0, programName), 1);
    EXPECT_EQ(std::strlen(programName), 23u);
    // Index 5 is past the last of five programs, so getProgramName fails and the dispatcher
    // answers 0.
    EXPECT_EQ(dispatch(vst2::effGetProgramNameIndexed, 5, 0, programName), 0);

    vst2::VstPinProperties pin{};
    ASSERT_EQ(dispatch(vst2::effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Out B");
    // Output 2 does not exist, since only two mono outputs are declared.
    EXPECT_EQ(dispatch(vst2::effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(dispatch(vst2::effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);
    EXPECT_EQ(dispatch(vst2::effGetVstVersion), 2400);
}

TEST_F(Vst2WrapperTest, ParameterListLeavesOutProgramBypassReadOnlyAndChannelOneControllers)
{
    open();
    // Program, bypass and read-only are dropped by their flags, and kVolumeCc because controller 7
    // maps it on channel index 0.
    EXPECT_THAT(wrapper->parameterIds(), ::testing::ElementsAre(kGain, kChannelTwoOnly))
        << "controller 8 is assigned on channel 2 only, controller 7 on channel 1";
    EXPECT_EQ(effect->numParams, 2);

    // Reading the assignments again adds no id twice.
    const std::size_t before = wrapper->midiAssignedParameterIds().size();
    for (int i = 0; i < 3; ++i)
    {
        // Each restart makes the wrapper read the MIDI assignments again; the set is expected to
        // stay the same size each time.
        wrapper->restartComponent(kMidiCCAssignmentChanged);
    }
    EXPECT_EQ(wrapper->midiAssignedParameterIds().size(), before);
    // Only kVolumeCc counts as MIDI-assigned; kChannelTwoOnly, assigned on channel index 1 alone,
    // does not.
    EXPECT_EQ(before, 1u);

    char text[64];
    dispatch(vst2::effGetParamName, 0, 0, text);
    EXPECT_STREQ(text, "Gain of the whole thing");
    // Index 0 is kGain, whose default normalized value is 0.5.
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.5f);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 7), 0.0f) << "outside the list";
}

TEST_F(Vst2WrapperTest, HostParameterReachesProcessorAndControllerAndOutputsReturn)
{
    open();
    resume();
    effect->setParameter(effect, 0, 0.8f);
    // Index 2 lies past the two host parameters, so this write is expected to reach neither
    // processor nor controller.
    effect->setParameter(effect, 2, 0.3f); // outside the list: ignored
    const auto out = process();
    // The 0.8f written by the host arrives widened to double at offset 0, and the ignored write
    // leaves no point.
    EXPECT_THAT(record.processorChanges, ::testing::ElementsAre(Point{kGain, 0, 0.8f}));
    // Twice the 0.25 input on both buses; the auxiliary output is written too.
    EXPECT_FLOAT_EQ(out[0][3], 0.5f);
    EXPECT_FLOAT_EQ(out[1][15], 0.5f);

    ticks(1);
    // Only on a tick does the controller get the host's value, and the processor's output 0.75 for
    // the meter arrives on the same tick.
    EXPECT_THAT(controllerValuesOf(kGain), ::testing::ElementsAre(::testing::DoubleEq(0.8f)));
    EXPECT_THAT(controllerValuesOf(kReadOnly), ::testing::ElementsAre(0.75))
        << "the processor's output change";
}

TEST_F(Vst2WrapperTest, GetParameterAnswersTheHostsValueUntilTheControllerHasIt)
{
    open();
    effect->setParameter(effect, 0, 0.8f);
    // Before any tick the controller still holds 0.5, so the host's value must come from the
    // wrapper's own pending copy.
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.8f) << "before any tick";
    ticks(1);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.8f) << "from the controller";

    // The controller's own edit is the newest value; the host's queued one reaches it later.
    effect->setParameter(effect, 0, 0.6f);
    // Setting the controller's value and then editing it makes 0.3 the newest value, ahead of the
    // host's 0.6 that is still queued.
    factory->controller->setParamNormalized(kGain, 0.3);
    factory->controller->edit(kGain, 0.3);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.3f);
    ticks(1);
    // The tick delivers the queued 0.6, which now becomes the newest value.
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.6f);

    // A preset load drops the host's pending value with its change.
    effect->setParameter(effect, 0, 0.7f);
    // The pending 0.7 is dropped with the block, so the controller's 0.6 is answered again.
    wrapper->discardAndBlockParameterChanges();
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), 0.6f);
}

// A host that writes a value and reads its display at once (an automation lane) sees the value it
// wrote, as getParameter answers it, not the controller's older one.
TEST_F(Vst2WrapperTest, ParameterDisplayShowsTheHostsValueUntilTheControllerHasIt)
{
    open();
    const auto display = [&]
    {
        // One byte more than the host's display limit, zero-filled, so the result is always
        // terminated.
        char text[vst2::kVstMaxParamStrLen + 1] = {};
        dispatch(vst2::effGetParamDisplay, 0, 0, text);
        return std::string(text);
    };
    effect->setParameter(effect, 0, 0.8f);
    // The display shows the host's written value with two decimals before the controller has it.
    EXPECT_EQ(display(), "0.80") << "before any tick";
    ticks(1);
    EXPECT_EQ(display(), "0.80") << "from the controller";
    factory->controller->setParamNormalized(kGain, 0.3);
    factory->controller->edit(kGain, 0.3);
    EXPECT_EQ(display(), "0.30") << "the controller's own edit is the newest";
}

TEST_F(Vst2WrapperTest, MidiBecomesNotesAndControllerParameters)
{
    open();
    resume();
    // Builds a three-byte MIDI event; the status byte's low nibble is the channel index, so 0x91
    // is a note on channel index 1.
    auto midi = [](int32_t delta, int status, int data1, int data2)
    {
        vst2::VstMidiEvent e{};
        e.type = vst2::kVstMidiType;
        e.byteSize = sizeof(vst2::VstMidiEvent);
        e.deltaFrames = delta;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(data1);
        e.midiData[2] = static_cast<char>(data2);
        return e;
    };
    vst2::VstMidiEvent noteOn = midi(5, 0x91, 60, 100);
    // A note-on with velocity 0 is expected to arrive as a note-off.
    vst2::VstMidiEvent noteOff = midi(9, 0x91, 60, 0);
    // Controller 7 at 127 maps to kVolumeCc as 127 / 127 = 1.0, at delta 3.
    vst2::VstMidiEvent volume = midi(3, 0xB0, 7, 127);
    // Controller 8 on channel index 1 maps to kChannelTwoOnly; value 0 gives 0.0 at delta 4.
    vst2::VstMidiEvent cutoff = midi(4, 0xB1, 8, 0);
    // A local layout standing in for the host's event list, with room for four event pointers.
    struct
    {
        int32_t numEvents;
        VstIntPtr reserved;
        vst2::VstEvent* events[4];
    } list{4,
           0,
           {reinterpret_cast<vst2::VstEvent*>(&noteOn), reinterpret_cast<vst2::VstEvent*>(&noteOff),
            reinterpret_cast<vst2::VstEvent*>(&volume), reinterpret_cast<vst2::VstEvent*>(&cutoff)}};
    EXPECT_EQ(dispatch(vst2::effProcessEvents, 0, 0, &list), 1);
    process();

    ASSERT_EQ(record.events.size(), 2u);
    EXPECT_EQ(record.events[0].type, Event::kNoteOnEvent);
    EXPECT_EQ(record.events[0].sampleOffset, 5);
    // Channel index 1 from status 0x91, pitch 60, and velocity scaled as 100 / 127.
    EXPECT_EQ(record.events[0].noteOn.channel, 1);
    EXPECT_EQ(record.events[0].noteOn.pitch, 60);
    EXPECT_FLOAT_EQ(record.events[0].noteOn.velocity, 100 / 127.0f);
    EXPECT_EQ(record.events[1].type, Event::kNoteOffEvent) << "a note-on of velocity 0";
    EXPECT_EQ(record.events[1].sampleOffset, 9);
    // Controller messages arrive as parameter changes rather than events, each at its delta as
    // sample offset; their order is not checked.
    EXPECT_THAT(record.processorChanges,
                ::testing::UnorderedElementsAre(Point{kVolumeCc, 3, 1.0}, Point{kChannelTwoOnly, 4, 0.0}));

    record.events.clear();
    process();
    // The events handed to one effProcessEvents call are expected in the next block only and not
    // again.
    EXPECT_TRUE(record.events.empty()) << "events belong to one block";
}

TEST_F(Vst2WrapperTest, PitchBendJoinsItsLowAndHighBytes)
{
    open();
    resume();
    struct Case
    {
        int low, high;
        double value;
    };
    // The value is (high * 128 + low) / 16383: 0x40 * 128 = 8192 for the centre, 127 from the low
    // byte alone, 127 * 128 + 1 = 16257.
    const Case cases[] = {
        {0x00, 0x40, 8192 / 16383.0}, {0x7F, 0x00, 127 / 16383.0}, {0x01, 0x7F, 16257 / 16383.0}};
    for (const Case& c : cases)
    {
        vst2::VstMidiEvent bend{};
        bend.type = vst2::kVstMidiType;
        bend.byteSize = sizeof(vst2::VstMidiEvent);
        // Status 0xE1 is pitch bend on channel index 1, which the controller maps to
        // kChannelTwoOnly.
        bend.midiData[0] = static_cast<char>(0xE1);
        bend.midiData[1] = static_cast<char>(c.low);
        bend.midiData[2] = static_cast<char>(c.high);
        struct
        {
            int32_t numEvents;
            VstIntPtr reserved;
            vst2::VstEvent* events[1];
        } list{1, 0, {reinterpret_cast<vst2::VstEvent*>(&bend)}};
        // Cleared for each case so that exactly one point belongs to that case's bend.
        record.processorChanges.clear();
        dispatch(vst2::effProcessEvents, 0, 0, &list);
        process();
        ASSERT_EQ(record.processorChanges.size(), 1u);
        EXPECT_EQ(record.processorChanges[0].id, kChannelTwoOnly);
        EXPECT_DOUBLE_EQ(record.processorChanges[0].value, c.value) << "low " << c.low << ", high " << c.high;
    }
}

TEST_F(Vst2WrapperTest, ProgramSelectionWaitsAfterConstructionAndAfterAChunk)
{
    open(5);
    now = 500 * kMs;
    // At 500 ms after construction the request is expected to be refused: no program change
    // reaches the controller and the program stays 0.
    dispatch(vst2::effSetProgram, 0, 4);
    ticks(1);
    EXPECT_EQ(dispatch(vst2::effGetProgram), 0);
    EXPECT_TRUE(controllerValuesOf(kProgram).empty());

    // At 1001 ms the wait after construction has passed, so 4 and then 2 are taken as 4/4 = 1.0
    // and 2/4 = 0.5.
    now = 1001 * kMs;
    dispatch(vst2::effSetProgram, 0, 4);
    dispatch(vst2::effSetProgram, 0, 2);
    // Only indexes 0..4 are accepted for five programs.
    dispatch(vst2::effSetProgram, 0, 5);  // beyond the programs: ignored
    dispatch(vst2::effSetProgram, 0, -1); // ignored
    ticks(1);
    EXPECT_THAT(controllerValuesOf(kProgram), ::testing::ElementsAre(1.0, 0.5));
    EXPECT_EQ(dispatch(vst2::effGetProgram), 2);

    void* chunk = nullptr;
    // The chunk is copied before it is set back, since the pointer handed out by effGetChunk
    // belongs to the wrapper.
    const auto size = static_cast<int32_t>(dispatch(vst2::effGetChunk, 0, 0, &chunk));
    const std::string copy(static_cast<const char*>(chunk), static_cast<std::size_t>(size));
    now = 2000 * kMs;
    // Setting a chunk at 2000 ms begins a new wait for program selection.
    dispatch(vst2::effSetChunk, 0, size, const_cast<char*>(copy.data()));
    now = 2100 * kMs;
    dispatch(vst2::effSetProgram, 0, 1);
    // At 100 ms after the chunk the request is refused; at 201 ms it is accepted, so the wait
    // after a chunk lies between those two points.
    EXPECT_EQ(dispatch(vst2::effGetProgram), 2) << "100 ms after a chunk: the program its controller shows";
    now = 2201 * kMs;
    dispatch(vst2::effSetProgram, 0, 1);
    EXPECT_EQ(dispatch(vst2::effGetProgram), 1);
}

TEST_F(Vst2WrapperTest, OneProgramSelectsZeroWithoutDividingByZero)
{
    open(1);
    now = 2000 * kMs;
    // With one program the parameter has zero steps, so index 0 has to give 0.0 without dividing
    // by 0.
    dispatch(vst2::effSetProgram, 0, 0);
    ticks(1);
    EXPECT_THAT(controllerValuesOf(kProgram), ::testing::ElementsAre(0.0));
}

TEST_F(Vst2WrapperTest, ControllerProgramEditUpdatesTheHostDisplayWithoutAutomation)
{
    open(5);
    resume();
    ASSERT_NE(factory->controller, nullptr);
    // 0.5 of four steps is program 2; the host is told to refresh its display and is expected to
    // receive no automation call for it.
    factory->controller->edit(kProgram, 0.5);
    EXPECT_EQ(dispatch(vst2::effGetProgram), 2);
    EXPECT_EQ(count(vst2::audioMasterUpdateDisplay), 1);
    EXPECT_EQ(count(vst2::audioMasterAutomate), 0);
    process();
    // A program edit from the controller is expected not to reach the processor as a parameter
    // change.
    EXPECT_TRUE(record.processorChanges.empty());

    factory->controller->edit(kChannelTwoOnly, 0.25);
    ASSERT_EQ(count(vst2::audioMasterAutomate), 1);
    // Host index 1 is kChannelTwoOnly's place in the host list, and the automated value is passed
    // as the float argument.
    EXPECT_EQ(calls.back().index, 1);
    EXPECT_FLOAT_EQ(calls.back().opt, 0.25f);
    process();
    EXPECT_THAT(record.processorChanges, ::testing::ElementsAre(Point{kChannelTwoOnly, 0, 0.25}));
}

// While the controller applies a preset, the host's writes queued before it are dropped (they would
// land on the preset's values) and those that race it are refused; from the moment it is applied
// every write is taken, with no wait.
TEST_F(Vst2WrapperTest, HostWritesBeforeAPresetAreDroppedAndEveryWriteAfterItIsTaken)
{
    open();
    resume();
    // Written before the block, so discarding is expected to drop it.
    effect->setParameter(effect, 0, 0.1f); // pending, then dropped by the block
    wrapper->discardAndBlockParameterChanges();
    effect->setParameter(effect, 0, 0.2f);
    // A hundred ticks do not lift the block; only unblockParameterChanges is expected to do that.
    ticks(100);
    EXPECT_TRUE(wrapper->parameterChangesBlocked()) << "until the preset is applied";
    // Written while blocked, so it is expected to be refused, not queued.
    effect->setParameter(effect, 0, 0.3f);
    wrapper->unblockParameterChanges();
    EXPECT_FALSE(wrapper->parameterChangesBlocked());
    effect->setParameter(effect, 0, 0.4f);
    process();
    ticks(1);
    // Only the write made after unblocking reaches the processor and the controller.
    EXPECT_THAT(record.processorChanges, ::testing::ElementsAre(Point{kGain, 0, 0.4f}));
    EXPECT_THAT(controllerValuesOf(kGain), ::testing::ElementsAre(::testing::DoubleEq(0.4f)));
}

TEST_F(Vst2WrapperTest, ChunkCarriesBothStatesAndABadOneChangesNothing)
{
    open();
    void* data = nullptr;
    const auto size = static_cast<int32_t>(dispatch(vst2::effGetChunk, 0, 0, &data));
    // A 16-byte header, then the 15 bytes of processor state and the 3 bytes of controller state.
    ASSERT_EQ(size, 16 + 15 + 3);
    const std::string chunk(static_cast<const char*>(data), static_cast<std::size_t>(size));
    EXPECT_EQ(chunk.substr(0, 16), std::string("\x0f\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(chunk.substr(16), "processor-statectl");

    dispatch(vst2::effSetChunk, 0, size, const_cast<char*>(chunk.data()));
    EXPECT_EQ(record.processorStateSet, "processor-state");
    // The processor's part of the chunk goes both to the processor and to the controller's
    // setComponentState.
    EXPECT_EQ(record.controllerComponentStateSet, "processor-state");
    EXPECT_EQ(record.controllerStateSet, "ctl");

    record = Record{};
    // The first 20 bytes keep the whole header but only 4 bytes of state, so the sizes in the
    // header exceed what is there.
    std::string cut = chunk.substr(0, 20); // sizes claim more than is there
    dispatch(vst2::effSetChunk, 0, static_cast<VstIntPtr>(cut.size()), cut.data());
    // Eight bytes is shorter than the header, and a null pointer has no data at all; none of the
    // three calls may apply any state.
    dispatch(vst2::effSetChunk, 0, 8, cut.data());
    dispatch(vst2::effSetChunk, 0, 100, nullptr);
    EXPECT_TRUE(record.processorStateSet.empty());
    EXPECT_TRUE(record.controllerStateSet.empty());
}

TEST_F(Vst2WrapperTest, NothingThrownLeavesAnEntry)
{
    open();
    resume();
    record.throwInProcess = true;
    const auto out = process();
    // The exception is thrown before any output is written, so both buses are expected to be
    // zeroed, not left at 9.0.
    EXPECT_EQ(out[0][0], 0.0f) << "a failed block is silent";
    EXPECT_EQ(out[1][15], 0.0f);
}

TEST_F(Vst2WrapperTest, EditorIsEmbeddedInTheHostsWindow)
{
    // Set before open() because the editor flag is decided when the effect is built.
    record.offerView = true;
    open();
    EXPECT_TRUE(effect->flags & vst2::effFlagsHasEditor);
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 955);
    EXPECT_EQ(rect->bottom - rect->top, 679);

    // A made-up handle; the fake view only stores it and compares it.
    void* window = reinterpret_cast<void*>(uintptr_t{0x2a00007});
    EXPECT_EQ(dispatch(vst2::effEditOpen, 0, 0, window), 1);
    EXPECT_EQ(record.viewParent, window);
    EXPECT_EQ(record.viewType, kPlatformTypeNative);
    ASSERT_NE(record.viewFrame, nullptr);
    ViewRect bigger{0, 0, 1000, 700};
    FakeView view(record);
    // A resize request from the view through the frame is expected to become one
    // audioMasterSizeWindow call to the host.
    record.viewFrame->resizeView(&view, &bigger);
    EXPECT_EQ(count(vst2::audioMasterSizeWindow), 1);

    dispatch(vst2::effEditClose);
    EXPECT_EQ(record.viewRemoved, 1);
    // Closing the editor is expected to call removed() once and clear the view's frame.
    EXPECT_EQ(record.viewFrame, nullptr);
}

// Under a VST 2.4 host the processor hears two writers: the host's setParameter on its thread and
// the editor's edits on the UI thread, while the audio thread takes both. Each writer's changes
// reach the processor in its own order, none torn or repeated (and, under the thread sanitizer,
// without a race).
// The host's thread and the editor's write without a pause while the audio thread runs blocks,
// however the threads are scheduled (a writer kept from running midway, bursts between blocks far
// larger than any ring): each writer's edits reach the processor in its order, each at most once,
// and its last edit always arrives.
TEST_F(Vst2WrapperTest, HostAndEditorEditsReachTheProcessorInTheirOrderWhileAudioRuns)
{
    open();
    resume();
    hostCalls = nullptr; // the recorder is not made for several threads
    // Each writer sends 3000 rising values, the last one 3000 / 3000 = 1.0.
    constexpr int kEdits = 3000;
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            // The acquire load pairs with the release store below, so the final block runs after
            // both writers have finished.
            while (!stop.load(std::memory_order_acquire))
            {
                process();
            }
            // One more block after the stop, so that edits written after the last block in the
            // loop are still delivered.
            process(); // the last edits
        });
    std::thread editor(
        [&]
        {
            for (int i = 1; i <= kEdits; ++i)
            {
                // The controller's edits run on their own thread while this thread plays the host
                // and writes gain.
                factory->controller->edit(kChannelTwoOnly, static_cast<double>(i) / kEdits);
            }
        });
    for (int i = 1; i <= kEdits; ++i)
    {
        effect->setParameter(effect, 0, static_cast<float>(i) / kEdits);
    }
    // The editor thread is joined before stop is set, so every edit precedes the final block.
    editor.join();
    stop.store(true, std::memory_order_release);
    audio.join();

    std::map<ParamID, std::vector<double>> byWriter;
    for (const Point& point : record.processorChanges)
    {
        byWriter[point.id].push_back(point.value);
    }
    ASSERT_EQ(byWriter.size(), 2u) << "only the two writers' parameters";
    for (const auto& [id, values] : byWriter)
    {
        // greater_equal finds the first neighbour pair that does not rise; finding none means the
        // values are in order with no repeats.
        EXPECT_EQ(std::adjacent_find(values.begin(), values.end(), std::greater_equal<double>()),
                  values.end())
            << "parameter " << id << ": in order, each once";
        // Checked exactly: 3000.0f / 3000 and 3000.0 / 3000 are both exactly 1.0.
        EXPECT_EQ(values.back(), 1.0) << "parameter " << id << ": the last edit arrives";
    }
}

// The host writes more edits than any ring of changes would hold while no block takes them (a
// suspended effect, a stalled audio thread): the last value of each parameter is what the next block
// and the saved state get.
TEST_F(Vst2WrapperTest, TheLastOfManyEditsBetweenTwoBlocksReachesTheProcessor)
{
    open();
    resume();
    // A thousand writes per parameter with no block between them; only the last of each is
    // expected to arrive.
    for (int i = 1; i <= 1000; ++i)
    {
        effect->setParameter(effect, 0, static_cast<float>(i) / 1000);
        factory->controller->edit(kChannelTwoOnly, 1.0 - static_cast<double>(i) / 1000);
    }
    process();
    EXPECT_THAT(record.processorChanges,
                ::testing::UnorderedElementsAre(Point{kGain, 0, 1.0}, Point{kChannelTwoOnly, 0, 0.0}));
    ticks(1);
    // The controller gets only the host's last gain; the controller's own edits are not recorded
    // through setParamNormalized.
    EXPECT_THAT(controllerValuesOf(kGain), ::testing::ElementsAre(1.0));
}

TEST_F(Vst2WrapperTest, ProcessingBeforeResumeIsSilent)
{
    open();
    // With no resume, the outputs start at 9.0 and must still be zeroed by the wrapper.
    const auto out = process();
    EXPECT_EQ(out[0][0], 0.0f);
}

} // namespace
