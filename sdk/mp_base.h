#pragma once
// Bases of SDK DSP modules. A module derives from MpBase2 (or the older MpBase), declares its pins
// as members and registers them in its constructor in declaration order (ids 0, 1, 2 ...). The
// base turns the engine's processBlock calls into the module's work: it cuts each block at its
// event positions, applies values, stream states and MIDI to the pins, calls the module's handlers
// and its sub-block routine, and asks to sleep when nothing streams.
// Everything here runs on the audio thread ([audio thread]) and takes no lock; the block loop
// allocates nothing.

#include "sdk/mp_api.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

class MpPinBase;

class MpPluginBase : public vexa::IMpPlugin,
                     public vexa::IMpPlugin2,
                     public IoldSchoolInitialisation,
                     public vexa::IMpLegacyInitialization,
                     public vexa::IMpStartValues
{
public:
    // A member routine of the module that handles one event of a pin.
    using EventHandler = void (MpPluginBase::*)(const vexa::ModuleEvent* event);

    MpPluginBase() = default;
    MpPluginBase(const MpPluginBase&) = delete;
    MpPluginBase& operator=(const MpPluginBase&) = delete;

    // IMpUnknown: IID_IMpPlugin and IID_IMpUnknown give the first face, IID_IMpPlugin2 the second,
    // IID_IMpLegacyInitialization the fourth, IID_IMpStartValues the fifth; all faces share one
    // count.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override;
    int32_t release() override;

    // Behind all three attach operations: keeps the host's IVexaHost (not counted) and IMpHost
    // (released by the destructor); answers the IMpHost query's result.
    int32_t attachHost(vexa::IMpUnknown* host) override;
    int32_t startProcessing() override;                                            // 0; modules override
    int32_t bindPinBuffer(int32_t pinId, float* buffer) override;                  // -1 for an unknown pin
    int32_t handleGuiMessage(int32_t id, int32_t size, const void* data) override; // 0; modules override
    // A value a pin receives at time 0, before the first block: 0; modules that build something for
    // a value override it. [building thread]
    int32_t prepareStartValue(int32_t pinId, int32_t size, const void* data) override;

    virtual ~MpPluginBase();
    virtual void onMidiInput(int32_t pinId, const uint8_t* bytes, int32_t size);
    // The default handler of MIDI inputs: calls onMidiInput.
    virtual void dispatchMidiInput(int32_t pinId, const uint8_t* bytes, int32_t size);
    // Once per block position after its values and stream states were applied; each input pin
    // then shows whether it received something at this position.
    virtual void onPinsChanged();
    // An audio pin of the module started (true) or stopped (false) streaming.
    virtual void inputStreamingChanged(bool isStreaming);
    // The engine's start event: every output pin sends its initial value, in ascending id order.
    virtual void onStartEvent();

    // Binds a pin: sets its id, module and handler (an input pin without a handler takes its
    // default one) and enters it in the pin list; an id already in the list keeps its first pin.
    void registerPin(int32_t pinId, MpPinBase& pin, EventHandler handler = nullptr);
    // As above with the next id: one more than the largest id bound so far, 0 for the first pin.
    void registerPin(MpPinBase& pin, EventHandler handler = nullptr);
    template <class Module>
    void registerPin(int32_t pinId, MpPinBase& pin, void (Module::*handler)(const vexa::ModuleEvent*))
    {
        registerPin(pinId, pin, static_cast<EventHandler>(handler));
    }
    template <class Module>
    void registerPin(MpPinBase& pin, void (Module::*handler)(const vexa::ModuleEvent*))
    {
        registerPin(pin, static_cast<EventHandler>(handler));
    }

    // Keeps the module awake for one more internal block.
    void rearmSleepCountdown();
    // Keeps the module awake for at least this many more samples.
    void extendSleepCountdown(int32_t samples) { sleepCountdown_ = std::max(sleepCountdown_, samples); }

    vexa::IMpHost* getHost() const { return host_; }
    vexa::IVexaHost* getVexaHost() const { return vexaHost_; }
    int32_t getBlockPosition() const { return blockPosition; }
    // The default handler of MIDI input pins: hands the event's bytes to dispatchMidiInput.
    void handleMidiEvent(const vexa::ModuleEvent* event);

protected:
    // Runs one block: cuts it at event positions, calling runStretch (count) for each stretch with
    // blockPosition at the stretch's start, and applies each position's events in three passes.
    template <class RunStretch>
    void runBlock(int32_t sampleFrames, const vexa::ModuleEvent* events, RunStretch runStretch);

    // The quiet routine's logic for a stretch of count samples: while the module is quiet it runs
    // runSelected (count) only while the sleep countdown lasts, then asks to sleep in the block's
    // last stretch; when the module is no longer quiet it calls wake () and runs the rest.
    template <class RunSelected, class Wake>
    void runQuietly(int32_t count, RunSelected runSelected, Wake wake);

    // Sample position within the current block at which the module's code runs.
    int32_t blockPosition = 0;
    // -1: quiet when no audio pin streams; 1: always quiet; any other value: never quiet.
    int32_t quietMode = -1;

    // Number of the module's audio pins (inputs and outputs) that stream now.
    int32_t getStreamingCount() const { return streamingCount_; }

private:
    // Applies the events at blockPosition (starting with first); returns the first later event.
    const vexa::ModuleEvent* applyEventsAtPosition(const vexa::ModuleEvent* first);
    MpPinBase* findPin(int32_t pinId) const;

    int32_t refCount_ = 1;
    vexa::IMpHost* host_ = nullptr;
    vexa::IVexaHost* vexaHost_ = nullptr;
    // The pins by ascending id, members of the module and not owned here. One array rather than a
    // tree: each event looks its pin up three times, and a module's first block, when every pin
    // receives its start value, finds nothing of the module in the cache.
    std::vector<std::pair<int32_t, MpPinBase*>> pins_;
    int32_t sleepCountdown_ = 0;
    int32_t streamingCount_ = 0;
    bool lastStretch_ = true;
};

// Newer DSP base: sub-block routines take the sample count and read from blockPosition.
class MpBase2 : public MpPluginBase
{
public:
    using SubProcess = void (MpBase2::*)(int32_t sampleFrames);

    int32_t processBlock(int32_t sampleFrames, const vexa::ModuleEvent* events) override;
    void inputStreamingChanged(bool isStreaming) override;

    // Chooses the module's processing routine. While the module is quiet only the selected routine
    // changes; otherwise the active routine changes with it.
    void selectBlockRoutine(SubProcess routine);
    template <class Module> void selectBlockRoutine(void (Module::*routine)(int32_t))
    {
        selectBlockRoutine(static_cast<SubProcess>(routine));
    }

private:
    void quietRoutine(int32_t sampleFrames);
    void noRoutine(int32_t) {}

    SubProcess active_ = &MpBase2::quietRoutine;
    SubProcess selected_ = &MpBase2::noRoutine;
};

// Older DSP base: sub-block routines take (start position, sample count).
class MpBase : public MpPluginBase
{
public:
    using SubProcess = void (MpBase::*)(int32_t startPosition, int32_t sampleFrames);

    int32_t processBlock(int32_t sampleFrames, const vexa::ModuleEvent* events) override;
    void inputStreamingChanged(bool isStreaming) override;

    void selectBlockRoutine(SubProcess routine);
    template <class Module> void selectBlockRoutine(void (Module::*routine)(int32_t, int32_t))
    {
        selectBlockRoutine(static_cast<SubProcess>(routine));
    }

private:
    void quietRoutine(int32_t startPosition, int32_t sampleFrames);
    void noRoutine(int32_t, int32_t) {}

    SubProcess active_ = &MpBase::quietRoutine;
    SubProcess selected_ = &MpBase::noRoutine;
};

template <class RunStretch>
void MpPluginBase::runBlock(int32_t sampleFrames, const vexa::ModuleEvent* events, RunStretch runStretch)
{
    blockPosition = 0;
    const vexa::ModuleEvent* event = events;
    while (event != nullptr)
    {
        // A position past the block ends it; an earlier position than the current joins it.
        const int32_t position = std::min(event->blockPosition, sampleFrames);
        if (position > blockPosition)
        {
            lastStretch_ = false;
            runStretch(position - blockPosition);
            lastStretch_ = true;
            if (position >= sampleFrames)
                return;
            blockPosition = position;
        }
        event = applyEventsAtPosition(event);
    }
    if (blockPosition < sampleFrames)
        runStretch(sampleFrames - blockPosition);
}

template <class RunSelected, class Wake>
void MpPluginBase::runQuietly(int32_t count, RunSelected runSelected, Wake wake)
{
    const int32_t savedPosition = blockPosition;
    int32_t remaining = count;
    for (;;)
    {
        const bool quiet = quietMode == -1 ? streamingCount_ == 0 : quietMode == 1;
        if (!quiet)
        {
            wake();
            if (remaining > 0)
                runSelected(remaining);
            break;
        }
        if (sleepCountdown_ <= 0)
        {
            if (lastStretch_)
            {
                if (host_ != nullptr)
                    host_->requestSleep();
                break;
            }
            sleepCountdown_ = remaining;
        }
        if (remaining <= 0)
            break;
        // The countdown is taken before the routine runs, so a routine that rearms it (a pulse
        // still running, an output that just settled) keeps the module awake.
        const int32_t samples = std::min(sleepCountdown_, remaining);
        sleepCountdown_ -= samples;
        runSelected(samples);
        remaining -= samples;
        blockPosition += samples;
    }
    blockPosition = savedPosition;
}
