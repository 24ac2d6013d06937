#pragma once
// The base class of every module the engine runs: built-in modules, the adapter that runs module-SDK
// modules, containers and the modules the engine inserts itself.
//
// A module owns its plugs, carries the process routine the scheduler calls, turns queued events into
// state changes at their exact sample, reads its element of the patch document, and offers small
// services (plug lookup, sending values, notifications, messages to the controller).
//
// Set-up and connection run on the building thread before the audio master starts; everything else
// runs on the audio thread. Nothing is locked.

#include "engine/core/event_processor.h"
#include "engine/core/i_module_container.h"
#include "engine/core/plug.h"
#include "engine/util/pin_description.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IDspPatchManager;
class LookupTable;
class Module_Info;
class PackedXmlElement;
class my_input_stream;
class ug_container;
struct PlugPath;

class ug_base : public EventProcessor
{
public:
    // A process routine: runs (block position, sample count) of the current internal block.
    using ProcessRoutine = void (ug_base::*)(int32_t blockPosition, int32_t sampleCount);
    // A routine's batch form: runs the routine of each of `count` modules of one class over the same
    // slice, each exactly as the routine alone would, paying what they share once. The clocks stay
    // at the slice start; the audio master moves them on afterwards.
    using BatchRoutine = void (*)(ug_base* const* modules, int32_t count, int32_t blockPosition,
                                  int32_t sampleCount);

    ug_base();
    // Deletes every plug, then the event list.
    ~ug_base() override;

    // A queue message for the module's handle: wakes the module when it sleeps and is not suspended,
    // then HandleGuiMessage. [audio thread]
    void ReceiveMessage(int32_t messageId, my_input_stream& payload) override;
    // Runs the process routine over the span, stopping at each queued event's sample: there every pin
    // value due is written first, then every due event is dispatched in list order. A class that
    // overrides it clears routineRunsSlice in its constructor (or while its own part has work), since
    // the audio master runs a slice without events through RunSliceWithoutEvents. [audio thread]
    void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) override;
    // A slice in which no event is due, as ProcessSubBlock runs it: the process routine over the
    // whole slice. [audio thread]
    void RunSliceWithoutEvents(int32_t blockPosition, int32_t sampleCount)
    {
        const int64_t end = clock + sampleCount;
        (this->*processRoutine)(blockPosition, sampleCount);
        clock = end;
    }
    // The batch form of `routine`, one of the class's process routines, or null when it has none (the
    // audio master then calls the routine of each module in turn). [audio thread]
    virtual BatchRoutine BatchFormOf(ProcessRoutine /*routine*/) const { return nullptr; }
    // Acts on one due event by kind: notifications, callbacks, pin values and stream states; voice
    // events (reset, activity, release) go to the container's voice list. Kinds the module does not
    // know are dropped.
    void DispatchEvent(const TimedEvent* event) override;
    // Code 1: sends the changed outputs.
    void HandleNotification(int32_t code, int32_t value) override;

    // A new, unconnected module of the same class.
    virtual ug_base* CreateInstance() = 0;
    // CreateInstance, then AttachClone.
    virtual ug_base* Clone();
    // Clone, give the clone `master`, record (this, clone) in `clones`.
    virtual ug_base* CloneIntoMap(ITsAudioMaster* master, std::map<ug_base*, ug_base*>& clones);
    // Modules that need companions make them here, while set up from the document.
    virtual void CreateHelperModules() {}
    // Reads the module's "Module" element: handle, plugs from the description, the "Plugs" children,
    // defaults, audio buffers. [building thread]
    virtual void SetupFromXml(ITsAudioMaster* master, const PackedXmlElement& element);
    // A program change passed on by a container; no effect.
    virtual void Reserved11(int64_t time, int32_t program) {}
    // The module's voice is active again: clears the suspended flag and wakes the module when it is
    // awake or has events waiting.
    virtual void Resume();
    // An input's stream state changed or a value arrived (`state` 2 streaming, 1 a single value or
    // streaming stopped). Module classes choose their process routine here.
    virtual void InputStateChanged(int64_t time, UPlug* input, int32_t state) {}
    // A float input (one marked plug_flags::kFollowsRamps) took a value that a straight line reaches
    // `samples` samples from `time` (samples >= 1). Modules that follow the line override it; by
    // default the value arrives as a single value.
    virtual void InputRamped(int64_t time, UPlug* input, int32_t samples)
    {
        InputStateChanged(time, input, stream_state::kSingleValue);
    }
    // The input's buffer member receives the source's sample buffer.
    virtual bool ConnectInputBuffer(UPlug* source, UPlug* input);
    // Points an audio input at `block` (its slot and buffer member; a LentView learns of the reader
    // it gains or loses), then InputBlockMoved. [audio thread, no allocation]
    void MoveInputBlock(UPlug* input, USampBlock* block);
    // An audio input now reads another block (UPlug::LendBlock); a module that lends that input's
    // block to its output lends the new one.
    virtual void InputBlockMoved(UPlug* input) {}
    // Classes that describe their own pins append them, in pin order.
    virtual void DescribePins(PinDescriptionList& pins) {}
    // Caches the block size, wakes the module, hands every audio plug's buffer to its buffer member,
    // sets the started flag and queues the start event at time 0 when the class acts on it
    // (ActsOnStartEvent) or an event is queued already: the start event then keeps the pin values
    // queued later for time 0 behind what came first, as QueueEvent orders them. Returns 0.
    // [building thread]
    virtual int32_t Start();
    // Whether the class does something with the start event. The base drops it, so a module of a
    // class that neither handles it in DispatchEvent nor passes it on, with nothing queued yet, is
    // spared an event that would be dispatched in its first block for nothing.
    virtual bool ActsOnStartEvent() const { return false; }
    virtual void Stop();
    // "noti": a notification event for the module and its clones. Other messages are ignored.
    virtual void HandleGuiMessage(int32_t messageId, my_input_stream& payload);
    virtual void AfterVoiceSetup() {}
    // Once the whole graph has started and before its first block: work the first sample depends on
    // that must not run on the audio thread (building a table, loading a file) is done here, from
    // the values the module's pins will hold at time 0 (ApplyStartValues). [building thread]
    virtual void PrepareFirstBlock() {}
    // Gives every audio plug its storage.
    virtual void AllocateAudioBuffers();
    // Modules described by a static record bind plugs to their members here.
    virtual void BindPlugById(int32_t pinId, UPlug* plug) {}
    virtual void Reserved30() {}
    // The patch manager of the module's container.
    virtual IDspPatchManager* PatchManager();
    virtual bool EventListEmpty() const { return !HasQueuedEvents(); }
    virtual void ForEachContainer(const std::function<void(ug_container*)>& action) {}
    virtual void BypassIfNoFeedback(int32_t voiceIndex) {}

    // Latency compensation (ug_base_latency.cpp). The module's latency in samples: the latest of its
    // sources' latencies plus its own, at most the master's latency limit; every input that arrives
    // earlier gets a delay module of the difference from the audio master
    // (ITsAudioMaster::InsertLatencyAdjuster). Computed once. [building thread]
    virtual int32_t ComputeLatency();

    // Polyphony analysis and voices (ug_base_polyphony.cpp). [building thread]
    // True when an input that lacks the linear-input flag was reached by the polyphony walk.
    virtual bool HasPolyphonicNonlinearInput();
    // Walks downstream over non-MIDI outputs to a polyphonic source; the path there, or null.
    // Marks the module visited (0x10) and, when its outputs end without a source, leads-to-end.
    virtual std::unique_ptr<PlugPath> FindDownstreamPolyphonicSource();
    // Makes a visited module polyphonic, and everything upstream of it that the walk visited.
    virtual void MarkPolyphonicUpstream();
    // Polyphonic, in voice `voiceNumber`.
    virtual void AssignVoice(int32_t voiceNumber);
    // The voice number spreads to what the module feeds in its container (downstream) or to every
    // module that feeds it over non-MIDI connections (upstream); a module reached from two voices
    // becomes shared (0). Aggregators and shared modules stop the spread.
    virtual void PropagateVoiceDownstream(int32_t voiceNumber);
    virtual void PropagateVoiceUpstream(int32_t voiceNumber);
    // Called on a clone: copies the prototype's connections, output links to the clones in
    // `clones`, input links from shared (non-polyphonic) sources.
    virtual void CopyConnectionsToClone(ug_base* prototype, std::map<ug_base*, ug_base*>& clones);
    // A patch-parameter setter hands `output`, which feeds an automator-marked module, to its
    // container's second setter. Nothing in other modules.
    virtual void MoveOutputToContainerSetter(UPlug* output) {}

    // Pin descriptions of modules that describe their own pins (DescribePins). `valueAddress` is the
    // member that receives a non-audio pin's value, `bufferMember` the float pointer that receives an
    // audio pin's buffer; the help text is not kept.
    static void AddPinDescription(PinDescriptionList& pins, void* valueAddress, std::u16string_view name,
                                  int8_t direction, int8_t datatype, std::u16string_view defaultText,
                                  std::u16string_view metadata, int32_t flags, std::u16string_view helpText,
                                  float** bufferMember);

    // Plugs.
    // One plug per pin, in pin order, from DescribePins for modules that describe their own pins, else
    // from the module's description; GUI-side pins (unless GUI parameter pins), pins without
    // automatic plug and auto-duplicate pins get none.
    void CreatePlugsFromDescription();
    // Appends a plug; it takes its index, and a plug without pin id takes its index as id.
    void AddPlug(UPlug* plug);
    UPlug* FindPlugById(int32_t pinId) const;
    // The plug at the position of the first pin description with exactly that name, or null.
    UPlug* FindPlugByName(std::u16string_view name);
    void CreateAllPlugStorage();
    // Every unconnected, unredirected input that is not MIDI gets its pin's default text.
    void ApplyDescriptionDefaults();
    // Sets up a module the engine made in code and added to `container` first: a dynamic handle, the
    // container's audio master, plugs for every pin except auto-duplicate ones, audio buffers,
    // parameter plugs.
    void AttachHelperModule(IModuleContainer* container);
    // For a module whose first plug is a MIDI input: a "TS MIDICVRedirect" in the same container
    // and patch-manager container feeds that plug, and takes over the connections made later to the
    // module's first two plugs ("MIDI In", "Channel"). Nothing when the first plug is not a MIDI
    // input or the type is not registered.
    // [building thread]
    void InsertMidiCvRedirect();
    // Plugs of host-connect and parameter pins are bound through the container: inputs are fed by its
    // parameter setter (or routed to the host control), outputs are watched by its parameter
    // watcher. [building thread]
    void BindParameterPlugs();
    // The plug with that index, or null when the index is outside the plug list.
    UPlug* PlugAt(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < plugs.size() ? plugs[static_cast<size_t>(index)]
                                                                       : nullptr;
    }

    // Values and events.
    // Queues a pin event on `module`: MIDI as kind 103, else a pin value (kind 100); payloads up to 4
    // bytes inline. A suspended module first drops older events of that pin. [audio thread]
    static void QueuePinEvent(ug_base* module, int64_t time, int32_t pinIndex, int32_t datatype,
                              const void* data, int32_t size);
    // Queues a ramp event (event_kind::kPinRamp) on `module`: `value` reached by a line over `samples`
    // samples (at least 1) from `time`. A suspended module first drops older events of that pin.
    // [audio thread]
    static void QueuePinRampEvent(ug_base* module, int64_t time, int32_t pinIndex, float value,
                                  int32_t samples);
    // Sends an output's current value to every connected input: enum and bool widened to 4 bytes,
    // text as UTF-16 bytes, double 8 bytes, float and int 4, blob its bytes; MIDI, volts and int64
    // with no bytes. [audio thread]
    static void SendPlugValue(ug_base* module, int64_t time, UPlug* output);
    // Every output marked changed sends at the module's clock (audio as a single value); the mark is
    // cleared.
    void SendChangedOutputs();
    // For a module whose Start queued the notification (code 1) that sends its changed outputs, before
    // the first block: when no output is marked, that notification is answered without walking the
    // plugs, which the first block would find out of the cache. [building thread]
    void NoteWhetherOutputsChanged();
    // A kind-5 event (code, value) for the module and every clone, at the end of the current slice.
    void QueueNotification(int32_t code, int32_t value);
    // Writes a due pin-value or ramp event into its plug's value by the plug's datatype (a ramp's
    // value when it is dispatched, after the values due at its sample).
    void ApplyPinValueEvent(const TimedEvent* event);
    // Writes the pin values queued for the module's clock into their plugs, as the first block will
    // before it acts on any event (the events stay queued). [building thread]
    void ApplyStartValues();
    // The standard last process routine: sleeps when no event is queued.
    void SleepWhenIdle(int32_t blockPosition, int32_t sampleCount);
    // A process routine that does nothing.
    void ProcessNothing(int32_t blockPosition, int32_t sampleCount) {}
    // Stores the internal block size in the block counter and returns it.
    int32_t RefreshBlockSize();
    void SetPolyphonicFlag(bool polyphonic);

    // Clones.
    // Appends `clone` to this prototype's chain and gives it the prototype's identity, plugs and flags.
    void AttachClone(ug_base* clone);
    ug_base* OriginalInstance() const { return prototype; }

    // Called on a clone: only the output part of CopyConnectionsToClone.
    void ConnectClonedOutputs(ug_base* prototype, std::map<ug_base*, ug_base*>& clones);
    // Sets `flag` on this module and everything upstream of it (a setter met on the way with the
    // automator flag is handed its output instead). [building thread]
    void PropagateFlagUpstream(int32_t flag);

    // Connections (ug_base_connect.cpp). [building thread]
    // Connects an output to an input, the one way every connection is made: redirects are followed
    // on both ends; datatypes that differ get a converter module in between (one converter serves
    // every input of a datatype that the output feeds); a source replaces the default-setter output
    // that was the input's only source (a connection replaces a default); a second source into an
    // audio input gets an adder ("Float Adder2") that takes that input's later sources too, an
    // adder-type input takes it as one more input; then the two are linked and the input takes the
    // output's current value (audio: the output's buffer). Volts or Int into Enum, datatypes without
    // a registered converter and a second non-audio source into an input that is not MIDI stay
    // unconnected. `context` supplies the audio master of inserted modules.
    static void ConnectPlugs(ug_base* context, UPlug* output, UPlug* input);
    // ConnectPlugs for plugs whose modules may run under different audio masters (oversamplers).
    static void ConnectPlugsAcrossOversamplers(ug_base* context, UPlug* output, UPlug* input);

    // Running order (ug_base_sort_order.cpp). Depth first over the outputs: one more
    // than the highest sort order of what the module feeds (0 when it feeds nothing), so sources run
    // first; `highest` keeps the largest given. A loop leaves its modules at -1 and returns its path,
    // unless a feedback delay's MIDI output cuts it there. [building thread]
    std::unique_ptr<PlugPath> ComputeSortOrder(int32_t& highest);

    // Messages to the controller.
    // Queue message "mbox" (handle -4): the module title, " : ", the text, then the value. Dropped
    // when the DSP-to-controller queue lacks room. [audio thread]
    void PostGuiMessageBox(std::u16string_view text, int32_t value);
    // The description's name (its id when the name is empty), or for a module without description
    // its class name; with `withHandle` followed by "[handle]".
    std::u16string ModuleTitle(bool withHandle) const;

    // Shared tables: ITsAudioMaster::AttachSharedTable as a float or an int32 table.
    void AttachSharedFloatTable(const std::u16string& name, LookupTable*& out, int32_t key,
                                int32_t entryCount, bool create, bool processWide);
    void AttachSharedIntTable(const std::u16string& name, LookupTable*& out, int32_t key, int32_t entryCount,
                              bool create, bool processWide);
    // A block of at least `sizeBytes` bytes shared by name and sample rate (per instance, or for the
    // whole process when `processWide`), made when missing and `sizeBytes` > 0. `mustInitialise` is 1
    // for the one caller that found it new: that caller fills it. 0 with the block in `out`; -1 and
    // null when there is none. [building thread]
    int32_t ObtainSharedMemory(const std::u16string& name, void*& out, float sampleRate, int32_t sizeBytes,
                               int32_t& mustInitialise, bool processWide);
    // The 33 rows of 8 taps of the windowed-sinc interpolator (the process-wide table "Sine-C
    // Interpolation", 320 floats), filled on first use: row p (0..31) interpolates at phase p / 32,
    // each row sums to 1; row 32 is row 0 moved by one tap. Null when the table cannot be made.
    const float* SineInterpolationTable();

    // The module's container, as its own class for the layers above the core; null outside a
    // container.
    ug_container* ParentContainer() const { return container_ ? container_->AsContainer() : nullptr; }
    // The module's container, as the core sees it.
    IModuleContainer* Container() const { return container_; }
    // Called by the container that adds the module (IModuleContainer::AddModule).
    void JoinContainer(IModuleContainer* container) { container_ = container; }

    int32_t voice = -1;        // -1 outside voices, 0 shared, 1 and up a voice
    std::vector<UPlug*> plugs; // owned; a plug's index is the pin index events carry
    ug_container* patchManagerContainer = nullptr;
    ProcessRoutine processRoutine = &ug_base::ProcessNothing;
    ug_base* prototype; // the module this one was cloned from, else itself
    ug_base* nextClone = nullptr;
    int32_t blockCount = 0;            // block counter (RefreshBlockSize)
    int32_t latency = 0;               // own latency in samples
    Module_Info* moduleInfo = nullptr; // the module's type, stamped by CreateModule
    int32_t computedLatency = -1;

protected:
    // The module describes its own pins (DescribePins) rather than through its type's description.
    bool DescribesOwnPins() const;
    // The polyphony walk over the non-MIDI plugs among `outputs` (which may belong to a module that
    // stands for this one) and every input each feeds: the path to the first polyphonic source, or
    // null. This module leads to an end when a module it feeds does. `walked` tells whether there
    // was any such output. [building thread]
    std::unique_ptr<PlugPath> WalkToPolyphonicSource(const std::vector<UPlug*>& outputs, bool& walked);

private:
    IModuleContainer* container_ = nullptr;
    // No output was marked changed when NoteWhetherOutputsChanged last looked; cleared by Start and by
    // the next code-1 notification.
    bool noOutputChanged_ = false;
};

// Walks a module and its chain of clones: for (it_ug_clones it(m); !it.done(); it.next()) it->...
class it_ug_clones
{
public:
    explicit it_ug_clones(ug_base* module) : current_(module) {}
    void first(ug_base* module) { current_ = module; }
    void next() { current_ = current_->nextClone; }
    bool done() const { return current_ == nullptr; }
    ug_base* operator->() const { return current_; }
    ug_base* operator*() const { return current_; }

private:
    ug_base* current_;
};
