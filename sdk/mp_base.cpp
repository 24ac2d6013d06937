/*
 * Implements the module base: one reference count shared by the plugin faces, host attachment, a
 * pin list sorted by id, and the per-block event handling. runBlock in the header calls
 * applyEventsAtPosition for each event position. That call hands each pin event to its pin in
 * three passes around a single onPinsChanged call. The stretches between positions go to the
 * module's routine through the active_ pointer of MpBase2 or MpBase. That pointer is the quiet
 * routine whenever the module may sleep, and runQuietly switches it back to the selected routine.
 */
#include "sdk/mp_base.h"

#include "sdk/mp_pins.h"

namespace
{

bool isPinEvent(int32_t type)
{
    // Pin events form one range ending at MP_EVENT_MIDI; any other type, such as MP_EVENT_START,
    // never reaches a pin.
    return type >= vexa::MP_EVENT_PIN_VALUE && type <= vexa::MP_EVENT_MIDI;
}

bool isChangeEvent(int32_t type)
{
    // The change range stops at MP_EVENT_STREAMING_STOP, so a MIDI event reaches its pin without
    // calling onPinsChanged, as the tests show.
    return type >= vexa::MP_EVENT_PIN_VALUE && type <= vexa::MP_EVENT_STREAMING_STOP;
}

// Comparator for std::lower_bound over pins_, which stays sorted by id.
bool idBelow(const std::pair<int32_t, MpPinBase*>& entry, int32_t pinId)
{
    return entry.first < pinId;
}

} // namespace

MpPluginBase::~MpPluginBase()
{
    // The pins are members of the module and are not owned by the list; only the IMpHost reference
    // is given back.
    pins_.clear();
    if (host_ != nullptr)
        host_->release();
}

int32_t MpPluginBase::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // Every face that matches takes one reference on the shared count, so the caller releases once
    // per successful query.
    if (iid == vexa::IID_IMpPlugin || iid == vexa::IID_IMpUnknown)
        *out = static_cast<vexa::IMpPlugin*>(this);
    else if (iid == vexa::IID_IMpPlugin2)
        *out = static_cast<vexa::IMpPlugin2*>(this);
    else if (iid == vexa::IID_IMpLegacyInitialization)
        *out = static_cast<vexa::IMpLegacyInitialization*>(this);
    else if (iid == vexa::IID_IMpStartValues)
        *out = static_cast<vexa::IMpStartValues*>(this);
    else
    {
        *out = nullptr;
        // An unknown iid clears *out and takes no reference.
        return vexa::MP_NOSUPPORT;
    }
    addRef();
    return vexa::MP_OK;
}

int32_t MpPluginBase::addRef()
{
    return ++refCount_;
}

int32_t MpPluginBase::release()
{
    // The count is kept in a local because no member may be read after delete this.
    const int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

int32_t MpPluginBase::attachHost(vexa::IMpUnknown* host)
{
    // Releasing the previous host first lets attachHost run again without holding on to the old
    // reference.
    if (host_ != nullptr)
    {
        host_->release();
        host_ = nullptr;
    }
    vexaHost_ = nullptr;
    if (host == nullptr)
        return vexa::MP_NOSUPPORT;
    void* found = nullptr;
    if (host->queryInterface(vexa::IID_IVexaHost, &found) == vexa::MP_OK)
        vexaHost_ = static_cast<vexa::IVexaHost*>(found);
    found = nullptr;
    // Only this query's result is returned. A host without IVexaHost still attaches, while a host
    // without IMpHost leaves host_ null even when vexaHost_ was found.
    const int32_t result = host->queryInterface(vexa::IID_IMpHost, &found);
    if (result == vexa::MP_OK)
        host_ = static_cast<vexa::IMpHost*>(found);
    return result;
}

int32_t MpPluginBase::startProcessing()
{
    return vexa::MP_OK;
}

int32_t MpPluginBase::prepareStartValue(int32_t, int32_t, const void*)
{
    return vexa::MP_OK;
}

int32_t MpPluginBase::bindPinBuffer(int32_t pinId, float* buffer)
{
    MpPinBase* pin = findPin(pinId);
    if (pin == nullptr)
        return vexa::MP_FAIL;
    pin->bindBuffer(buffer);
    return vexa::MP_OK;
}

int32_t MpPluginBase::handleGuiMessage(int32_t, int32_t, const void*)
{
    return vexa::MP_OK;
}

void MpPluginBase::onMidiInput(int32_t, const uint8_t*, int32_t) {}

void MpPluginBase::dispatchMidiInput(int32_t pinId, const uint8_t* bytes, int32_t size)
{
    onMidiInput(pinId, bytes, size);
}

void MpPluginBase::onPinsChanged() {}

void MpPluginBase::inputStreamingChanged(bool isStreaming)
{
    streamingCount_ += isStreaming ? 1 : -1;
}

void MpPluginBase::onStartEvent()
{
    for (const auto& [id, pin] : pins_)
        if (pin->direction() == vexa::MP_OUT)
            pin->sendInitialValue();
}

void MpPluginBase::registerPin(int32_t pinId, MpPinBase& pin, EventHandler handler)
{
    // Id, module and handler are written even when the id is taken, but such a pin never enters
    // pins_ and so receives no events.
    pin.id_ = pinId;
    pin.module_ = this;
    if (handler == nullptr && pin.direction() == vexa::MP_IN)
        handler = pin.defaultEventHandler();
    pin.handler_ = handler;
    // Inserting at the lower bound keeps pins_ sorted; ids bound as 7, 2, 4 are stored as 2, 4, 7.
    const auto at = std::lower_bound(pins_.begin(), pins_.end(), pinId, idBelow);
    if (at == pins_.end() || at->first != pinId)
        pins_.emplace(at, pinId, &pin);
}

void MpPluginBase::registerPin(MpPinBase& pin, EventHandler handler)
{
    // pins_ is sorted, so its back holds the largest id: after ids 7, 2 and 4 the next pin gets 8.
    registerPin(pins_.empty() ? 0 : pins_.back().first + 1, pin, handler);
}

void MpPluginBase::rearmSleepCountdown()
{
    int32_t blockSize = 0;
    // Without a host the countdown becomes 0, so the next quiet stretch may sleep at once.
    if (host_ != nullptr)
        host_->queryBlockSize(&blockSize);
    sleepCountdown_ = blockSize;
}

void MpPluginBase::handleMidiEvent(const vexa::ModuleEvent* event)
{
    dispatchMidiInput(event->pinId, static_cast<const uint8_t*>(vexa::eventValue(*event)), event->size);
}

MpPinBase* MpPluginBase::findPin(int32_t pinId) const
{
    // Pins mostly have the ids 0, 1, 2 ... in order: such a pin sits at its id.
    if (pinId >= 0 && static_cast<size_t>(pinId) < pins_.size() &&
        pins_[static_cast<size_t>(pinId)].first == pinId)
        return pins_[static_cast<size_t>(pinId)].second;
    // Sparse, out-of-order and negative ids fall back to a binary search. With ids 2, 4, 7, 8, the
    // id 2 misses the fast path because pins_[2] holds 7, and it is found here.
    const auto at = std::lower_bound(pins_.begin(), pins_.end(), pinId, idBelow);
    return at == pins_.end() || at->first != pinId ? nullptr : at->second;
}

const vexa::ModuleEvent* MpPluginBase::applyEventsAtPosition(const vexa::ModuleEvent* first)
{
    // The first event always belongs to this position, even when its own position is earlier; the
    // group ends at the first event later than blockPosition.
    const vexa::ModuleEvent* end = first->next;
    while (end != nullptr && end->blockPosition <= blockPosition)
        end = end->next;

    bool changed = false;
    for (const vexa::ModuleEvent* e = first; e != end; e = e->next)
    {
        // First pass: every pin takes its value or state before any handler runs, so a handler
        // sees all values arriving at the same position.
        if (!isPinEvent(e->eventType))
            continue;
        if (MpPinBase* pin = findPin(e->pinId))
        {
            pin->preProcessEvent(e);
            changed = changed || isChangeEvent(e->eventType);
        }
    }
    // Second pass, in list order: the start event and each pin's handler.
    for (const vexa::ModuleEvent* e = first; e != end; e = e->next)
    {
        if (e->eventType == vexa::MP_EVENT_START)
            onStartEvent();
        else if (isPinEvent(e->eventType))
            if (MpPinBase* pin = findPin(e->pinId))
                pin->processEvent(e);
    }
    if (changed)
        onPinsChanged();
    // Third pass, after onPinsChanged, so the arrival marks stay visible through it; in the tests
    // an input no longer shows as updated at the next position.
    for (const vexa::ModuleEvent* e = first; e != end; e = e->next)
        if (isPinEvent(e->eventType))
            if (MpPinBase* pin = findPin(e->pinId))
                pin->postProcessEvent(e);
    return end;
}

// ---- MpBase2 ----

int32_t MpBase2::processBlock(int32_t sampleFrames, const vexa::ModuleEvent* events)
{
    runBlock(sampleFrames, events,
             [this](int32_t count)
             {
                 // active_ is read again for each stretch, so a switch made at one position takes
                 // effect from the next stretch.
                 const SubProcess routine = active_;
                 (this->*routine)(count);
             });
    return vexa::MP_OK;
}

void MpBase2::inputStreamingChanged(bool isStreaming)
{
    MpPluginBase::inputStreamingChanged(isStreaming);
    // With quietMode 0 and nothing streaming, the quiet routine is chosen, but it wakes at once
    // and switches back.
    active_ = getStreamingCount() != 0 && quietMode != 1 ? selected_ : &MpBase2::quietRoutine;
}

void MpBase2::selectBlockRoutine(SubProcess routine)
{
    // While awake, active_ equals selected_ and follows the new routine. While quiet, only
    // selected_ changes, so a constructor's call still leaves the module starting in the quiet
    // routine.
    if (active_ == selected_)
        active_ = routine;
    selected_ = routine;
}

void MpBase2::quietRoutine(int32_t sampleFrames)
{
    // The wake callback makes the selected routine active, so later stretches skip the quiet
    // checks until the stream count changes.
    runQuietly(
        sampleFrames,
        [this](int32_t count)
        {
            const SubProcess routine = selected_;
            (this->*routine)(count);
        },
        [this] { active_ = selected_; });
}

// ---- MpBase ----

int32_t MpBase::processBlock(int32_t sampleFrames, const vexa::ModuleEvent* events)
{
    runBlock(sampleFrames, events,
             [this](int32_t count)
             {
                 const SubProcess routine = active_;
                 (this->*routine)(blockPosition, count);
             });
    return vexa::MP_OK;
}

void MpBase::inputStreamingChanged(bool isStreaming)
{
    MpPluginBase::inputStreamingChanged(isStreaming);
    active_ = getStreamingCount() != 0 && quietMode != 1 ? selected_ : &MpBase::quietRoutine;
}

void MpBase::selectBlockRoutine(SubProcess routine)
{
    if (active_ == selected_)
        active_ = routine;
    selected_ = routine;
}

void MpBase::quietRoutine(int32_t, int32_t sampleFrames)
{
    runQuietly(
        sampleFrames,
        [this](int32_t count)
        {
            // runQuietly advances blockPosition before each piece, so each piece receives its own
            // start.
            const SubProcess routine = selected_;
            (this->*routine)(blockPosition, count);
        },
        [this] { active_ = selected_; });
}
