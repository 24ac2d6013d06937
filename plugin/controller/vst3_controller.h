#pragma once
// VST3Controller: the plug-in's VST3 edit controller, which the factory creates for the controller
// class id and the VST 2.4 wrapper creates too. It joins the edit controller base to the
// host-neutral MpController: the host's parameter list (the document's host parameters, under the
// VST 2.4 wrapper the program-change parameter "Program", 130 MIDI controller parameters), conversions with
// inverted ranges flipped at the host boundary, controller-side edits reported to the host, the processor
// messages, MIDI controller mapping and the preset list as a VST 2.4 host's program list.
//
// Threads: every host call takes the GUI lock (TimerManager::LockGui), so the controller's tick,
// which runs on the host's run loop or, when the host offers none, on a timer thread of our own,
// never overlaps one. `notify` may come on any thread and only writes the DSP queue.

#include "plugin/controller/controller_core.h"
#include "plugin/controller/i_vst2_wrapper_hooks.h"
#include "vst/edit_controller_base.h"
#include "vst/midi_mapping.h"
#include "vst/run_loop.h"
#include "vst/units.h"

#include <memory>
#include <utility>

class VST3Controller : public vst3::EditController,
                       public vst3::IMidiMapping,
                       public MpController,
                       public vst3::IUnitInfo,
                       public IControllerHost,
                       public IProgramKeeper,
                       public IEditorOffer
{
public:
    explicit VST3Controller(ControllerEnvironment environment);
    // Stops the tick and the grab timers and leaves the host's run loop first.
    ~VST3Controller() override;

    // FUnknown: IUnitInfo (the unit, with the program list under the VST 2.4 wrapper); IMidiMapping;
    // the rest as the base.
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return EditController::addRef(); }
    vst3::uint32 release() override { return EditController::release(); }

    // IPluginBase. initialize reads the documents, builds the host's parameter list and starts
    // the 35 ms tick on the host's run loop (from the context, else from the factory's host
    // context), or on a timer thread of our own; it answers kResultOk even when the base refuses.
    // terminate stops the tick and leaves the run loop before the host's context goes.
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;

    // IConnectionPoint. The child controllers open once both initialize and connect have run.
    vst3::tresult connect(vst3::IConnectionPoint* other) override;
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
    // "BinaryMessage" with the byte-array attribute "MyData": the bytes go into the DSP queue.
    // Anything else goes to the base. [any thread]
    vst3::tresult notify(vst3::IMessage* message) override;

    // IEditController
    // Reads the processor's state chunk (int32 byte count, then the preset text, as the processor
    // reads it) and applies it to the controller side only. A chunk the processor refuses (one
    // that does not read, an empty text, a text that is no preset text) changes nothing and is
    // refused with kResultFalse, as the processor refuses it.
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    // The controller's own state: the name a host gave the current program, else, while the values
    // are not the program shown (edited since, or none of the list), the program's name; no bytes
    // without a name. A state that does not read changes nothing; both answer kResultOk unless the
    // stream is null or refuses the bytes.
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;
    vst3::int32 getParameterCount() override;
    vst3::tresult getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                        vst3::String128 string) override;
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                        vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
    // Sets the parameter's normalised value (kResultFalse for an id that is no parameter; tag 9999,
    // under the VST 2.4 wrapper, also selects the preset and takes that
    // program's own value; a value that names no program changes nothing); neither the host nor
    // the DSP side is told, since the host sends the value to the processor itself.
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    // Remembers the VST 2.4 wrapper when the handler is one.
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
    // "editor": the view the editor's maker makes for this controller (null without a maker or
    // when it makes none); null for any other name.
    vst3::IPlugView* createView(vst3::FIDString name) override;

    // Makes the editor's view (one reference, the caller's) or null. The editor lives above the
    // controller, so the plug-in's registration hands its maker in. [host thread, at load]
    using EditorViewMaker = vst3::IPlugView* (*)(VST3Controller& controller);
    static void SetEditorViewMaker(EditorViewMaker maker);
    // IEditorOffer: true when a maker is registered.
    bool offersEditor() override;

    // IMidiMapping: controller numbers 0 to 129 of event bus 0, any channel, drive tags 10000 to
    // 10129.
    vst3::tresult getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel,
                                              vst3::CtrlNumber midiControllerNumber,
                                              vst3::ParamID& id) override;

    // IUnitInfo: one unit, named after the plug-in. Under the VST 2.4 wrapper it has one program
    // list, "Presets", the preset list, which the wrapper offers as the host's programs. A VST3 host
    // lists the preset files of its own user preset folder, which is where the user presets are
    // kept, so there the unit has no program list and the controller no program-change parameter:
    // the host would list each preset twice.
    vst3::int32 getUnitCount() override { return 1; }
    vst3::tresult getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
    vst3::int32 getProgramListCount() override;
    vst3::tresult getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override;
    // The preset's name, at most 23 characters (under the VST 2.4 wrapper only).
    vst3::tresult getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                 vst3::String128 name) override;
    vst3::tresult getProgramInfo(vst3::ProgramListID, vst3::int32, vst3::CString, vst3::String128) override
    {
        return vst3::kResultFalse;
    }
    vst3::tresult hasProgramPitchNames(vst3::ProgramListID, vst3::int32) override
    {
        return vst3::kResultFalse;
    }
    vst3::tresult getProgramPitchName(vst3::ProgramListID, vst3::int32, vst3::int16, vst3::String128) override
    {
        return vst3::kResultFalse;
    }
    vst3::UnitID getSelectedUnit() override { return vst3::kRootUnitId; }
    vst3::tresult selectUnit(vst3::UnitID) override { return vst3::kResultOk; }
    vst3::tresult getUnitByBus(vst3::MediaType, vst3::BusDirection, vst3::int32, vst3::int32,
                               vst3::UnitID& unitId) override;
    vst3::tresult setUnitProgramData(vst3::int32, vst3::int32, vst3::IBStream*) override
    {
        return vst3::kResultOk;
    }

    // MpController's host operations.
    void ReportGrabToHost(MpParameter* parameter) override;
    void ReportValueToHost(MpParameter* parameter) override;
    // A listed program: the program parameter takes it and the host hears of the edit. None of the
    // list: the host is asked to read every value again, the program parameter's text among them.
    void ReportProgramToHost(int32_t program) override;
    // The program parameter answers `program` from now on; the host is not told of an edit. For
    // none of the list (-1) it answers NoProgramValue, whose text is empty (every step's text stays
    // its preset's name, which hosts build their menus from), and the VST 2.4 wrapper answers no
    // program under the program's kept name.
    void ShowProgram(int32_t program) override;
    std::u16string GetNativePresetExtension() override { return u"vstpreset"; }
    void SuspendHostParameterWrites() override;
    void ResumeHostParameterWritesLater() override;
    void OnLatencyChanged() override;
    // Keeps the program parameter's range on the list and asks the host to read both again: a
    // restart for the parameter, and under the VST 2.4 wrapper the unit handler's program list
    // change.
    void OnPresetListChanged() override;

    // IProgramKeeper, under the GUI lock.
    void setHostProgramName(std::u16string name) override;
    std::u16string hostProgramName() override;
    int32_t listedProgram() override;
    std::u16string keptProgramName() override;

    // IControllerHost: the staged bytes as one "BinaryMessage" to the processor. False when not
    // connected or the host made no message.
    bool SendToProcessor(const void* bytes, int32_t size) override;

private:
    // The parameter under a host tag and whether its range is inverted (normalised values are
    // then turned into 1 - x at the host boundary).
    std::pair<MpParameter_native*, bool> FindHostParameter(vst3::ParamID tag) const;
    bool IsVst2Wrapped() const;
    void AddHostParameters();
    // Loads the listed program; the patch's Program and ProgramName parameters take it. False, with
    // nothing changed, for -1 or a program whose file no longer reads.
    bool SelectProgram(int32_t program);
    // The listed program a normalised value of the program parameter selects, or -1.
    int32_t ProgramOf(double normalized) const;
    // The program parameter's value while the instance holds none of the listed programs: halfway
    // between the first two steps (0.5 for a single program, 0 for none at all), a value no host
    // computes for a step, so that every step keeps naming its program (hosts build their preset
    // menus from the steps' texts) while the value shown names none.
    double NoProgramValue() const;
    // The program parameter's maximum: the last preset's index (0 without presets).
    double LastProgram() const;
    // The listed program last chosen, restored or loaded (the one the program parameter stands at
    // under the VST 2.4 wrapper), or -1.
    int32_t ProgramShown() const;
    // Where the timers tick from initialisation to termination: a Linux host's run loop where the
    // host offers one; on Windows, a message-only window of the initialising thread.
    void UseRunLoop(vst3::FUnknown* context);
    void LeaveRunLoop();

    bool initialised_ = false;
    // The controller's state is none of the listed presets (ShowProgram).
    bool programUnlisted_ = false;
    int32_t programShown_ = -1;
    bool connected_ = false;
    IStupidWrapper* wrapper_ = nullptr; // not owned
    std::shared_ptr<TimerBackend> runLoopTimers_;
};
