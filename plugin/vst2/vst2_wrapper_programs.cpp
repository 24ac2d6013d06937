// Programs and chunks: the program list, the host's program selection with its timing gates, the
// programs' names, and the chunk that carries the processor's and the controller's states.

#include "plugin/vst2/vst2_wrapper.h"

#include "engine/util/utf8.h"
#include "platform/timer_manager.h"
#include "plugin/protocol/program_numbers.h"
#include "plugin/vst2/vst2_wrapper_internal.h"
#include "vst/memory_stream.h"
#include "vst/text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

using namespace vst3;
using vst2_wrapper_internal::copyUtf8;

namespace
{
constexpr int64_t kMillisecond = 1000000;
// Program selections this soon after a restored chunk, or after construction, are the host
// replaying its own idea of the program over the state it has just given.
constexpr int64_t kProgramGateAfterChunk = 200 * kMillisecond;
constexpr int64_t kProgramGateAfterConstruction = 1000 * kMillisecond;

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
} // namespace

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
    ParameterInfo info{};
    if (!programParameterInfo(info))
    {
        return;
    }
    // The controller's numbering: n programs are n - 1 steps. A program past the list selects
    // nothing, as -1 does.
    if (info.stepCount >= 0 && program <= info.stepCount && program < effect_.numPrograms)
    {
        // The controller loads it before the call returns, not at the next tick: a host that saves
        // or reads the parameters right after finds the program in them. A program whose file no
        // longer reads loads nothing, and the program before it stays the current one.
        const double value = program_numbers::toNormalized(program, info.stepCount);
        if (controller_->setParamNormalized(programParameterId_, value) != kResultOk)
        {
            return;
        }
        currentProgram_ = program;
        // The program's own name from now on.
        if (programKeeper_)
        {
            programKeeper_->setHostProgramName({});
        }
        queueForProcessor(programParameterId_, value);
    }
}

void Vst2Wrapper::readCurrentProgram()
{
    if (programKeeper_)
    {
        const int32_t program = programKeeper_->listedProgram();
        currentProgram_ = program >= 0 && program < effect_.numPrograms ? program : -1;
        return;
    }
    ParameterInfo info{};
    if (!hasProgramParameter_ || !programParameterInfo(info))
    {
        return;
    }
    const int32_t program =
        program_numbers::fromNormalized(controller_->getParamNormalized(programParameterId_), info.stepCount);
    if (program >= 0 && program < effect_.numPrograms)
    {
        currentProgram_ = program;
    }
}

void Vst2Wrapper::refreshCurrentProgram()
{
    if (!programKeeper_ || !controller_ || currentProgram_ < 0)
    {
        return;
    }
    auto lock = TimerManager::Instance().LockGui();
    deliverEditsToController();
    readCurrentProgram();
}

int32_t Vst2Wrapper::getChunk(void** data, bool)
{
    if (!data)
    {
        return 0;
    }
    *data = nullptr;
    // While the host plays, the next block the processor begins takes the edits queued by now and
    // the state is read at its end; suspended, they are handed over first.
    const uint64_t edits = processorTransfer_.claimed();
    if (!active_)
    {
        deliverEditsToProcessor();
    }
    const auto readProcessorState = [this]
    {
        auto state = Ptr<MemoryStream>::adopt(new MemoryStream);
        return component_->getState(state.get()) == kResultOk ? state
                                                              : Ptr<MemoryStream>::adopt(new MemoryStream);
    };
    auto processorState = readProcessorState();
    if (processorTransfer_.taken() < edits)
    {
        // No block came to read the state (the host stopped giving blocks): the edits are handed
        // over as to an idle host, and the state read again.
        deliverEditsToProcessor();
        processorState = readProcessorState();
    }
    auto controllerState = Ptr<MemoryStream>::adopt(new MemoryStream);
    {
        // The controller's part says whether the values are still the program chosen: the host's
        // edits reach it first, as the processor's part has them.
        auto lock = TimerManager::Instance().LockGui();
        deliverEditsToController();
        if (controller_->getState(controllerState.get()) != kResultOk)
        {
            controllerState = Ptr<MemoryStream>::adopt(new MemoryStream);
        }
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
    // A processor's state the processor refuses leaves both sides as they are, with the host's
    // edits not yet handed on, rather than half a restore.
    if (component_->setState(Ptr<MemoryStream>::adopt(new MemoryStream(processorState)).get()) != kResultOk)
    {
        return 0;
    }
    // The edits made before the restore belong to the state it replaced.
    processorTransfer_.removeChanges();
    controllerTransfer_.removeChanges();
    forgetHostValues();
    controller_->setComponentState(Ptr<MemoryStream>::adopt(new MemoryStream(processorState)).get());
    controller_->setState(Ptr<MemoryStream>::adopt(new MemoryStream(controllerState)).get());
    readCurrentProgram();
    lastSetChunkTime_ = clock_();
    return 0;
}

void Vst2Wrapper::currentProgramName(char* text)
{
    const std::u16string given = programKeeper_ ? programKeeper_->hostProgramName() : std::u16string();
    if (given.empty() && (currentProgram_ >= 0 || !programKeeper_))
    {
        programName(currentProgram_, text);
    }
    else if (given.empty() && text)
    {
        copyUtf8(text, vst2::kVstMaxProgNameLen, programKeeper_->keptProgramName());
    }
    else if (text)
    {
        copyUtf8(text, vst2::kVstMaxProgNameLen, given);
    }
}

void Vst2Wrapper::setCurrentProgramName(const char* text)
{
    if (text && programKeeper_)
    {
        programKeeper_->setHostProgramName(
            decodeUtf8(std::string(text, strnlen(text, vst2::kVstMaxProgNameLen))));
    }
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
