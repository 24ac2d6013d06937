/*
 * Runs the controller side. It reads the parameter document into parameter objects, which it
 * indexes by handle, host tag, (module, module parameter id) pair and former slider handle. It
 * creates the child controller parts the document names and lets them listen first for field
 * changes, before any observer registered later. Messages for the DSP side are staged whole into
 * one buffer, which OnTimer sends to the processor link. Messages from the DSP side arrive through
 * a mutex-guarded queue that the same tick services. The tick also rescans presets when the
 * watched folder changes and counts down to the emulate-ignore-program-change message.
 */
#include "plugin/controller/controller_core.h"

#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "plugin/controller/i_presenter.h"
#include "plugin/controller/parameter_document.h"
#include "plugin/controller/parameter_fields.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Gives an empty copy when the size is not positive or the data is null.
RawBytes copyOf(FieldBytes field)
{
    const auto* begin = static_cast<const uint8_t*>(field.data);
    return field.size > 0 && begin ? RawBytes(begin, begin + field.size) : RawBytes();
}

// These are the host controls FindParameterHandle will create a parameter for when the document
// has none.
bool isServedHostControl(int32_t hostControl)
{
    return hostControl == HC_PATCH_COMMANDS || hostControl == HC_PROGRAM_NAMES_LIST ||
           hostControl == HC_PROGRAM || hostControl == HC_PROGRAM_NAME ||
           hostControl == HC_PROGRAM_CATEGORIES_LIST;
}
} // namespace

MpController::MpController(ControllerEnvironment environment)
    : environment_(std::move(environment)), childControllers_(*this)
{
    // Registered first, so child controller parts hear each change before any observer that
    // registers later.
    observers_.push_back(&childControllers_);
}

MpController::~MpController()
{
    // The watcher is stopped before anything else, so its thread cannot set the flag on a
    // controller that is being destroyed.
    presetWatcher_.Stop();
    StopTimers();
    if (presenter_)
    {
        presenter_->DetachGuiHost();
    }
}

void MpController::StopTimers()
{
    LeaveAllTimers();
    for (const auto& parameter : parameters_)
    {
        parameter->LeaveAllTimers();
    }
}

// Observers

int32_t MpController::RegisterParameterObserver(vexa::IMpParameterObserver* observer)
{
    // Duplicates are kept, so an observer registered twice hears each change twice, and Unregister
    // removes only its first entry.
    observers_.push_back(observer);
    return 0;
}

int32_t MpController::UnregisterParameterObserver(vexa::IMpParameterObserver* observer)
{
    const auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end())
    {
        // The entry is nulled rather than erased, so that an index-based walk under way stays
        // valid. ForEachObserver erases the nulls once the outermost walk ends.
        if (notifyDepth_ > 0)
        {
            *it = nullptr; // the notification under way walks the list by index
        }
        else
        {
            observers_.erase(it);
        }
    }
    return 0;
}

// notifyDepth_ lets a callback change a parameter, and so notify again, while the walk is under
// way. The size is read again at each step, so observers added during the walk are called too.
template <class F> void MpController::ForEachObserver(F&& call)
{
    ++notifyDepth_;
    for (std::size_t i = 0; i < observers_.size(); ++i)
    {
        if (vexa::IMpParameterObserver* observer = observers_[i])
        {
            call(observer);
        }
    }
    if (--notifyDepth_ == 0)
    {
        std::erase(observers_, nullptr);
    }
}

void MpController::NotifyObservers(MpParameter* parameter, int32_t field, int32_t voice)
{
    // Copied once, so every observer sees the same bytes even if one of them changes the field.
    const RawBytes bytes = copyOf(parameter->GetField(field, voice));
    const int32_t handle = parameter->Handle();
    ForEachObserver(
        [&](vexa::IMpParameterObserver* observer) {
            observer->parameterChanged(handle, field, voice, bytes.data(),
                                       static_cast<int32_t>(bytes.size()));
        });
}

// Each observer receives FT_VALUE and then a 4-byte float FT_NORMALIZED before the next observer
// hears anything.
void MpController::NotifyValueChanged(MpParameter* parameter, int32_t voice)
{
    const RawBytes raw = copyOf(parameter->GetField(FT_VALUE, voice));
    const float normalized = parameter->GetNormalized();
    const int32_t handle = parameter->Handle();
    ForEachObserver(
        [&](vexa::IMpParameterObserver* observer)
        {
            observer->parameterChanged(handle, FT_VALUE, voice, raw.data(), static_cast<int32_t>(raw.size()));
            observer->parameterChanged(handle, FT_NORMALIZED, voice, &normalized, sizeof normalized);
        });
}

// Parameter fields

MpParameter* MpController::ParameterByHandle(int32_t handle) const
{
    const auto it = handleMap_.find(handle);
    return it == handleMap_.end() ? nullptr : it->second;
}

MpParameter_native* MpController::ParameterByHostTag(int32_t tag) const
{
    const auto it = hostTagMap_.find(tag);
    return it == hostTagMap_.end() ? nullptr : it->second;
}

FieldBytes MpController::GetParameterValue(int32_t handle)
{
    MpParameter* parameter = ParameterByHandle(handle);
    // An unknown handle gives empty FieldBytes.
    return parameter ? parameter->GetField(FT_VALUE, 0) : FieldBytes{};
}

void MpController::SetParameterField(FieldBytes value, int32_t handle, int32_t field, int32_t voice)
{
    MpParameter* parameter = ParameterByHandle(handle);
    if (!parameter)
    {
        return;
    }
    // A menu selection is not stored as a field. The learn choice sends controller id -2 to the
    // DSP side, while unlearn clears the MIDI controller locally, notifies FT_AUTOMATION and sends
    // -1. Every other choice, and a payload shorter than 4 bytes, is ignored.
    if (field == FT_MENU_SELECTION)
    {
        if (value.size < static_cast<int32_t>(sizeof(int32_t)) || !value.data)
        {
            return;
        }
        int32_t choice = 0;
        // memcpy reads the choice without assuming anything about the alignment of the caller's
        // bytes.
        std::memcpy(&choice, value.data, sizeof choice);
        int32_t controllerId = 0;
        if (choice == kMidiLearnChoice)
        {
            controllerId = -2;
        }
        else if (choice == kMidiUnlearnChoice)
        {
            controllerId = -1;
            parameter->SetMidiController(-1);
            NotifyObservers(parameter, FT_AUTOMATION, voice);
        }
        else
        {
            return;
        }
        StageMessage(handle, que_msg_id::CCID, {{&controllerId, sizeof controllerId}});
        return;
    }
    // Publishes only when SetField returns true.
    if (parameter->SetField(field, value.size, value.data, voice))
    {
        parameter->PublishChange(field, voice);
    }
}

// Sends the field's current bytes to this one observer only, not to the registered list.
void MpController::RequestParameterField(vexa::IMpParameterObserver* observer, int32_t handle, int32_t field,
                                         int32_t voice)
{
    MpParameter* parameter = ParameterByHandle(handle);
    if (!parameter || !observer)
    {
        return;
    }
    const FieldBytes bytes = parameter->GetField(field, voice);
    observer->parameterChanged(handle, field, voice, bytes.data, bytes.size);
}

int32_t MpController::GetParameterModuleAndId(int32_t handle, int32_t* moduleHandle,
                                              int32_t* moduleParameterId)
{
    MpParameter* parameter = ParameterByHandle(handle);
    if (!parameter)
    {
        return -1;
    }
    if (moduleHandle)
    {
        *moduleHandle = parameter->ModuleHandle();
    }
    if (moduleParameterId)
    {
        *moduleParameterId = parameter->ModuleParameterId();
    }
    return 0;
}

int32_t MpController::FindParameterHandle(int32_t moduleHandle, int32_t moduleParameterId)
{
    // Ids of 0 and above are looked up by (module, id) pair. A negative id names a host control as
    // -1 - id; for example, id -3 gives host control 2.
    if (moduleParameterId >= 0)
    {
        const auto it = moduleParameterMap_.find({moduleHandle, moduleParameterId});
        return it == moduleParameterMap_.end() ? -1 : it->second;
    }
    // -1 - INT_MIN would overflow int32, so that id is turned away.
    if (moduleParameterId == std::numeric_limits<int32_t>::min())
    {
        return -1;
    }
    const int32_t hostControl = -1 - moduleParameterId;
    for (const auto& parameter : parameters_)
    {
        // A module handle of -1 matches a parameter on any module.
        if (parameter->GetHostControl() == hostControl &&
            (moduleHandle == -1 || parameter->ModuleHandle() == moduleHandle))
        {
            return parameter->Handle();
        }
    }
    if (!isServedHostControl(hostControl))
    {
        return -1;
    }
    // Created once: a request naming a module finds the one made for an earlier request.
    for (const auto& parameter : parameters_)
    {
        if (parameter->GetHostControl() == hostControl && parameter->ModuleHandle() == -1)
        {
            return parameter->Handle();
        }
    }
    return CreateHostControlParameter(hostControl)->Handle();
}

MpParameter* MpController::CreateHostControlParameter(int32_t hostControl)
{
    auto owned = std::make_unique<TsParameter_vst3_hostControl>(this, hostControl);
    MpParameter* parameter = owned.get();
    // The new handle is one above the highest key, because std::map keeps its keys ordered. For
    // example, handles 1 and 2 give 3, and an empty map gives 0. At INT32_MAX the value stays
    // where it is rather than wrapping.
    const int32_t last = handleMap_.empty() ? -1 : handleMap_.rbegin()->first;
    const int32_t handle = last == std::numeric_limits<int32_t>::max() ? last : last + 1;
    parameter->SetHandle(handle);
    handleMap_.emplace(handle, parameter);
    parameters_.push_back(std::move(owned));

    switch (hostControl)
    {
    case HC_PATCH_COMMANDS:
        // The patch command menu comes from this enum text.
        parameter->SetEnumList(u"Load Preset=2,Save Preset,Import Bank,Export Bank");
        break;
    case HC_PROGRAM_NAMES_LIST:
    case HC_PROGRAM_CATEGORIES_LIST:
        // The value is emptied before the menu text is built from the presets.
        parameter->SetField(FT_VALUE, 0, nullptr, 0);
        BuildPresetMenuText(parameter);
        break;
    case HC_PROGRAM:
    {
        // The range runs from 0 to one less than the preset count, with a floor of 0: five presets
        // give 0..4, and none gives 0..0. The value starts at -1, below the range.
        parameter->SetRange(0.0, std::max(0.0, static_cast<double>(presets_.size()) - 1.0));
        const int32_t none = -1;
        parameter->SetField(FT_VALUE, sizeof none, &none, 0);
        break;
    }
    case HC_PROGRAM_NAME:
    {
        const std::u16string name = u"Factory";
        parameter->SetField(FT_VALUE, static_cast<int32_t>(rawSizeOf(name)), rawPointerOf(name), 0);
        break;
    }
    default:
        break;
    }
    return parameter;
}

int32_t MpController::ResolveFilename(const char16_t* name, int32_t capacity, char16_t* out)
{
    // The result needs room for a terminator. A 10-unit path needs a capacity of at least 11; a
    // shorter buffer gets an empty string and -1.
    if (!out || capacity < 1)
    {
        return -1;
    }
    // A null name becomes empty, which resolves to the plugin folder itself.
    std::u16string path = name ? std::u16string(name) : std::u16string();
    // Full paths: URLs, names with a drive letter, and absolute Linux paths.
    if (path.find(u':') == std::u16string::npos && (path.empty() || path.front() != u'/'))
    {
        path = environment_.pluginFolder + path;
    }
    if (static_cast<int64_t>(path.size()) >= capacity)
    {
        out[0] = 0;
        return -1;
    }
    std::copy(path.begin(), path.end(), out);
    out[path.size()] = 0;
    return 0;
}

int32_t MpController::FindChildController(int32_t moduleHandle, vexa::IMpModuleController** out)
{
    // When no part is found, `out` is left as it was and 0 is still returned.
    if (vexa::IMpModuleController* part = childControllers_.Find(moduleHandle); part && out)
    {
        *out = part;
    }
    return 0;
}

// Messages to the DSP side

bool MpController::StageMessage(int32_t handle, int32_t id, std::initializer_list<FieldBytes> payload)
{
    // Every piece is checked before anything is written, and the sizes are summed in 64 bits. A
    // zero-size piece with null data is allowed, which is how optional fields are left out.
    int64_t size = 0;
    for (const FieldBytes& piece : payload)
    {
        if (piece.size < 0 || (piece.size > 0 && !piece.data))
        {
            return false;
        }
        size += piece.size;
    }
    if (size + int64_t{sizeof(QueMessageHeader)} > staging_.FreeSpace())
    {
        return false; // dropped whole: never half a message
    }
    // The header's size counts the payload only, not the header.
    const QueMessageHeader header{handle, id, static_cast<int32_t>(size)};
    staging_.Write(sizeof header, &header);
    for (const FieldBytes& piece : payload)
    {
        staging_.Write(piece.size, piece.data);
    }
    return true;
}

void MpController::SendParameterToDsp(MpParameter* parameter, int32_t voice)
{
    const FieldBytes value = parameter->GetField(FT_VALUE, voice);
    const uint8_t flag = 0;
    const int32_t patch = 0;
    const bool variableSize = parameter->Datatype() == DT_TEXT || parameter->Datatype() == DT_BLOB;
    // The payload holds a flag byte, the patch, the voice for polyphonic parameters only, a size
    // prefix for text or blob only, and then the value. For example, a monophonic float gives
    // 1+4+4 = 9 bytes.
    StageMessage(parameter->Handle(), que_msg_id::ppc,
                 {{&flag, sizeof flag},
                  {&patch, sizeof patch},
                  {&voice, parameter->IsPolyphonic() ? int32_t{sizeof voice} : 0},
                  {&value.size, variableSize ? int32_t{sizeof value.size} : 0},
                  value});
}

int32_t MpController::SendModuleMessage(int32_t moduleHandle, int32_t messageId, int32_t size,
                                        const void* bytes)
{
    // A bad size or null data sends an empty payload, with size 0 written, rather than failing.
    if (size < 0 || (size > 0 && !bytes))
    {
        size = 0;
    }
    StageMessage(moduleHandle, que_msg_id::sdk,
                 {{&messageId, sizeof messageId}, {&size, sizeof size}, {bytes, size}});
    return 0;
}

void MpController::SendEmulateIgnorePC()
{
    // Sent only when the environment asks for it, with an empty payload.
    if (environment_.emulateIgnorePC)
    {
        eipcSent_ = true;
        StageMessage(-4, que_msg_id::EIPC, {});
    }
}

void MpController::ResumeHostParameterWritesLater()
{
    // The countdown is restarted only while it is still pending. Once it has reached 0 or below,
    // nothing here restarts it.
    if (settleCountdown_ > 0)
    {
        settleCountdown_ = kSettleTicks;
    }
}

// Messages from the DSP side

void MpController::WriteDspMessages(const void* bytes, int32_t size)
{
    if (size <= 0 || !bytes)
    {
        return;
    }
    // The writer can be on another thread; the mutex keeps its Send from running at the same time
    // as the tick's Send.
    std::lock_guard lock(dspWriterMutex_);
    dspQueue_.Write(size, bytes);
    dspQueue_.Send();
}

void MpController::ServiceDspQueue()
{
    if (!dspQueue_.IsEmpty())
    {
        // Bytes that spilled past the ring move in only when the writer sends; the writer may have
        // fallen silent, so the tick sends on its behalf.
        std::lock_guard lock(dspWriterMutex_);
        dspQueue_.Send();
    }
    interThreadQueUser::ServiceQueue(dspQueue_, *this);
}

bool MpController::ReceiveQueueMessage(int32_t handle, int32_t id, my_input_stream& payload)
{
    // A message whose handle matches a parameter goes to that parameter, whatever its id; ids are
    // only looked at for other handles.
    if (MpParameter* parameter = ParameterByHandle(handle))
    {
        parameter->OnDspMessage(id, payload);
        return true;
    }
    if (id == que_msg_id::ltnc)
    {
        OnLatencyChanged();
        return false;
    }
    if (id == que_msg_id::rest)
    {
        OnRestMessage();
        return false;
    }
    if (id == que_msg_id::sdk)
    {
        int32_t messageId = 0;
        int32_t size = 0;
        payload >> messageId >> size;
        // The size is checked against the bytes left before anything is allocated, so a bad record
        // can neither over-allocate nor read too far.
        if (size < 0 || size > payload.BytesLeft())
        {
            return true; // a corrupt record: the rest of the payload is skipped
        }
        RawBytes bytes(static_cast<std::size_t>(size));
        payload.Read(bytes.data(), size);
        if (presenter_)
        {
            presenter_->DeliverToModule({messageId, size, bytes.data(), handle});
        }
        return true;
    }
    return false;
}

// The tick

bool MpController::OnTimer()
{
    // Incoming DSP messages are handled before anything else in the tick.
    ServiceDspQueue();
    // While the preset folder is missing, it is looked for again every kPresetFolderProbeTicks
    // ticks.
    if (presetFolderWaits_ && ++presetFolderProbe_ >= kPresetFolderProbeTicks)
    {
        presetFolderProbe_ = 0;
        if (WatchPresetFolder())
        {
            presetFolderChanged_ = true; // it may have arrived with presets in it
        }
    }
    // exchange clears the flag in one step, so a change raised by the watcher thread during the
    // rescan is kept for the next tick.
    if (presetFolderChanged_.exchange(false))
    {
        ScanPresets();
        RefreshPresetMenus();
    }
    // The staging buffer is cleared only after a successful send. A failed send is retried on the
    // next tick, and while the buffer is full StageMessage drops new messages.
    if (staging_.Count() > 0 && processorLink_ &&
        processorLink_->SendToProcessor(staging_.Data(), staging_.Count()))
    {
        staging_.Clear();
    }
    // The message goes out on the tick where the countdown read 0 before being decremented. A
    // countdown of 2 fires on the third tick. The countdown stops at INT32_MIN, so it never wraps
    // back to 0 to fire again.
    const int32_t remembered = settleCountdown_;
    if (settleCountdown_ > std::numeric_limits<int32_t>::min())
    {
        --settleCountdown_;
    }
    if (remembered == 0)
    {
        SendEmulateIgnorePC();
    }
    return true;
}

// Set-up

void MpController::InitializeFromResource()
{
    // Repeat calls do nothing, so parameters and parts are created only once.
    if (documentRead_)
    {
        return;
    }
    documentRead_ = true;
    if (environment_.loadModuleDatabase)
    {
        environment_.loadModuleDatabase();
    }
    const ParameterDocument document = readParameterDocument(
        environment_.parameterDocument ? environment_.parameterDocument() : std::string());
    CreateParameters(document);
    CreateChildControllers(document);
    WatchPresetFolder();
}

bool MpController::WatchPresetFolder()
{
    if (environment_.userPresetFolder.empty())
    {
        presetFolderWaits_ = false;
        return false;
    }
    // The watcher's thread only raises a flag; the tick rescans on the UI thread. A user preset
    // folder that does not exist yet is normal: the tick looks again now and then.
    const auto result =
        presetWatcher_.Start(environment_.userPresetFolder, [this] { presetFolderChanged_ = true; });
    // Only a missing folder is retried from the tick; other failures are not.
    presetFolderWaits_ = result == platform::FolderWatcher::StartResult::kNoFolder;
    return result == platform::FolderWatcher::StartResult::kWatching;
}

void MpController::CreateParameters(const ParameterDocument& document)
{
    for (const ParameterRecord& record : document.parameters)
    {
        std::unique_ptr<MpParameter> parameter;
        // Private parameters take their polyphony from the record. Native ones get a host tag and
        // are listed for the host.
        if (record.isPrivate)
        {
            auto privateParameter = std::make_unique<MpParameter_private>(this);
            privateParameter->SetPolyphonic(record.polyphonic);
            parameter = std::move(privateParameter);
        }
        else
        {
            auto native = std::make_unique<MpParameter_native>(this);
            native->SetHostTag(record.hostTag);
            hostTagMap_.emplace(record.hostTag, native.get());
            hostParameters_.push_back(native.get());
            parameter = std::move(native);
        }
        parameter->SetHostControl(record.hostControl);
        parameter->SetRange(record.rangeMinimum, record.rangeMaximum);
        parameter->SetRangeHoldsValues(record.rangeGiven);
        parameter->SetMidiController(record.midiController);
        parameter->SetMidiSysex(record.midiSysex);
        for (std::size_t voice = 0; voice < record.voiceValues.size(); ++voice)
        {
            parameter->InitVoiceValue(static_cast<int32_t>(voice), record.voiceValues[voice]);
        }
        parameter->SetHandle(record.handle);
        parameter->SetDatatype(record.datatype);
        parameter->SetModule(record.moduleHandle, record.moduleParameterId);
        parameter->SetPersistent(record.persistent);
        parameter->SetName(record.name);
        parameter->SetEnumList(record.enumList);
        parameter->SetUnit(record.unit);
        parameter->SetIgnoreProgramChange(record.ignoreProgramChange);

        // Called after every field is set, so the kept default holds the document's values.
        if (auto* native = dynamic_cast<MpParameter_native*>(parameter.get()))
        {
            native->KeepAsDefault();
        }
        MpParameter* p = parameter.get();
        parameters_.push_back(std::move(parameter));
        handleMap_.emplace(record.handle, p); // the first parameter under a key keeps it
        if (record.formerSliderHandle != -1)
        {
            // As with handles, the first parameter under a former slider handle keeps it.
            formerSliderMap_.emplace(record.formerSliderHandle, p);
        }
        // Here too the first record for a (module, id) pair keeps the entry.
        moduleParameterMap_.emplace(std::pair(record.moduleHandle, record.moduleParameterId), record.handle);
        p->SnapshotValue();
    }
}

void MpController::CreateChildControllers(const ParameterDocument& document)
{
    if (!environment_.createControllerPart)
    {
        return;
    }
    for (const ChildControllerRecord& record : document.childControllers)
    {
        // Objects that are null or that refuse the controller interface are skipped. The query's
        // reference is released once the host holds its own, and the factory's reference is
        // released last.
        vexa::IMpUnknown* object = environment_.createControllerPart(record.type);
        if (!object)
        {
            continue;
        }
        void* face = nullptr;
        if (object->queryInterface(vexa::IID_IMpModuleController, &face) == vexa::MP_OK && face)
        {
            auto* part = static_cast<vexa::IMpModuleController*>(face);
            childControllers_.AddController(record.moduleHandle, part);
            for (const ChildControllerPin& pin : record.pins)
            {
                // Pin defaults are sent after the host is attached, in pin order.
                part->setPinDefault(pin.datatype, pin.index, pin.defaultText.c_str());
            }
            part->release();
        }
        object->release();
    }
}

void MpController::AddHostParameter(int32_t hostTag, std::unique_ptr<MpParameter_native> parameter)
{
    parameter->SetHostTag(hostTag);
    // Parameters added here have handle -1 and are not put in handleMap_, so ParameterByHandle
    // never finds them; the host tag reaches them.
    parameter->SetHandle(-1);
    hostTagMap_.emplace(hostTag, parameter.get());
    hostParameters_.push_back(parameter.get());
    parameters_.push_back(std::move(parameter));
}

void MpController::StartChildControllers()
{
    // The flag makes later calls do nothing, so no part is opened twice.
    if (!childControllersStarted_)
    {
        childControllersStarted_ = true;
        childControllers_.OpenAll();
    }
}
