#pragma once
// The polyphony bookkeeping of a container. A container that holds polyphonic modules keeps one copy
// of them per voice; its `VoiceList` decides which voice plays which note, starts and releases
// voices, follows the allocation mode (polyphonic with four same-key behaviours, or monophonic with
// a note priority and legato or retrigger), computes where a glide starts, and suspends voices whose
// sound has died away.
//
// Notes do not arrive as MIDI: MIDI becomes per-key values of the container's polyphonic
// parameters, and the per-key gate parameter calls QueueNoteOn/NoteOnPending and NoteOff. Voice
// numbers and keys differ: parameter values are kept per key (0 to 127), modules are cloned per
// voice, and each voice records the key it plays. Voice 0 is the container's shared part; voices 1
// and up are the voices.
//
// Building (CreateVoices ... FinishPolyphony) runs on the building thread; everything else on the
// audio thread. Nothing allocates on the audio thread except the pending-note list, which is
// reserved for one entry per key.

#include "engine/parameters/voice_control_state.h"

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

class IDspPatchManager;
class IParameterContainer;
class ITsAudioMaster;
class UPlug;
class VoiceList;
class ug_base;
class ug_container;
struct TimedEvent;

// The allocation-mode word (host control 14 "VoiceAllocationMode").
namespace voice_mode
{
constexpr int32_t kSameKeyMask = 0x7;           // c: same-key behaviour, or classic 4/5 monophonic
constexpr int32_t kExtendedMask = 0x3800;       // any bit set: the extended encoding
constexpr int32_t kMonophonic = 0x1000;         // extended: monophonic
constexpr int32_t kRetrigger = 0x2000;          // extended: monophonic retrigger
constexpr int32_t kPriorityShift = 8;           // bits 8-9: 0 none, 1 lowest, 2 highest, 3 last key
constexpr int32_t kGlideAlways = 0x10000;       // glide on every note, not only legato notes
constexpr int32_t kGlideConstantTime = 0x40000; // clear: constant rate
constexpr int32_t kNoPriming = 0x80000;

constexpr int32_t kPriorityNone = 0;
constexpr int32_t kPriorityLowest = 1;
constexpr int32_t kPriorityHighest = 2;
constexpr int32_t kPriorityLast = 3;

constexpr int32_t sameKeyBehaviour(int32_t mode)
{
    return mode & kSameKeyMask;
}
constexpr bool isExtended(int32_t mode)
{
    return (mode & kExtendedMask) != 0;
}
constexpr bool isMonophonic(int32_t mode)
{
    return isExtended(mode) ? (mode & kMonophonic) != 0
                            : (sameKeyBehaviour(mode) == 4 || sameKeyBehaviour(mode) == 5);
}
// The retrigger rule of a monophonic mode, without the first-note rule.
constexpr bool monophonicRetrigger(int32_t mode)
{
    return isExtended(mode) ? (mode & kRetrigger) != 0
                            : (sameKeyBehaviour(mode) == 1 || sameKeyBehaviour(mode) == 5);
}
constexpr int32_t priority(int32_t mode)
{
    return (mode >> kPriorityShift) & 3;
}
} // namespace voice_mode

namespace voice_state
{
constexpr int32_t kSuspended = 0; // free
constexpr int32_t kPlaying = 2;
constexpr int32_t kReleased = 3; // stolen or cut
} // namespace voice_state

// The release time of a voice whose key is held.
constexpr int64_t kKeyHeld = std::numeric_limits<int64_t>::max();

// One voice: the modules that play it and its allocation state.
class Voice
{
public:
    Voice(VoiceList* owner, ug_container* container, int32_t index);
    // Deletes its modules.
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Appends a module. A polyphonic source raises the list's has-polyphonic-source flag, with it
    // has-cloned-modules (0x100000) and has-note-source (0x400). [building thread]
    void AddModule(ug_base* module);
    // Takes the module out of the list without deleting it; false when it is not in it.
    bool RemoveModule(ug_base* module);

    // A note starts: key held, key and start time set; a suspended voice resumes every module.
    void Start(int64_t timestamp, int32_t key);
    // The voice's sound has died away and its key is not held: every module (except those flagged
    // 0x8000000) is put to sleep and flagged suspended. Nothing when the key is held or the voice is
    // already suspended.
    void Suspend();
    // Priming: a suspended voice resumes its modules without a note (key -1), so that it runs once
    // and falls silent again.
    void Resume();

    // Each module gets its voice (when `assign` and it is polyphonic), then Start; with silence
    // optimisation off, an event that keeps it awake. [building thread]
    void StartModules(ITsAudioMaster* master, bool assign);
    void StopModules();
    // Marks modules upstream of polyphonic non-linear inputs polyphonic, inserts voice mutes when
    // the container wants them, and gives the voice its monitor. The modules of nested containers
    // that are not polyphonic themselves belong to this voice too. [building thread]
    void FinishPolyphony();
    // A "VoiceMonitor" fed by the audio outputs of `reach` that leave the voice (or end in it), so
    // that the voice is told when its sound has died away. At most one per voice.
    void InsertVoiceMonitor(const std::vector<ug_base*>& reach);
    // The last module of the voice that is a "TS Patch Automator", or null.
    ug_base* FindPatchAutomator() const;

    std::vector<ug_base*> modules; // owned; voice 0 holds every module that is not cloned per voice
    int64_t releaseTime = 0;       // kKeyHeld while held; release, steal or gate time; 0 when suspended
    int64_t startTime = 0;         // last note start
    int16_t key = 0;               // the key it plays; -1 after priming
    int32_t state = voice_state::kPlaying;
    int32_t index;         // position in the container's voice list
    float activity = 0.0f; // loudness the voice monitor reports; 1 when chosen for a note
    float active = 1.0f;   // last "Voice/Active" value sent; -5 after a suspension
    bool started = false;
    ITsAudioMaster* audioMaster = nullptr; // the master its modules were started with
    ug_container* container;
    VoiceList* owner;
};

class VoiceList : public hasMidiTuning
{
public:
    VoiceList();
    // Deletes every voice and so every module.
    ~VoiceList() override;
    VoiceList(const VoiceList&) = delete;
    VoiceList& operator=(const VoiceList&) = delete;

    // Notes. [audio thread]
    // Appends the note unless its key is already pending. `voiceIndex` -1 lets the list choose.
    // Allocates nothing once ExpectNotes made room.
    void QueueNoteOn(int64_t timestamp, int32_t key, int32_t voiceIndex);
    // Room for a note pending on every key. [building thread]
    void ExpectNotes();
    // Serves the first pending note; it stays pending when no voice can take it yet.
    void NoteOnPending(int64_t timestamp);
    void NoteOff(int64_t timestamp, int32_t key);
    // The voice for a new note on `key` under mode `mode`, stealing one when needed; null when the
    // note must wait for a stolen voice (or there is no voice at all).
    Voice* AllocateVoice(int64_t timestamp, int32_t key, int32_t mode);
    void StartVoice(int64_t timestamp, Voice* voice, int32_t key, bool retrigger, bool legato);
    // Stamps the release of every held voice playing `key`; a negative key (0x8000 and up) sends
    // "Voice/Active" 0 to every voice.
    void ReleaseKey(int64_t timestamp, int16_t key);
    // Cuts every playing voice of `key` (all sound off).
    void KillKey(int64_t timestamp, int32_t key);
    // The voice a per-key value of `key` goes to, or null when none plays it.
    Voice* FindVoiceForKey(int32_t key);

    // "Voice/Active" (when `value` > -10 and it changed) and, for `id` >= 0, "Voice/VirtualVoiceId"
    // to the voice's clones.
    void SendVoiceActiveAndId(int64_t timestamp, Voice* voice, float value, int32_t id);
    // "Voice/Active" as above, then the voice's release time := `timestamp`.
    void SetVoiceActive(int64_t timestamp, Voice* voice, float value);

    // Voice events, from the voice monitors through the container's parameter setter.
    // Kind 1: a voice whose key is not held is suspended; pending notes get another chance.
    void ResetVoice(int64_t timestamp, int32_t voiceIndex);
    // Kind 13: the voice's loudness.
    void SetVoiceActivity(const TimedEvent& event);
    // Kind 19: a voice whose key is not held gets "Voice/Active" 0 and is marked released.
    void ReleaseVoice(int64_t timestamp, int32_t voiceIndex);
    // Asks for NoteOnPending at the end of the running slice (kind 15 on the parameter setter).
    void RetryPendingNotes();

    // Voice counts. Polyphony is capped at 128, the reserve at 32 (and both at 0 below).
    void SetPolyphony(int32_t voices);
    int32_t Polyphony() const { return polyphony; }
    void SetVoiceReserve(int32_t voices);
    int32_t VoiceReserve() const { return voiceReserve; }
    // Host control 14 ("VoiceAllocationMode") and 40 ("Portamento") values (4 bytes); others ignored.
    void SetHostControlValue(int32_t hostControl, int32_t size, const void* data);
    // The mode in effect: the override when set, else the allocation mode.
    int32_t EffectiveMode() const
    {
        return allocationModeOverride != -1 ? allocationModeOverride : allocationMode;
    }
    // A "Voice/Active" (12) or "Voice/VirtualVoiceId" (11) plug of the container's parameter setter;
    // it gets plug flag 0x1000. Other ids are ignored. [building thread]
    void AddVoicePlug(int32_t hostControl, UPlug* plug);

    // Building. [building thread]
    // With cloned modules: voice 1 takes the polyphonic modules of voice 0, then polyphony + reserve
    // - 1 further voices are cloned from it.
    void CreateVoices();
    // Each voice's modules by sort order, highest first (stable).
    void SortVoiceModules();
    // Every module of every voice, nested containers' modules before the container itself.
    void CollectModules(std::vector<ug_base*>& out) const;
    void StartVoices(ITsAudioMaster* master, bool assign);
    void StopVoices();

    std::vector<Voice*> voices; // owned; [0] the shared part
    int32_t allocationMode = -1;
    int32_t allocationModeOverride = -1; // set by a MIDI-to-CV module of the container
    float portamento = 0.0f;             // 0 to 10
    int16_t polyphony = 8;
    int32_t monoKey = -1;
    uint8_t keyDown[128] = {};
    int32_t heldKeyCount = 0;
    int32_t roundRobinIndex = 0;
    int32_t voiceReserve = 3;
    bool hasPolyphonicSource = false;
    bool hasClonedModules = false;
    bool hasNoteSource = false;
    bool holdPedal = false;

protected:
    // What the list needs of its container.
    virtual ug_container* VoiceListContainer() = 0;
    virtual ITsAudioMaster* VoiceListAudioMaster() = 0;
    // The patch manager that starts voices and takes glide start pitches; null when none.
    virtual IDspPatchManager* VoiceListPatchManager() = 0;
    // The container as the patch manager knows it.
    virtual IParameterContainer* VoiceListParameterContainer() = 0;
    // `timestamp` of this container's clock in the clock of `plug`'s module's container.
    virtual int64_t TimestampForPlug(const UPlug& plug, int64_t timestamp) = 0;
    // Queues `event` on the container's patch-parameter setter; deletes it when there is none.
    virtual void QueueOnParameterSetter(TimedEvent* event) = 0;

private:
    struct PendingNote
    {
        int32_t key;
        int32_t voiceIndex; // -1: allocate one
        int64_t timestamp;
    };

    // The voice of `voiceIndex`, or null outside 1 .. voices - 1.
    Voice* VoiceAt(int32_t voiceIndex) const;
    bool HasVoices() const { return voices.size() > 1; }
    void RemovePending(int32_t key);
    void SendToVoicePlugs(const std::vector<UPlug*>& plugs, int64_t timestamp, int32_t voiceIndex,
                          const void* value);
    void Glide(int64_t timestamp, int32_t key, float pitch, bool legato);

    std::vector<PendingNote> pendingNotes_; // in arrival order, at most one per key
    uint8_t keyPending_[128] = {};
    uint8_t keyHistory_[16]; // recently played keys, 0xFF empty
    int32_t historyPosition_ = -1;
    std::vector<UPlug*> voiceActivePlugs_;
    std::vector<UPlug*> virtualVoiceIdPlugs_;
    float glidePitch_ = -1000.0f;
    float glideRate_ = 0.0f; // pitch units per sample
    float glideTarget_ = 0.0f;
    int64_t glideTime_ = 0;

    friend class Voice;
};
