#pragma once
// Vst2Wrapper: the plug-in under a VST 2.4 host. It plays VST3 host to a processor and its
// controller made through a VST3 factory: it initialises and connects them, lays their audio buses
// out as the effect's inputs and outputs, presents the controller's parameters and programs, turns
// the host's MIDI into notes and controller parameters, carries the state as the wrapper chunk and
// embeds the controller's editor in the host's X11 window.
//
// On top of that plain wrapping it drops the host's parameter writes queued before a preset the
// controller applies and holds off those that race it (IStupidWrapper), ignores the host's program selections
// for a while after it is made and after a chunk is restored, maps program numbers with a step count that
// counts programs, and leaves parameters that the controller assigns to MIDI controllers on channel 1 out of
// the parameter list.
//
// Threads: dispatcher calls and the 50 ms timer on the host's UI thread (the timer takes the GUI
// lock, as every tick does); processReplacing and effProcessEvents on the audio thread, which
// never allocates or locks; setParameter on whichever thread the host calls it.

#include "platform/timer_manager.h"
#include "plugin/controller/i_vst2_wrapper_hooks.h"
#include "plugin/vst2/parameter_change_transfer.h"
#include "plugin/vst2/pulled_parameter_changes.h"
#include "vst/component.h"
#include "vst/edit_controller.h"
#include "vst/factory.h"
#include "vst/host_application.h"
#include "vst/host_process_data.h"
#include "vst/message.h"
#include "vst/midi_mapping.h"
#include "vst/peer_connection.h"
#include "vst/plug_view.h"
#include "vst/processor.h"
#include "vst/units.h"
#include "vst/vst2/audio_effect_x.h"
#include "vst/vst2_wrapper.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Vst2Wrapper : public vst2::AudioEffectX,
                    public vst3::IHostApplication,
                    public vst3::IComponentHandler,
                    public TimerClient,
                    public vst3::IVst3ToVst2Wrapper,
                    public IStupidWrapper
{
public:
    // Nanoseconds of a steady clock.
    using Clock = std::function<int64_t()>;

    // Makes the processor of class `processorClass` and its controller through `factory` and
    // wraps them; null when either cannot be made, initialised or set up (nothing is left behind).
    static Vst2Wrapper* create(vst3::IPluginFactory* factory, const vst3::TUID processorClass,
                               int32_t uniqueId, vst2::audioMasterCallback host, Clock clock = {});
    ~Vst2Wrapper() override;
    // Runs `action` when the last wrapper of the process has closed (the host may unload the
    // library next). [host thread]
    static void onLastWrapperClosed(void (*action)());

    // AudioEffectX
    vst2::VstIntPtr dispatcher(int32_t opcode, int32_t index, vst2::VstIntPtr value, void* ptr,
                               float opt) override;
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
    // Refused while the controller applies a preset or there is no controller; otherwise the value is
    // queued for the parameter's id at offset 0 for both the controller and the processor, and
    // getParameter answers it from then on. [any thread, no lock, no allocation]
    void setParameter(int32_t index, float value) override;
    // The host's last value while it is on its way to the controller, else the controller's.
    // [any thread, no lock]
    float getParameter(int32_t index) override;

    // FUnknown, shared by every face. The wrapper lives until the host closes the effect, so
    // references are not counted.
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }

    // IHostApplication: the host's name, and messages for the processor and controller.
    vst3::tresult getName(vst3::String128 name) override;
    vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;

    // IComponentHandler [UI thread]. performEdit of the program parameter sets the current program
    // and asks the host to update its display, without automation or a change for the processor.
    vst3::tresult beginEdit(vst3::ParamID id) override;
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult endEdit(vst3::ParamID id) override;
    vst3::tresult restartComponent(vst3::int32 flags) override;

    // IStupidWrapper [UI thread]
    void discardAndBlockParameterChanges() override;
    void unblockParameterChanges() override;

    // The 50 ms tick: the processor's output changes and the host's queued changes go to the
    // controller (deliverEditsToController). [UI thread, GUI lock]
    void onTimer();
    // The processor's output changes and the host's queued changes go to the controller: each tick,
    // and before the controller's state is read. [UI thread, GUI lock]
    void deliverEditsToController();
    bool OnTimer() override;

    // The host's program selection (effSetProgram), with its timing gates. [UI thread]
    void setProgram(int32_t program);
    int32_t getProgram() const { return currentProgram_; }

    // The VST 2.4 chunk: int64 size of the processor's state, int64 size of the controller's, then
    // both states. getChunk answers 0 bytes when both are empty. The processor's state holds every
    // edit queued for it before the call, in every host state: while the host plays, the state is
    // read at the end of the first block that begins after the edits (so a save takes at most one
    // device period, plus that block's own time and the wake of the saving thread), and getChunk
    // never takes the processor from a block; suspended, or resumed with no block for the idle wait
    // (a muted or frozen track), it hands them over itself at once in a process call of no samples.
    // setChunk changes nothing on
    // either side, keeping the host's edits not yet handed on, for a chunk whose sizes do not fit
    // it or whose processor's state the processor refuses; a controller's part the controller does
    // not read leaves the controller's own state as it was. It answers 0 either way. [UI thread]
    int32_t getChunk(void** data, bool isPreset);
    int32_t setChunk(const void* data, int32_t size, bool isPreset);

    // The exported parameters' ids, in list order.
    const std::vector<vst3::ParamID>& parameterIds() const { return parameterIds_; }
    bool parameterChangesBlocked() const { return parameterChangesBlocked_.load(); }
    const std::vector<int32_t>& midiAssignedParameterIds() const { return midiAssignedParameterIds_; }

private:
    struct Bus
    {
        int32_t channels = 0;
    };
    class EditorFrame;

    Vst2Wrapper(vst3::IPluginFactory* factory, vst2::audioMasterCallback host, Clock clock);
    bool init(const vst3::TUID processorClass, int32_t uniqueId);
    void setupBuses();
    void readMidiAssignments();
    void setupParameters();
    void setupPrograms();
    void setupEditor();
    int32_t indexOfParameter(vst3::ParamID id) const;
    bool programParameterInfo(vst3::ParameterInfo& info);
    // After a restored chunk, or when the controller's values changed: the current program is the
    // listed program the controller's state is, or -1 (no program) when it is none of the list. A
    // controller without the keeper's face answers through its program parameter, and only with a
    // listed program.
    void readCurrentProgram();
    // Before the host reads the current program: the host's edits reach the controller, and a
    // program edited since it was chosen is no program any more (-1) under its kept name. A
    // controller without the keeper's face keeps the program chosen. [UI thread]
    void refreshCurrentProgram();
    void queueBoth(vst3::ParamID id, double value);
    void queueForProcessor(vst3::ParamID id, double value);
    // The set-up processReplacing runs with.
    vst3::ProcessSetup currentProcessSetup();
    // Brings the edits queued for the processor into it before its state is read: while the host
    // plays, waits for a block to take them; when no block came for the idle wait (or the host
    // suspended the effect), hands them over itself in a process call of no samples. [UI thread]
    void deliverEditsToProcessor();
    // How long a resumed host gives no block before it counts as not processing: three announced
    // blocks, and at least 100 ms.
    std::chrono::steady_clock::duration idleWait() const;
    // processReplacing's work. [audio thread]
    void processBlock(float** inputs, float** outputs, int32_t sampleFrames);
    // Which thread calls the processor and reads its transfer just now.
    enum ProcessorUser : int32_t
    {
        kProcessorFree,
        kAudioBlock,   // processReplacing
        kHostDelivery, // deliverEditsToProcessor
        kNewSetup,     // setSampleRate while resumed
    };
    // False when another user has it. [any thread, no lock, no wait]
    bool takeProcessor(ProcessorUser user);
    void leaveProcessor();
    // Forgets the host values still on their way to the controller. [UI thread]
    void forgetHostValues();

    // Dispatcher operations.
    void resume();
    void suspend();
    // effSetSampleRate. A rate the engine cannot run is refused as the processor refuses it: the
    // rate before it stays, for the engine, the transport and the waits. Suspended, the rate is
    // kept for the next resume; resumed, the engine is built again at it before the call returns,
    // with the values and program it holds, and runs at it from the next block. Meanwhile the
    // blocks of a host that plays on are silent; the audio thread waits for nothing. [UI thread]
    void setSampleRate(double rate);
    vst2::VstIntPtr processEvents(const vst2::VstEvents* events);
    void convertMidi(const vst2::VstMidiEvent& event);
    void updateProcessContext();
    enum class ParameterText
    {
        Name,
        Display,
        Unit,
    };
    bool copyParameterText(int32_t index, char* text, int32_t capacity, ParameterText what);
    vst2::VstIntPtr pinProperties(vst3::BusDirection direction, int32_t index, vst2::VstPinProperties* pin);
    vst2::VstIntPtr canDo(const char* text) const;
    // effVendorSpecific: kLeftOutModulesQuery answers the module types left out, with their packs
    // and why (plugin/protocol/left_out_modules_query.h); any other index 0.
    vst2::VstIntPtr vendorSpecific(int32_t index, vst2::VstIntPtr value, void* ptr);
    vst2::VstIntPtr editorRect(void* ptr);
    vst2::VstIntPtr openEditor(void* parent);
    void closeEditor();
    // The program's name in `text` (24 bytes); false and an empty text when there is none.
    bool programName(int32_t program, char* text);
    // effGetProgramName: the name the host gave the current program, else its listed name, else
    // (no program of the list) the name the controller keeps.
    void currentProgramName(char* text);
    // effSetProgramName: the controller keeps the name (at most 24 bytes are read) with its state.
    void setCurrentProgramName(const char* text);

    vst3::IPluginFactory* factory_;
    Clock clock_;
    vst3::Ptr<vst3::IHostApplication> messages_; // makes the messages processor and controller send
    vst3::Ptr<vst3::IComponent> component_;
    vst3::Ptr<vst3::IAudioProcessor> processor_;
    vst3::Ptr<vst3::IEditController> controller_;
    vst3::PeerConnection peers_;
    vst3::Ptr<vst3::IMidiMapping> midiMapping_;
    vst3::Ptr<vst3::IUnitInfo> unitInfo_;
    IProgramKeeper* programKeeper_ = nullptr; // the controller's face, when it keeps programs
    vst3::Ptr<vst3::IPlugView> editor_;
    vst2::ERect editorRect_{};
    std::unique_ptr<EditorFrame> editorFrame_;
    bool editorOpen_ = false;

    // Set-up.
    double sampleRate_ = 44100.0;
    int32_t blockSize_ = 1024;
    // The longest piece processReplacing hands the processor: the block size of the setup the
    // processor was last activated with. [written while the processor is held]
    int32_t processBlockSize_ = 1024;
    bool active_ = false;
    vst3::int32 processMode_ = vst3::kRealtime;
    std::vector<Bus> inputBuses_;
    std::vector<Bus> outputBuses_;
    bool hasEventInput_ = false;

    // Parameters and programs.
    std::vector<vst3::ParamID> parameterIds_; // exported, in list order
    vst3::ParamID programParameterId_ = 0;
    bool hasProgramParameter_ = false;
    vst3::UnitID programParameterUnit_ = 0;
    int32_t programListId_ = -1;
    int32_t currentProgram_ = 0;
    // Ids the controller assigns on MIDI channel 1, each once.
    std::vector<int32_t> midiAssignedParameterIds_;
    // The parameter each MIDI controller drives, by event bus (up to 4), channel and controller
    // number (0-127, 128 channel pressure, 129 pitch bend); -1 for none.
    static constexpr int32_t kMidiBuses = 4;
    static constexpr int32_t kMidiControllers = 130;
    std::vector<int64_t> midiMap_;

    // The host's changes and the processor's, on their way.
    // Every transfer has several writers (setParameter on whichever thread the host calls it,
    // performEdit and program selections on the UI thread) and one reader at a time.
    ParameterChangeTransfer processorTransfer_;  // setParameter and performEdit -> processor
    ParameterChangeTransfer controllerTransfer_; // setParameter -> controller, on the timer
    ParameterChangeTransfer outputTransfer_;     // processor's output changes -> controller
    // Per exported parameter, the host's last value (float bits) with kHostValuePending set until
    // the timer has given the controller that value.
    static constexpr uint64_t kHostValuePending = uint64_t{1} << 32;
    std::vector<std::atomic<uint64_t>> hostValues_;
    std::atomic<int32_t> processorUser_{kProcessorFree};
    // The steady clock's ticks when the last processReplacing began or ended, or the host resumed.
    std::atomic<int64_t> lastAudioCall_{0};

    // What processReplacing hands the processor; sized at resume.
    std::vector<vst3::AudioBusBuffers> inputBuffers_;
    std::vector<vst3::AudioBusBuffers> outputBuffers_;
    std::vector<float*> inputChannels_;
    std::vector<float*> outputChannels_;
    vst3::Ptr<vst3::ParameterChanges> inputChanges_;
    // What a block hands the processor: processorTransfer_'s changes, taken once the processor has
    // begun the block.
    std::unique_ptr<PulledParameterChanges> blockChanges_;
    vst3::Ptr<vst3::ParameterChanges> outputChanges_;
    vst3::Ptr<vst3::EventList> inputEvents_;
    vst3::ProcessContext processContext_{};

    int64_t constructionTime_ = 0;
    int64_t lastSetChunkTime_ = 0;
    // While the controller applies a preset. [set on the UI thread, read on any]
    std::atomic<bool> parameterChangesBlocked_{false};
    std::string chunk_;
};
