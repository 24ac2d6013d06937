#pragma once
// MpController: the controller-side core of one plug-in instance, independent of any plug-in
// standard. It reads the parameter document and keeps one parameter object per patch parameter,
// finds parameters by handle, host tag and (module, module parameter id), tells observers of every
// change, carries messages both ways between the controller and the DSP side, runs a 35 ms tick,
// owns the preset list and the child controllers, and is the GUI host of the editor.
//
// Threads: everything runs on the UI thread under the GUI lock (TimerManager::LockGui), except
// WriteDspMessages, which the edit controller calls on whichever thread the host delivers the
// processor's messages.

#include "engine/queue/inter_thread_que.h"
#include "engine/queue/inter_thread_que_user.h"
#include "platform/folder_watcher.h"
#include "platform/timer_manager.h"
#include "plugin/controller/child_controllers.h"
#include "plugin/controller/controller_environment.h"
#include "plugin/controller/controller_parameter.h"
#include "plugin/controller/i_controller_host.h"
#include "plugin/controller/i_gui_host2.h"
#include "plugin/controller/i_preset_dialogs.h"
#include "plugin/controller/preset_info.h"
#include "plugin/controller/staging_memory_buffer.h"
#include "plugin/preset_files/bank_file.h"
#include "plugin/preset_files/preset_file_reader.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ParameterDocument;
class TiXmlDocument;
class TiXmlElement;

class MpController : public IGuiHost2, public interThreadQueUser, public TimerClient
{
public:
    static constexpr int32_t kTickMs = 35;
    // Ticks after the timer starts before "EIPC" goes out (on the 58th).
    static constexpr int32_t kSettleTicks = 57;
    static constexpr int32_t kDspQueueSize = 0x500000;
    // Ticks between looks for a user preset folder that did not exist (about a second).
    static constexpr int32_t kPresetFolderProbeTicks = 29;

    explicit MpController(ControllerEnvironment environment);
    // Stops the preset folder watcher and every timer first, tells the presenter to forget it.
    ~MpController() override;
    MpController(const MpController&) = delete;
    MpController& operator=(const MpController&) = delete;

    // IGuiHost2
    int32_t RegisterParameterObserver(vexa::IMpParameterObserver* observer) override;
    int32_t UnregisterParameterObserver(vexa::IMpParameterObserver* observer) override;
    FieldBytes GetParameterValue(int32_t handle) override;
    void SetParameterField(FieldBytes value, int32_t handle, int32_t field, int32_t voice) override;
    void RequestParameterField(vexa::IMpParameterObserver* observer, int32_t handle, int32_t field,
                               int32_t voice) override;
    int32_t SendModuleMessage(int32_t moduleHandle, int32_t messageId, int32_t size,
                              const void* bytes) override;
    // A host control that the controller serves itself (0, 2, 3, 4, 52) gets its parameter on the
    // first request.
    int32_t FindParameterHandle(int32_t moduleHandle, int32_t moduleParameterId) override;
    int32_t GetParameterModuleAndId(int32_t handle, int32_t* moduleHandle,
                                    int32_t* moduleParameterId) override;
    int32_t ResolveFilename(const char16_t* name, int32_t capacity, char16_t* out) override;
    int32_t FindChildController(int32_t moduleHandle, vexa::IMpModuleController** out) override;
    void ServiceDspQueue() override;
    void DiscardText(std::u16string) override {}
    void SetPresenter(IPresenter* presenter) override { presenter_ = presenter; }

    // Host-specific operations.
    // Stages "EIPC" once the factory document asks for it; from then on presets leave parameters
    // marked ignoreProgramChange alone.
    virtual void SendEmulateIgnorePC();
    // A host-visible parameter was grabbed or released / changed on the controller side.
    virtual void ReportGrabToHost(MpParameter* parameter) = 0;
    virtual void ReportValueToHost(MpParameter* parameter) = 0;
    // The Program host control changed to `program` (-1: none of the list, as after loading a file
    // that no listed preset holds).
    virtual void ReportProgramToHost(int32_t) {}
    // The instance holds the listed preset `program` (a restored state, a program loaded, the
    // defaults), or none of the list (-1): the host's program parameter shows it without an edit
    // being reported.
    virtual void ShowProgram(int32_t) {}
    // The preset extension of the host's format, without the dot.
    virtual std::u16string GetNativePresetExtension() = 0;
    // The DSP message "rest".
    virtual void OnRestMessage() {}
    // Around applying a preset: the host's parameter writes are held off meanwhile.
    virtual void SuspendHostParameterWrites() {}
    virtual void ResumeHostParameterWritesLater();
    // The DSP message "ltnc": the patch latency changed.
    virtual void OnLatencyChanged() {}
    // The preset list was rebuilt.
    virtual void OnPresetListChanged() {}

    // Reads the module database and the parameter document, creates the parameters and child
    // controllers and starts watching the user preset folder. Runs once.
    void InitializeFromResource();
    // Reads one field once and hands it to every observer, in list order.
    void NotifyObservers(MpParameter* parameter, int32_t field, int32_t voice);
    // Hands every observer field 0 of the voice, then field 15 (normalised, voice 0's).
    void NotifyValueChanged(MpParameter* parameter, int32_t voice);
    // Stages "ppc" with the voice's value for the DSP side.
    void SendParameterToDsp(MpParameter* parameter, int32_t voice);
    // A parameter of the host's list that no document names (program, MIDI controllers): owned
    // here, handle -1.
    void AddHostParameter(int32_t hostTag, std::unique_ptr<MpParameter_native> parameter);
    // Opens the child controllers once.
    void StartChildControllers();

    // The tick: DSP messages in, staged messages out, the settle countdown. Keeps the timer.
    bool OnTimer() override;
    bool ReceiveQueueMessage(int32_t handle, int32_t id, my_input_stream& payload) override;

    // Writes bytes that arrived from the DSP side into the DSP queue and publishes them. Callers on
    // different threads are serialised. [any thread]
    void WriteDspMessages(const void* bytes, int32_t size);
    // Stops the tick and every parameter's grab timer. [UI thread]
    void StopTimers();

    // Presets. Scanning, the menus' texts, the preset commands and applying preset texts join here.
    // Rebuilds the preset list: the user presets (UserPresetExtensions) of the user preset folder, then
    // the factory presets ("xmlpreset" in the plug-in folder's "vst2FactoryPresets/") whose names no
    // user preset has; sorted stably, presets with a category first, by category, then by name.
    void ScanPresets();
    // The presets of a folder (UTF-8, ending in "/") with the extension, in the folder's order;
    // files whose text does not parse are not listed.
    std::vector<PresetInfo> ScanPresetFolder(const std::string& folder, const std::string& extension);
    std::vector<PresetInfo> CollectUserPresets();
    // The extensions of the files the user preset folder lists: the native one first, then every
    // other preset file a VST3 or VST 2.4 host may have put there.
    std::vector<std::string> UserPresetExtensions();
    // Loads the listed preset at `index` from the user: its file is applied, then the ProgramName
    // parameter takes its list name (the name the program keeps, edited or not, whatever name the
    // file's text carries). False, with nothing changed, outside the list or when the file does not
    // read as a preset of this plug-in any more.
    bool LoadProgram(int32_t index, int32_t voice);
    // The file dialog and question box of the preset commands; null while no editor is open.
    void SetPresetDialogs(IPresetDialogs* dialogs) { presetDialogs_ = dialogs; }
    // A PatchCommands command whose file was chosen: 2 load preset, 3 save preset, 4 import bank,
    // 5 export bank. The file's extension chooses the format.
    void OnFileDialogDone(int32_t command, const std::string& path);
    // Sets the menu texts of the preset list parameters (host controls 2 and 52) and tells observers.
    void RefreshPresetMenus();
    // Joins the preset names (or categories, for host control 52) into a parameter's value.
    void BuildPresetMenuText(MpParameter* parameter);
    // A host-control parameter's value changed (program selection, patch commands).
    void OnHostControlCommand(int32_t hostControl, int32_t field, int32_t size, const void* bytes,
                              int32_t voice);
    // Applying preset texts. `fromUser`: the change comes from the user inside the plug-in, so it
    // goes on to the DSP side (or the host) with MIDI assignments, and the host's parameter writes
    // are held off meanwhile; otherwise (the processor's own state) only the controller side is
    // updated. A text or file that does not parse changes nothing.
    //
    // Applies the preset text of the processor's state (from user false) or of a native preset
    // file (from user true), then selects the listed preset it is (ListedPresetHeld): the Program
    // parameter becomes its index and the program takes its name, or -1 with the program name
    // kept when it is none.
    void LoadPresetState(const std::string& text, bool fromUser);
    // Parses a UTF-8 preset text and applies it; false (nothing changed) when it does not parse.
    bool ApplyPresetText(const std::string& text, bool fromUser, int32_t presetIndex);
    // Applies a preset document: a bank ("Presets", the preset at `presetIndex`, the last when there
    // are fewer, the first for a negative index), a preset ("Parameters" or "Preset": values by
    // parameter handle), or the parameter document's layout ("Controller": each voice's item at
    // `presetIndex`, clamped to the items there are).
    void ApplyPresetDocument(const TiXmlDocument& document, bool fromUser, int32_t presetIndex);
    // Loads a preset file (UTF-8 path; ReadPresetFile) and applies it from the user; nothing when
    // it is refused.
    void LoadPresetFile(const std::string& path, int32_t presetIndex);
    // A preset file (UTF-8 path) as every road reads it (preset_files::readPresetFileState, by the
    // path's extension, with this plug-in's ids): its state, or why it is refused.
    preset_files::PresetFileRead ReadPresetFile(const std::string& path) const;
    // Whose preset files this plug-in takes: its VST 2.4 unique id, plug-in id and processor class.
    preset_files::PresetOwnerIds PresetOwner() const;

    // Writing presets and banks. Every write replaces its file whole or leaves it as it was, and
    // answers false when it failed.
    //
    // The current values as preset XML: "Preset" with the plug-in id, the program's name and
    // category, one "Param" per persistent parameter by host tag, then handle.
    std::string GetPresetXml();
    // Writes GetPresetXml as an "xmlpreset" file.
    bool SavePresetFile(const std::string& path);
    // The preset text of a preset file as ReadPresetFile reads it; empty when it is refused.
    std::string LoadNativePreset(const std::string& path);
    // Writes a native preset file by the path's extension: "fxp", "aupreset", else "vstpreset".
    bool SaveNativePreset(const std::string& path, const std::string& name, const std::string& text);
    // Every listed user preset in one bank file.
    bool ExportBank(const std::string& path);
    // Writes each preset of a bank (an "xmlbank", or an "fxb" a VST 2.4 host saved, which holds the
    // one preset of the plug-in's state and is named as the file) into the user preset folder under
    // its name reduced to a safe file name (names that would leave the folder cannot); an existing
    // file is replaced only when the user agrees. The import goes on in each answer of the question
    // box and rescans after the last preset; a preset that was not written, or that is no preset of
    // this plug-in's (preset_files::presetTextRefusal), is reported then. A file that holds no bank
    // is reported at once, with why. False when nothing could be written: the bank did not read, or
    // there is no user preset folder.
    bool ImportBank(const std::string& path);
    const std::vector<PresetInfo>& Presets() const { return presets_; }
    // The name a host gave the current program. The controller keeps it with its state; selecting
    // a program, loading a preset file or restoring a state drops it. The patch's ProgramName
    // parameters show a name given.
    void SetHostProgramName(std::u16string name);
    const std::u16string& HostProgramName() const { return hostProgramName_; }
    // The value of the first ProgramName parameter (host control 4); empty without one.
    std::u16string ProgramNameValue() const;

    // Lookups. [UI thread]
    MpParameter* ParameterByHandle(int32_t handle) const;
    MpParameter_native* ParameterByHostTag(int32_t tag) const;
    const std::vector<MpParameter_native*>& HostParameters() const { return hostParameters_; }
    const std::vector<std::unique_ptr<MpParameter>>& Parameters() const { return parameters_; }
    bool EmulateIgnorePCSent() const { return eipcSent_; }
    const StagingMemoryBuffer& StagedMessages() const { return staging_; }
    const ControllerEnvironment& Environment() const { return environment_; }

protected:
    // Where the staged bytes go; set by the derived controller.
    void SetProcessorLink(IControllerHost* link) { processorLink_ = link; }
    // Stages one message (header, then the payload's pieces in order) when it fits whole, without
    // allocating; false when it was dropped.
    bool StageMessage(int32_t handle, int32_t id, std::initializer_list<FieldBytes> payload);

    // The parameters with a host control, taken before any of them is changed: a change can run a
    // preset command, which may add parameters to the list.
    std::vector<MpParameter*> ParametersWithHostControl(int32_t hostControl) const;

    std::vector<PresetInfo> presets_;
    bool programLoadGuard_ = false; // set while a preset load sets the Program parameter

    // The listed preset the controller's values are: the one whose file holds `restoredText` (the
    // text just restored, when there is one) byte for byte, else the one whose every value the
    // parameters hold, so that the state saved right after a program was chosen is that program,
    // and a partial state is the preset the values it leaves make up; of several, the one that
    // sets the most values, then the first. -1 for none (a state with edits, or defaults that are
    // no preset).
    int32_t ListedPresetHeld(std::string_view restoredText = {}) const;
    // Whether the parameters hold every value the listed preset `index` sets (a preset that sets
    // none is held by any values); false for an index outside the list.
    bool HoldsListedPreset(int32_t index) const;
    // Reads the whole text of every listed preset not read yet, one file at a time, for its hash and
    // values (ListedPresetHeld compares the values held with them; a preset not read is held by
    // none); only files of at most `largestFile` bytes, so that no large file is read unasked.
    void ReadListedPresetTexts(int64_t largestFile);

private:
    // Marks a listed preset read, keeping the hash and values of its whole text when `document`, that
    // text parsed, is given (a text that is no document sets nothing).
    void RememberPresetText(PresetInfo& preset, const std::string& text, const TiXmlDocument* document);
    void CreateParameters(const ParameterDocument& document);
    void CreateChildControllers(const ParameterDocument& document);
    MpParameter* CreateHostControlParameter(int32_t hostControl);
    template <class F> void ForEachObserver(F&& call);
    // The two forms of a preset's values: "Param" elements by handle, or "Parameter" elements with
    // one "patch-list" per voice.
    void ApplyParamForm(const TiXmlElement& preset, bool fromUser);
    // The parameter a "Param" element (id, val) sets and the raw value it gives it, as applying a
    // preset does (held within the parameter's range; none for a number it cannot take); no
    // parameter where the preset sets none (unknown, not persistent, or left alone by program
    // changes).
    std::pair<MpParameter*, std::optional<RawBytes>> ResolvePresetParam(int32_t handle,
                                                                        const std::string& value) const;
    // How many of the preset's values the parameters hold, or nothing when one of them differs.
    std::optional<std::size_t> HeldValueCount(const PresetInfo& preset) const;
    // The (id, val) pairs of the "Param" elements of a preset document in the form presets by
    // handle take, as applying it at index 0 reads them; none for the other forms.
    static std::vector<std::pair<int32_t, std::string>> PresetParamValues(const TiXmlDocument& document);
    void ApplyParameterForm(const TiXmlElement& parameters, int32_t presetIndex);
    std::string FactoryPresetFolder() const;
    // The file of a listed preset (UTF-8): in the factory folder for "xmlpreset", else in the user
    // preset folder; empty when there is no user preset folder.
    std::string PresetPath(const PresetInfo& preset) const;
    void RunPatchCommand(int32_t command);
    // A bank import between two questions: the bank's presets and the next one to write.
    struct BankImport
    {
        std::string path;
        std::vector<preset_files::BankPreset> presets;
        std::size_t next = 0;
        bool allWritten = true;
        std::vector<std::string> leftOut; // "'name' (why)" of each preset of the bank not taken
    };
    // Tells the user that `what` was refused: "Could not <what>: the file <refusal>."
    void ReportRefusal(const std::string& what, const std::string& refusal);
    void ContinueBankImport(const std::shared_ptr<BankImport>& import);
    void ReportUnwrittenPresets(const BankImport& import);
    void SaveNativePresetCommand(const std::string& path);
    // Starts the watcher on the user preset folder; true when it watches.
    bool WatchPresetFolder();

    ControllerEnvironment environment_;
    ControllerManager childControllers_;
    bool documentRead_ = false;
    std::atomic<bool> presetFolderChanged_{false}; // raised by the watcher's thread
    platform::FolderWatcher presetWatcher_;
    bool presetFolderWaits_ = false; // the folder did not exist at the last look
    int32_t presetFolderProbe_ = 0;
    int32_t settleCountdown_ = kSettleTicks;
    bool eipcSent_ = false;
    IControllerHost* processorLink_ = nullptr;
    std::vector<std::unique_ptr<MpParameter>> parameters_;
    std::map<int32_t, MpParameter_native*> hostTagMap_;
    std::map<std::pair<int32_t, int32_t>, int32_t> moduleParameterMap_;
    std::map<int32_t, MpParameter*> handleMap_;
    // The lists that took the place of sliders, under the sliders' handles (ParameterRecord).
    std::map<int32_t, MpParameter*> formerSliderMap_;
    // Null entries were unregistered during a notification; they go once it ends.
    std::vector<vexa::IMpParameterObserver*> observers_;
    int32_t notifyDepth_ = 0;
    IPresenter* presenter_ = nullptr;
    IPresetDialogs* presetDialogs_ = nullptr;
    StagingMemoryBuffer staging_;
    interThreadQue dspQueue_{kDspQueueSize};
    std::mutex dspWriterMutex_; // serialises the queue's writers
    bool childControllersStarted_ = false;
    std::vector<MpParameter_native*> hostParameters_;
    std::u16string hostProgramName_;
};
