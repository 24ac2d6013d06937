#include "plugin/controller/vst3_controller.h"

#include "engine/util/datatypes.h"
#include "engine/util/enum_list.h"
#include "engine/util/host_controls.h"
#include "engine/util/utf8.h"
#if defined(TS_HOST_RUN_LOOP_TIMERS)
#include "hosting/run_loop_timer_backend.h"
#endif
#if defined(_WIN32)
#include "platform/windows/window_timer_backend.h"
#endif
#include "plugin/controller/entered_text.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/preset_files/preset_file_head.h"
#include "plugin/preset_files/preset_owner.h"
#include "plugin/protocol/controller_state_chunk.h"
#include "plugin/protocol/host_parameter_ids.h"
#include "plugin/protocol/processor_state_chunk.h"
#include "plugin/protocol/program_numbers.h"
#include "vst/host_application.h"
#include "vst/text.h"
#include "vst/vst2_wrapper.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace vst3;
using host_parameter_ids::kFirstMidiController;
using host_parameter_ids::kMidiControllerCount;
using host_parameter_ids::kProgram;

namespace
{
constexpr std::size_t kProgramNameCapacity = 24; // 23 characters and a terminator
constexpr char16_t kProgramListName[] = u"Presets";

// "MIDI CC  " and the controller number formatted "%3d".
std::u16string midiControllerName(int32_t number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%3d", static_cast<int>(number));
    return u"MIDI CC  " + decodeUtf8(digits);
}

// The host's normalised value rises with the plain value: ranges whose minimum exceeds their
// maximum are turned round at the host boundary.
bool invertedRange(MpParameter& p)
{
    return p.NormalizedToValue(0.0) > p.NormalizedToValue(1.0);
}

std::unique_ptr<MpParameter_native> floatHostParameter(MpController* owner, std::u16string name,
                                                       double maximum)
{
    auto p = std::make_unique<MpParameter_native>(owner);
    p->SetName(std::move(name));
    p->SetDatatype(DT_FLOAT);
    p->SetRange(0.0, maximum);
    p->SetPersistent(false);
    p->SetHostControl(HC_NONE);
    p->InitVoiceValue(0, RawBytes(sizeof(float), 0));
    return p;
}
} // namespace

VST3Controller::VST3Controller(ControllerEnvironment environment) : MpController(std::move(environment))
{
    SetProcessorLink(this);
    ScanPresets();
}

VST3Controller::~VST3Controller()
{
    auto lock = TimerManager::Instance().LockGui();
    StopTimers();
    LeaveRunLoop();
}

tresult VST3Controller::queryInterface(const TUID iid, void** obj)
{
    if (uidEqual(iid, IUnitInfo::iid))
    {
        addRef();
        *obj = static_cast<IUnitInfo*>(this);
        return kResultOk;
    }
    if (uidEqual(iid, IMidiMapping::iid))
    {
        addRef();
        *obj = static_cast<IMidiMapping*>(this);
        return kResultOk;
    }
    return EditController::queryInterface(iid, obj);
}

bool VST3Controller::IsVst2Wrapped() const
{
    return Environment().isVst2Wrapped && Environment().isVst2Wrapped();
}

// Life cycle

tresult VST3Controller::initialize(FUnknown* context)
{
    auto lock = TimerManager::Instance().LockGui();
    if (EditController::initialize(context) == kResultOk)
    {
        InitializeFromResource();
        AddHostParameters();
        // A fresh instance shows the listed preset its defaults are, or none. Only presets as small
        // as a listed file's head are read for that: a large one costs its reading when it is
        // chosen or a state is matched, not when an instance opens.
        ReadListedPresetTexts(static_cast<int64_t>(preset_files::kPresetHeadBytes));
        ShowProgram(ListedPresetHeld());
    }
    initialised_ = true;
    if (connected_)
    {
        StartChildControllers();
    }
    UseRunLoop(context);
    StartTimer(kTickMs);
    return kResultOk;
}

tresult VST3Controller::terminate()
{
    auto lock = TimerManager::Instance().LockGui();
    // The host's run loop may go with its context: no timer of ours stays registered with it.
    StopTimers();
    LeaveRunLoop();
    return EditController::terminate();
}

void VST3Controller::AddHostParameters()
{
    if (ParameterByHostTag(kFirstMidiController))
    {
        return; // a second initialize
    }
    // A VST3 host lists the preset files itself: a program-change parameter would list them a
    // second time, and a host that restores its own record of that list's entry along with a state
    // (Ardour selects it before the state, and the program's values reach the processor as edits
    // queued behind the restore) would play the program over the state's edits. The VST 2.4 wrapper
    // offers its host the programs through it.
    if (IsVst2Wrapped())
    {
        AddHostParameter(kProgram, floatHostParameter(this, u"Program", LastProgram()));
    }
    for (int32_t i = 0; i < kMidiControllerCount; ++i)
    {
        AddHostParameter(kFirstMidiController + i, floatHostParameter(this, midiControllerName(i), 1.0));
    }
}

void VST3Controller::UseRunLoop(FUnknown* context)
{
    if (runLoopTimers_)
    {
        return;
    }
#if defined(_WIN32)
    (void)context;
    // Windows hosts offer no run loop: the timers tick through a message-only window of the thread
    // that initialises the controller (the host's GUI thread) for as long as the controller lives,
    // whether an editor is open or not. An editor's own timers take over while it is open.
    auto timers = std::make_shared<platform::windows::WindowTimerBackend>();
    if (timers->isReady())
    {
        runLoopTimers_ = std::move(timers);
        TimerManager::Instance().OfferBaseBackend(runLoopTimers_);
    }
#else
    auto runLoop = Ptr<IRunLoop>::adopt(queryFace<IRunLoop>(context));
    if (!runLoop)
    {
        const Ptr<FUnknown> factoryContext = pluginFactory().HostContext();
        runLoop = Ptr<IRunLoop>::adopt(queryFace<IRunLoop>(factoryContext.get()));
    }
    if (runLoop)
    {
        runLoopTimers_ = std::make_shared<RunLoopTimerBackend>(runLoop.get());
        TimerManager::Instance().OfferBackend(runLoopTimers_);
    }
#endif
}

void VST3Controller::LeaveRunLoop()
{
    if (runLoopTimers_)
    {
        TimerManager::Instance().WithdrawBackend(runLoopTimers_.get());
        runLoopTimers_.reset();
    }
}

tresult VST3Controller::connect(IConnectionPoint* other)
{
    auto lock = TimerManager::Instance().LockGui();
    const tresult result = ComponentBase::connect(other);
    connected_ = true;
    if (initialised_)
    {
        StartChildControllers();
    }
    return result;
}

tresult VST3Controller::disconnect(IConnectionPoint* other)
{
    auto lock = TimerManager::Instance().LockGui();
    const tresult result = ComponentBase::disconnect(other);
    if (result == kResultOk)
    {
        connected_ = false; // staged messages wait for a new connection
    }
    return result;
}

// Messages

tresult VST3Controller::notify(IMessage* message)
{
    if (!message)
    {
        return kInvalidArgument;
    }
    const char* id = message->getMessageID();
    IAttributeList* attributes = message->getAttributes();
    if (id && attributes && std::strcmp(id, "BinaryMessage") == 0)
    {
        const void* data = nullptr;
        uint32 size = 0;
        if (attributes->getBinary("MyData", data, size) == kResultOk &&
            size <= static_cast<uint32>(std::numeric_limits<int32_t>::max()))
        {
            WriteDspMessages(data, static_cast<int32_t>(size));
            return kResultOk;
        }
    }
    return ComponentBase::notify(message);
}

bool VST3Controller::SendToProcessor(const void* bytes, int32_t size)
{
    if (!connected_)
    {
        return false;
    }
    const Ptr<IMessage> message = allocateMessage();
    IAttributeList* attributes = message ? message->getAttributes() : nullptr;
    if (!attributes)
    {
        return false;
    }
    message->setMessageID("BinaryMessage");
    attributes->setBinary("MyData", bytes, static_cast<uint32>(size));
    sendMessage(message.get());
    return true;
}

tresult VST3Controller::setComponentState(IBStream* state)
{
    if (!state)
    {
        return kInvalidArgument;
    }
    // Read and checked as the processor reads and checks its own state, so that the two sides
    // restore the same text: a chunk the processor refuses (no state, or another plug-in's) changes
    // nothing here either.
    const std::optional<std::string> text = readProcessorStateChunk(state);
    if (!text || preset_files::presetTextRefusal(*text, PresetOwner()))
    {
        return kResultFalse;
    }
    auto lock = TimerManager::Instance().LockGui();
    LoadPresetState(*text, false);
    return kResultOk;
}

tresult VST3Controller::setState(IBStream* state)
{
    if (!state)
    {
        return kInvalidArgument;
    }
    if (const std::optional<ControllerState> read = readControllerState(state))
    {
        auto lock = TimerManager::Instance().LockGui();
        SetHostProgramName(decodeUtf8(read->programName));
    }
    return kResultOk;
}

tresult VST3Controller::getState(IBStream* state)
{
    if (!state)
    {
        return kInvalidArgument;
    }
    auto lock = TimerManager::Instance().LockGui();
    // The processor's state holds no name: a program edited since it was chosen keeps its name
    // here, so that it reopens as no program under that name.
    std::u16string name = HostProgramName();
    if (name.empty() && (programUnlisted_ || !HoldsListedPreset(ProgramShown())))
    {
        name = ProgramNameValue();
    }
    return writeControllerState(state, {encodeUtf8(name)}) ? kResultOk : kResultFalse;
}

void VST3Controller::setHostProgramName(std::u16string name)
{
    auto lock = TimerManager::Instance().LockGui();
    SetHostProgramName(std::move(name));
}

std::u16string VST3Controller::hostProgramName()
{
    auto lock = TimerManager::Instance().LockGui();
    return HostProgramName();
}

int32_t VST3Controller::listedProgram()
{
    auto lock = TimerManager::Instance().LockGui();
    // A program edited since it was chosen is none of the list any more: a host that records the
    // current program with a state and selects it again after restoring it selects nothing.
    const int32_t program = ProgramShown();
    return programUnlisted_ || !HoldsListedPreset(program) ? -1 : program;
}

std::u16string VST3Controller::keptProgramName()
{
    auto lock = TimerManager::Instance().LockGui();
    return ProgramNameValue();
}

// Parameters

std::pair<MpParameter_native*, bool> VST3Controller::FindHostParameter(ParamID tag) const
{
    MpParameter_native* p = ParameterByHostTag(static_cast<int32_t>(tag));
    if (!p)
    {
        return {nullptr, false};
    }
    return {p, invertedRange(*p)};
}

int32 VST3Controller::getParameterCount()
{
    auto lock = TimerManager::Instance().LockGui();
    return static_cast<int32>(HostParameters().size());
}

tresult VST3Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    auto lock = TimerManager::Instance().LockGui();
    if (paramIndex < 0 || paramIndex >= static_cast<int32>(HostParameters().size()))
    {
        return kInvalidArgument;
    }
    MpParameter_native* p = HostParameters()[static_cast<std::size_t>(paramIndex)];
    info = ParameterInfo{};
    info.id = static_cast<ParamID>(p->GetHostTag());
    copyText(info.title, p->Name());
    copyText(info.shortTitle, p->Name());
    copyText(info.units, p->Unit());
    info.stepCount = 0;
    // The document's default, so that a host shows the value the parameter starts at and resets to
    // it, turned round like every value of a reversed range.
    const double byDefault = p->DefaultNormalized();
    info.defaultNormalizedValue = invertedRange(*p) ? 1.0 - byDefault : byDefault;
    info.unitId = wrapper_ ? -1 : kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate;
    if ((p->Datatype() == DT_INT || p->Datatype() == DT_INT64) && !p->EnumList().empty())
    {
        info.flags |= ParameterInfo::kIsList;
        info.stepCount = std::max(0, EnumListIterator(p->EnumList()).Count() - 1);
    }
    if (p->GetHostTag() == kProgram)
    {
        info.flags |= ParameterInfo::kIsProgramChange;
        info.stepCount = program_numbers::stepCount(static_cast<int32_t>(Presets().size()));
        info.unitId = kRootUnitId;
    }
    return kResultOk;
}

tresult VST3Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    if (!string)
    {
        return kInvalidArgument;
    }
    auto lock = TimerManager::Instance().LockGui();
    if (id == static_cast<ParamID>(kProgram))
    {
        // Every step names its preset whatever state is loaded: hosts build their preset menus from
        // these texts. Without presets the one step names nothing.
        const int32_t program = ProgramOf(valueNormalized);
        copyText(string, 128,
                 program >= 0 ? decodeUtf8(Presets()[static_cast<std::size_t>(program)].name) : u"");
        return kResultOk;
    }
    const auto [p, inverted] = FindHostParameter(id);
    copyText(string, 128, p ? p->NormalizedToText(inverted ? 1.0 - valueNormalized : valueNormalized) : u"");
    return kResultOk;
}

tresult VST3Controller::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    if (!string)
    {
        return kInvalidArgument;
    }
    auto lock = TimerManager::Instance().LockGui();
    const std::u16string_view text = textView(string);
    if (id == static_cast<ParamID>(kProgram))
    {
        // The program parameter shows the presets' names: it takes one of them or a preset's number.
        std::vector<std::optional<std::u16string>> names;
        for (const PresetInfo& preset : Presets())
        {
            names.emplace_back(decodeUtf8(preset.name));
        }
        const std::optional<int32_t> program = enteredItem(text, names);
        if (!program)
        {
            return kResultFalse;
        }
        valueNormalized = program_numbers::toNormalized(
            *program, program_numbers::stepCount(static_cast<int32_t>(Presets().size())));
        return kResultOk;
    }
    const auto [p, inverted] = FindHostParameter(id);
    const std::optional<double> x = p ? p->TextToNormalized(text) : std::nullopt;
    if (!x)
    {
        return kResultFalse;
    }
    valueNormalized = inverted ? 1.0 - *x : *x;
    return kResultOk;
}

ParamValue VST3Controller::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    auto lock = TimerManager::Instance().LockGui();
    const auto [p, inverted] = FindHostParameter(id);
    return p ? p->NormalizedToValue(inverted ? 1.0 - valueNormalized : valueNormalized) : 0.0;
}

ParamValue VST3Controller::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    auto lock = TimerManager::Instance().LockGui();
    const auto [p, inverted] = FindHostParameter(id);
    if (!p)
    {
        return 0.0;
    }
    const double x = p->ValueToNormalized(plainValue);
    return inverted ? 1.0 - x : x;
}

ParamValue VST3Controller::getParamNormalized(ParamID id)
{
    auto lock = TimerManager::Instance().LockGui();
    if (id == static_cast<ParamID>(kProgram) && programUnlisted_)
    {
        return NoProgramValue();
    }
    const auto [p, inverted] = FindHostParameter(id);
    if (!p)
    {
        return 0.0;
    }
    const double x = p->GetNormalized();
    return inverted ? 1.0 - x : x;
}

tresult VST3Controller::setParamNormalized(ParamID id, ParamValue value)
{
    auto lock = TimerManager::Instance().LockGui();
    const auto [parameter, inverted] = FindHostParameter(id);
    if (!parameter)
    {
        return kResultFalse; // no parameter of ours: the program-change id where the host has none
    }
    // The program parameter reads its value first: a host names the single program of a list by
    // 0 / 0, a NaN that selects it.
    if (id != static_cast<ParamID>(kProgram))
    {
        if (!std::isfinite(value))
        {
            return kResultFalse; // no value at all: the parameter keeps what it had
        }
        value = std::clamp(value, 0.0, 1.0);
    }
    else
    {
        // A value that names no program (past the list, NaN on steps, the value that stands for
        // none) changes nothing. Any other takes its program's own value, whichever value named it
        // (a host's 0 / 0 for the single program, an index above 1, a value between steps), so
        // that the value read back names the program loaded.
        const int32_t program = ProgramOf(value);
        if (program < 0)
        {
            return kResultOk;
        }
        if (!SelectProgram(program))
        {
            return kResultFalse; // its file no longer reads: the program shown stays
        }
        value = program_numbers::toNormalized(
            program, program_numbers::stepCount(static_cast<int32_t>(Presets().size())));
    }
    const float y = static_cast<float>(inverted ? 1.0 - value : value);
    parameter->SetField(FT_NORMALIZED, sizeof y, &y, 0);
    return kResultOk;
}

double VST3Controller::NoProgramValue() const
{
    const auto count = static_cast<int32_t>(Presets().size());
    if (count == 0)
    {
        return 0.0;
    }
    const int32_t steps = program_numbers::stepCount(count);
    return steps > 0 ? 0.5 / steps : 0.5;
}

int32_t VST3Controller::ProgramOf(double normalized) const
{
    const auto count = static_cast<int32_t>(Presets().size());
    if (count > 0 && normalized == NoProgramValue())
    {
        return -1;
    }
    const int32_t program = program_numbers::fromNormalized(normalized, program_numbers::stepCount(count));
    return program >= 0 && program < count ? program : -1;
}

bool VST3Controller::SelectProgram(int32_t program)
{
    // Taken first: loading the preset may add parameters to the list.
    const std::vector<MpParameter*> programs = ParametersWithHostControl(HC_PROGRAM);
    // Loaded here once, whether or not a Program parameter that runs the command exists yet (the
    // patch's own Program parameter does not run it).
    if (!LoadProgram(program, 0))
    {
        return false;
    }
    programUnlisted_ = false;
    programShown_ = program;
    // Under the VST 2.4 wrapper the wrapper drops the old name when the host chooses a program
    // (the host may name it next, before it reaches us).
    if (!wrapper_)
    {
        SetHostProgramName({});
    }
    programLoadGuard_ = true;
    for (MpParameter* parameter : programs)
    {
        parameter->SetField(FT_VALUE, sizeof program, &program, 0);
    }
    programLoadGuard_ = false;
    return true;
}

double VST3Controller::LastProgram() const
{
    return program_numbers::stepCount(static_cast<int32_t>(Presets().size()));
}

int32_t VST3Controller::ProgramShown() const
{
    return programShown_ >= 0 && programShown_ < static_cast<int32_t>(Presets().size()) ? programShown_ : -1;
}

void VST3Controller::ShowProgram(int32_t program)
{
    programUnlisted_ = program < 0;
    if (!programUnlisted_)
    {
        programShown_ = program;
    }
    MpParameter_native* parameter = ParameterByHostTag(kProgram);
    if (parameter && !programUnlisted_)
    {
        const float x = static_cast<float>(program_numbers::toNormalized(
            program, program_numbers::stepCount(static_cast<int32_t>(Presets().size()))));
        parameter->SetField(FT_NORMALIZED, sizeof x, &x, 0);
    }
}

void VST3Controller::OnPresetListChanged()
{
    // The host reads the program list and the program parameter's steps again.
    if (MpParameter_native* program = ParameterByHostTag(kProgram))
    {
        program->SetRange(0.0, LastProgram());
        restartComponent(kParamTitlesChanged);
    }
    // Hosts that show the list itself read it again when told so; -1: every program may differ.
    if (auto unitHandler = IsVst2Wrapped()
                               ? Ptr<IUnitHandler>::adopt(queryFace<IUnitHandler>(componentHandler()))
                               : Ptr<IUnitHandler>())
    {
        unitHandler->notifyProgramListChange(0, -1);
    }
}

tresult VST3Controller::setComponentHandler(IComponentHandler* handler)
{
    auto lock = TimerManager::Instance().LockGui();
    if (auto* face = queryFace<IVst3ToVst2Wrapper>(handler))
    {
        wrapper_ = dynamic_cast<IStupidWrapper*>(face);
        face->release();
    }
    return EditController::setComponentHandler(handler);
}

namespace
{
std::atomic<VST3Controller::EditorViewMaker> editorViewMaker{nullptr};
} // namespace

void VST3Controller::SetEditorViewMaker(EditorViewMaker maker)
{
    editorViewMaker.store(maker);
}

bool VST3Controller::offersEditor()
{
    return editorViewMaker.load() != nullptr;
}

IPlugView* VST3Controller::createView(FIDString name)
{
    const EditorViewMaker maker = editorViewMaker.load();
    if (name == nullptr || std::strcmp(name, kEditorViewType) != 0 || maker == nullptr)
        return nullptr;
    return maker(*this);
}

tresult VST3Controller::getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber midiControllerNumber,
                                                    ParamID& id)
{
    const auto number = static_cast<uint16_t>(midiControllerNumber);
    if (busIndex != 0 || number >= kMidiControllerCount)
    {
        return kResultFalse;
    }
    id = static_cast<ParamID>(kFirstMidiController + number);
    return kResultOk;
}

// Units and the program list

int32 VST3Controller::getProgramListCount()
{
    return IsVst2Wrapped() ? 1 : 0;
}

tresult VST3Controller::getUnitInfo(int32, UnitInfo& info)
{
    info = UnitInfo{};
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    info.programListId = IsVst2Wrapped() ? 0 : kNoProgramListId;
    copyText(info.name, decodeUtf8(Environment().pluginName));
    return kResultOk;
}

tresult VST3Controller::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex != 0 || !IsVst2Wrapped())
    {
        return kResultFalse;
    }
    auto lock = TimerManager::Instance().LockGui();
    info = ProgramListInfo{};
    info.id = 0;
    copyText(info.name, kProgramListName);
    info.programCount = static_cast<int32>(Presets().size());
    return kResultOk;
}

tresult VST3Controller::getProgramName(ProgramListID, int32 programIndex, String128 name)
{
    auto lock = TimerManager::Instance().LockGui();
    if (!name || !IsVst2Wrapped() || programIndex < 0 || programIndex >= static_cast<int32>(Presets().size()))
    {
        return kResultFalse;
    }
    copyText(name, kProgramNameCapacity, decodeUtf8(Presets()[static_cast<std::size_t>(programIndex)].name));
    return kResultOk;
}

tresult VST3Controller::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId)
{
    unitId = kRootUnitId;
    return kResultFalse;
}

// Host operations of the controller core

void VST3Controller::ReportGrabToHost(MpParameter* parameter)
{
    const auto tag = static_cast<ParamID>(parameter->GetHostTag());
    if (parameter->IsGrabbed())
    {
        beginEdit(tag);
    }
    else
    {
        endEdit(tag);
    }
}

void VST3Controller::ReportValueToHost(MpParameter* parameter)
{
    const auto tag = static_cast<ParamID>(parameter->GetHostTag());
    const bool inverted = invertedRange(*parameter);
    const double x = parameter->GetNormalized();
    const bool grabbed = parameter->IsGrabbed();
    if (!grabbed)
    {
        beginEdit(tag);
    }
    performEdit(tag, inverted ? 1.0 - x : x);
    if (!grabbed)
    {
        endEdit(tag);
    }
}

void VST3Controller::ReportProgramToHost(int32_t program)
{
    if (program >= static_cast<int32_t>(Presets().size()))
    {
        return; // selects nothing
    }
    ShowProgram(program);
    if (!ParameterByHostTag(kProgram))
    {
        return; // a VST3 host lists the files itself and has no program parameter
    }
    if (programUnlisted_)
    {
        // No value of the program parameter says "none": the host reads its text again instead,
        // and the VST 2.4 wrapper asks which program is listed.
        restartComponent(kParamValuesChanged);
        return;
    }
    const auto normalized = static_cast<float>(program_numbers::toNormalized(
        program, program_numbers::stepCount(static_cast<int32_t>(Presets().size()))));
    beginEdit(kProgram);
    performEdit(kProgram, normalized);
    endEdit(kProgram);
}

void VST3Controller::SuspendHostParameterWrites()
{
    if (wrapper_)
    {
        wrapper_->discardAndBlockParameterChanges();
    }
}

void VST3Controller::ResumeHostParameterWritesLater()
{
    if (wrapper_)
    {
        wrapper_->unblockParameterChanges();
    }
}

void VST3Controller::OnLatencyChanged()
{
    restartComponent(kLatencyChanged);
}
