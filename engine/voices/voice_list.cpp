// Voice allocation: which voice plays which note, stealing, same-key behaviours, monophonic note
// priority, glides, and the voice events of the voice monitors.
#include "engine/voices/voice_list.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/plug.h"
#include "engine/events/timed_event.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/util/host_controls.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kKeys = 128;
// keyHistory_ is a ring of this many recent keys, so a seventeenth note overwrites the oldest
// slot.
constexpr int32_t kHistorySize = 16;
// Keys are below 128, so 0xFF can never be mistaken for a played key.
constexpr uint8_t kEmptySlot = 0xFF;
constexpr int32_t kGlideStartPitchController = 0x12000000; // "Voice/GlideStartPitch" | key

bool validKey(int32_t key)
{
    return key >= 0 && key < kKeys;
}
} // namespace

VoiceList::VoiceList()
{
    // Every ring slot starts empty, so NoteOff's backward walk stops at the first slot never
    // written instead of reading stale keys.
    std::memset(keyHistory_, kEmptySlot, sizeof keyHistory_);
}

void VoiceList::ExpectNotes()
{
    // QueueNoteOn keeps at most one pending note per key, so 128 entries are enough and push_back
    // never reallocates on the audio thread.
    pendingNotes_.reserve(kKeys);
}

VoiceList::~VoiceList()
{
    // The list owns every voice, voice 0 included.
    for (Voice* voice : voices)
        delete voice;
}

Voice* VoiceList::VoiceAt(int32_t voiceIndex) const
{
    // Index 0 is rejected as well, because the shared part never plays a note.
    if (voiceIndex < 1 || voiceIndex >= static_cast<int32_t>(voices.size()))
        return nullptr;
    return voices[static_cast<size_t>(voiceIndex)];
}

void VoiceList::QueueNoteOn(int64_t timestamp, int32_t key, int32_t voiceIndex)
{
    // A second note on a key that is already pending is dropped. The key must be 0 to 127 because
    // it indexes keyPending_.
    if (!validKey(key) || keyPending_[key])
        return;
    pendingNotes_.push_back({key, voiceIndex, timestamp});
    keyPending_[key] = 1;
}

void VoiceList::RemovePending(int32_t key)
{
    auto it = std::find_if(pendingNotes_.begin(), pendingNotes_.end(),
                           [key](const PendingNote& note) { return note.key == key; });
    if (it != pendingNotes_.end())
        pendingNotes_.erase(it);
    // The flag is cleared even when no entry matched.
    keyPending_[key] = 0;
}

void VoiceList::NoteOnPending(int64_t timestamp)
{
    if (pendingNotes_.empty())
        return;
    // This is a copy, because RemovePending erases the entry it came from.
    const PendingNote note = pendingNotes_.front();
    const int32_t key = note.key;

    // keyDown is set before the priority check, so a note that is ruled out still counts as held
    // and NoteOff can return to it later.
    if (!keyDown[key])
    {
        keyDown[key] = 1;
        ++heldKeyCount;
    }

    const int32_t mode = EffectiveMode();
    const bool monophonic = voice_mode::isMonophonic(mode);
    // monoKey is read here before it is overwritten. Monophonic notes retrigger when the mode says
    // so or when no mono key is sounding, which is the first note after all keys were released.
    const bool retrigger = !monophonic || voice_mode::monophonicRetrigger(mode) || monoKey == -1;

    monoKey = key;
    // historyPosition_ starts at -1, so the first note lands in slot 0. Position 15 wraps back to
    // 0.
    historyPosition_ = (historyPosition_ + 1) % kHistorySize;
    keyHistory_[historyPosition_] = static_cast<uint8_t>(key);

    if (monophonic)
    {
        // A note that the priority rules out is dropped; its key stays down for a later return to it.
        const int32_t rule = voice_mode::priority(mode);
        bool ruledOut = false;
        // With lowest priority, any held key below this one rules the note out. For example, with
        // 60 held, a new 64 is dropped. Highest priority is the mirror case.
        if (rule == voice_mode::kPriorityLowest)
            ruledOut = std::any_of(keyDown, keyDown + key, [](uint8_t down) { return down != 0; });
        else if (rule == voice_mode::kPriorityHighest)
            ruledOut =
                std::any_of(keyDown + key + 1, keyDown + kKeys, [](uint8_t down) { return down != 0; });
        if (ruledOut)
        {
            RemovePending(key);
            return;
        }
    }

    // The shared part (voice 0) never plays a note: without voices the note waits.
    Voice* voice = nullptr;
    // -1 lets the list allocate a voice. An explicit index past the end falls back to the last
    // voice. An explicit 0 gets null from VoiceAt and leaves the note waiting.
    if (note.voiceIndex < 0)
        voice = AllocateVoice(timestamp, key, mode);
    else if (HasVoices())
        voice =
            note.voiceIndex < static_cast<int32_t>(voices.size()) ? VoiceAt(note.voiceIndex) : voices.back();
    // The note stays at the front of the list. RetryPendingNotes calls this again after a voice is
    // reset.
    if (!voice)
        return;

    RemovePending(key);
    // The note is legato when some other key is also held.
    StartVoice(timestamp, voice, key, retrigger, heldKeyCount > 1);
}

Voice* VoiceList::AllocateVoice(int64_t timestamp, int32_t key, int32_t mode)
{
    if (!HasVoices())
        return nullptr;

    if (voice_mode::isMonophonic(mode))
    {
        // Monophonic modes always take voice 1, whatever it is playing.
        voices[1]->activity = 1.0f;
        return voices[1];
    }

    const int32_t voiceCount = static_cast<int32_t>(voices.size());
    // Round robin skips voice 0. For example, with 12 entries, index 11 wraps to 1.
    if (++roundRobinIndex >= voiceCount)
        roundRobinIndex = 1;
    Voice* result = voices[static_cast<size_t>(roundRobinIndex)];
    // The round-robin voice is used only when it is free. Otherwise the scan below takes the first
    // free voice.
    if (result->state != voice_state::kSuspended)
        result = nullptr;
    // sounding counts the voices that will sound once this note starts, including the free voice
    // taken for it.
    int32_t sounding = result ? 1 : 0;

    const int32_t sameKey = voice_mode::sameKeyBehaviour(mode);
    const double samplePeriod = 1.0 / VoiceListAudioMaster()->SampleRate();
    int32_t keyCount[kKeys] = {};
    // Keys are counted only for same-key behaviours 2 and up. For 0 and 1 every count stays 0,
    // which gives every voice the same sharing factor of 0.8.
    if (sameKey >= 2)
    {
        for (int32_t i = 1; i < voiceCount; ++i)
        {
            const Voice* voice = voices[static_cast<size_t>(i)];
            if (voice->state == voice_state::kPlaying && validKey(voice->key))
                ++keyCount[voice->key];
        }
    }

    Voice* sameKeyVictim = nullptr;
    Voice* bestHeld = nullptr;
    Voice* bestReleased = nullptr;
    // -100 is below any reachable score, so the first candidate always wins.
    float bestHeldScore = -100.0f;
    float bestReleasedScore = -100.0f;
    for (int32_t i = 1; i < voiceCount; ++i)
    {
        Voice* voice = voices[static_cast<size_t>(i)];
        if (voice->state == voice_state::kSuspended)
        {
            if (!result)
            {
                result = voice;
                ++sounding;
            }
            continue;
        }
        if (voice->state != voice_state::kPlaying)
            continue;
        // Behaviour 0 reuses the voice already playing this key, replacing any free voice chosen
        // earlier. It is not counted in sounding.
        if (voice->key == key && sameKey == 0)
        {
            result = voice;
            continue;
        }
        if (voice->key == key && sameKey == 1)
        {
            // Behaviour 1 always steals the voice on the same key. It is subtracted from sounding
            // because it will stop.
            sameKeyVictim = voice;
            --sounding;
            continue;
        }

        ++sounding;
        // For the other behaviours, a held voice on the same key gets its release stamped, which
        // makes it a released steal candidate. Behaviour 2 also sends "Voice/Active" 0.5.
        if (voice->key == key && voice->releaseTime == kKeyHeld)
        {
            voice->releaseTime = timestamp;
            if (sameKey == 2)
                SendVoiceActiveAndId(timestamp, voice, 0.5f, -1);
        }
        // Less worth keeping the older (full age after 0.2 s) and quieter it is; more worth stealing
        // the more voices share its key.
        const int32_t sharing = validKey(voice->key) ? keyCount[voice->key] : 0;
        // age reaches 1 after 0.2 s. At 48 kHz, 4800 samples give age 0.5. With activity 0.3 the
        // score is 1 - max(0.3, 0.5) = 0.5. At 0.2 s or later it is 1 - 0.3 = 0.7. Three voices on
        // one key raise the factor to 1.4.
        const float age =
            static_cast<float>(static_cast<double>(timestamp - voice->startTime) * samplePeriod * 5.0);
        const float score = (1.0f + 0.2f * static_cast<float>(sharing - 1)) *
                            (1.0f - std::max(std::min(voice->activity, 1.0f), 1.0f - age));
        if (voice->releaseTime == kKeyHeld)
        {
            // A held voice started at this very timestamp, such as another note of the same chord,
            // is never stolen.
            if (voice->startTime < timestamp && score > bestHeldScore)
            {
                bestHeld = voice;
                bestHeldScore = score;
            }
        }
        else if (voice->releaseTime != 0 && score > bestReleasedScore)
        {
            bestReleased = voice;
            bestReleasedScore = score;
        }
    }

    Voice* victim = sameKeyVictim;
    // A voice is stolen only when sounding exceeds polyphony or no free voice was found. Released
    // voices are preferred over held ones. For example, with polyphony 8, eight playing voices and
    // a free voice give sounding 9, so one is stolen.
    if (!victim && (sounding > polyphony || !result))
        victim = bestReleased ? bestReleased : bestHeld;
    if (victim)
    {
        // Behaviour 3 with nothing free takes over the victim directly, without releasing it.
        if (!result && sameKey == 3)
        {
            result = victim;
        }
        else
        {
            victim->state = voice_state::kReleased;
            // A victim started at this same timestamp is released one tick later, so its release
            // does not coincide with its start.
            const int64_t releaseTime = victim->startTime == timestamp ? timestamp + 1 : timestamp;
            // The value sent is 0 when the new note has its own voice and -1 when it must wait.
            // SetVoiceActive also stamps the release time.
            SetVoiceActive(releaseTime, victim, result ? 0.0f : -1.0f);
            if (!result)
                return nullptr; // the note waits until the stolen voice is reset
        }
    }
    if (!result)
        return nullptr; // nothing free and nothing to steal: the note waits

    if (sameKey == 3)
    {
        // A third voice on one key damps the quietest older one. The voice chosen now counts as one
        // of the three.
        int32_t onKey = result->state == voice_state::kPlaying && result->key == key ? 0 : 1;
        Voice* quietest = nullptr;
        float quietestActivity = 100.0f;
        for (int32_t i = 1; i < voiceCount; ++i)
        {
            Voice* voice = voices[static_cast<size_t>(i)];
            if (voice->state != voice_state::kPlaying || voice->key != key)
                continue;
            ++onKey;
            // Only fully active voices started earlier can be damped, and the quietest of them is
            // chosen.
            if (voice != result && voice->active == 1.0f && voice->startTime < timestamp &&
                voice->activity < quietestActivity)
            {
                quietest = voice;
                quietestActivity = voice->activity;
            }
        }
        // For example, two voices already on key 60 plus the new note make 3, so the quietest
        // older one gets 0.5.
        if (onKey >= 3 && quietest)
            SendVoiceActiveAndId(timestamp, quietest, 0.5f, -1);
    }

    // The chosen voice counts as loud in the next steal until its monitor reports a real level.
    result->activity = 1.0f;
    return result;
}

void VoiceList::StartVoice(int64_t timestamp, Voice* voice, int32_t key, bool retrigger, bool legato)
{
    // This is read before Start. A voice already playing is passed its own active value, so only
    // its key is sent. A voice that was not playing gets 1.
    const bool wasPlaying = voice->state == voice_state::kPlaying;
    voice->Start(timestamp, key);

    IDspPatchManager* patchManager = VoiceListPatchManager();
    // pitch is 0 when there is no patch manager.
    const float pitch =
        patchManager ? patchManager->StartVoice(VoiceListParameterContainer(), timestamp, voice, retrigger)
                     : 0.0f;

    SendVoiceActiveAndId(timestamp, voice, wasPlaying ? voice->active : 1.0f, key);
    Glide(timestamp, key, pitch, legato);
}

void VoiceList::Glide(int64_t timestamp, int32_t key, float pitch, bool legato)
{
    const int32_t mode = EffectiveMode();
    // The pitch jumps when the note is neither legato nor glide-always, when no pitch is known yet
    // (glidePitch_ starts at -1000), or when portamento is 0.
    if ((!(mode & voice_mode::kGlideAlways) && !legato) || glidePitch_ < -999.0f || portamento <= 0.0f)
    {
        glidePitch_ = pitch;
        glideRate_ = 0.0f;
    }
    else
    {
        // Portamento 0 to 10 gives 1 ms to 10 s.
        const float length = VoiceListAudioMaster()->SampleRate() * std::pow(10.0f, portamento * 0.4f - 3.0f);
        // A glide of one sample or less is a jump.
        if (length <= 1.0f)
        {
            glidePitch_ = pitch;
            glideRate_ = 0.0f;
        }
        else
        {
            // Where the previous glide stands now, not past its target.
            glidePitch_ += static_cast<float>(timestamp - glideTime_) * glideRate_;
            glidePitch_ =
                glideRate_ > 0.0f ? std::min(glidePitch_, glideTarget_) : std::max(glidePitch_, glideTarget_);
            if (mode & voice_mode::kGlideConstantTime)
                glideRate_ = (pitch - glidePitch_) / length;
            else
                glideRate_ = pitch > glidePitch_ ? 1.0f / length : -1.0f / length;
        }
    }

    if (IDspPatchManager* patchManager = VoiceListPatchManager())
    {
        // The controller id carries the key in its low bits, and the pitch is sent scaled by 0.1.
        patchManager->RouteControllerValue(VoiceListParameterContainer(), timestamp,
                                           kGlideStartPitchController | key, glidePitch_ * 0.1f, true, true);
    }
    // The next call measures how far this glide has moved from this target and time.
    glideTarget_ = pitch;
    glideTime_ = timestamp;
}

void VoiceList::NoteOff(int64_t timestamp, int32_t key)
{
    if (!validKey(key))
        return;
    // A note-off that arrives before its note was served cancels the note.
    if (keyPending_[key])
        RemovePending(key);
    if (keyDown[key])
    {
        keyDown[key] = 0;
        --heldKeyCount;
    }
    // Clearing monoKey makes the next note retrigger.
    if (monoKey == key)
        monoKey = -1;

    const int32_t mode = EffectiveMode();
    if (!voice_mode::isMonophonic(mode))
    {
        ReleaseKey(timestamp, static_cast<int16_t>(key));
        return;
    }

    const int32_t rule = voice_mode::priority(mode);
    int32_t next = -1;
    // The history is walked only when the released key is the newest entry. Releasing an older
    // held key leaves it untouched.
    if (historyPosition_ >= 0 && keyHistory_[historyPosition_] == key)
    {
        // Back through the history to the newest key still down, forgetting the keys passed.
        for (;;)
        {
            keyHistory_[historyPosition_] = kEmptySlot;
            // For example, with history 60, 64, 67 at position 2, releasing 67 while 64 is down
            // clears slot 2 and finds 64 at position 1. Each key passed that is no longer down is
            // cleared too.
            historyPosition_ = (historyPosition_ + kHistorySize - 1) % kHistorySize;
            const uint8_t previous = keyHistory_[historyPosition_];
            if (previous == kEmptySlot)
                break;
            if (keyDown[previous])
            {
                // Stepping back past the found key lets the write below put the next key into that
                // same slot.
                historyPosition_ = (historyPosition_ + kHistorySize - 1) % kHistorySize;
                if (rule == voice_mode::kPriorityLast)
                    next = previous;
                break;
            }
        }
    }

    if (rule == voice_mode::kPriorityNone)
    {
        ReleaseKey(timestamp, static_cast<int16_t>(key));
        return;
    }
    if (rule == voice_mode::kPriorityLowest)
    {
        // The lowest held key is returned to only when it lies above the released key, meaning the
        // released key was the one sounding. For example, holding 60 and 64 and releasing 60 gives
        // next 64. Releasing 64 gives no change.
        const auto lowest = std::find(keyDown, keyDown + kKeys, 1);
        if (lowest != keyDown + kKeys && lowest - keyDown > key)
            next = static_cast<int32_t>(lowest - keyDown);
    }
    else if (rule == voice_mode::kPriorityHighest)
    {
        for (int32_t k = kKeys - 1; k >= 0; --k)
        {
            // The highest held key is returned to only when it lies below the released key.
            if (keyDown[k])
            {
                if (k < key)
                    next = k;
                break;
            }
        }
    }
    if (next == -1)
    {
        ReleaseKey(timestamp, static_cast<int16_t>(key));
        return;
    }

    // Back to a key still held: voice 1 plays it, legato.
    historyPosition_ = (historyPosition_ + 1) % kHistorySize;
    keyHistory_[historyPosition_] = static_cast<uint8_t>(next);
    monoKey = next;
    // In monophonic modes this is always voice 1.
    Voice* voice = AllocateVoice(timestamp, next, mode);
    if (!voice)
        return;
    // With active already 1, StartVoice sends no "Voice/Active" change, only the key as id.
    voice->active = 1.0f;
    StartVoice(timestamp, voice, next, voice_mode::monophonicRetrigger(mode), true);
}

void VoiceList::ReleaseKey(int64_t timestamp, int16_t key)
{
    if (key < 0)
    {
        // A negative key sends Active 0 and stamps the release of every voice, whatever its key or
        // state.
        for (size_t i = 1; i < voices.size(); ++i)
            SetVoiceActive(timestamp, voices[i], 0.0f);
        return;
    }
    // Only the release time is stamped: "Voice/Active" stays 1 while the voice sounds its release.
    for (size_t i = 1; i < voices.size(); ++i)
    {
        Voice* voice = voices[i];
        if (voice->key == key && voice->state == voice_state::kPlaying && voice->releaseTime == kKeyHeld)
            SetVoiceActive(timestamp, voice, -10.0f);
    }
}

void VoiceList::KillKey(int64_t timestamp, int32_t key)
{
    // Voices are at most 1 + 128 + 32; the cut ones are remembered without allocating.
    std::bitset<256> cut;
    for (size_t i = 1; i < voices.size() && i < cut.size(); ++i)
    {
        Voice* voice = voices[i];
        if (voice->state == voice_state::kPlaying && voice->key == key)
        {
            // Cut voices are marked released and get Active 0 at once.
            voice->state = voice_state::kReleased;
            voice->releaseTime = timestamp;
            SendVoiceActiveAndId(timestamp, voice, 0.0f, -1);
            cut.set(i);
        }
    }
    // NoteOff then does the usual key release and monophonic return. The loop below restores the
    // cut voices' release times in case that changed them.
    NoteOff(timestamp, key);
    for (size_t i = 1; i < voices.size() && i < cut.size(); ++i)
    {
        if (cut.test(i))
            voices[i]->releaseTime = timestamp;
    }
}

Voice* VoiceList::FindVoiceForKey(int32_t key)
{
    for (size_t i = 1; i < voices.size(); ++i)
    {
        // The first held voice on the key wins.
        if (voices[i]->key == key && voices[i]->releaseTime == kKeyHeld)
            return voices[i];
    }
    // No held voice: a playing one before one that is not, then the later release.
    Voice* best = nullptr;
    for (size_t i = 1; i < voices.size(); ++i)
    {
        Voice* voice = voices[i];
        if (voice->key != key)
            continue;
        if (!best)
        {
            best = voice;
            continue;
        }
        const bool playing = voice->state == voice_state::kPlaying;
        const bool bestPlaying = best->state == voice_state::kPlaying;
        if (playing != bestPlaying)
        {
            if (playing)
                best = voice;
        }
        else if (voice->releaseTime != 0 && voice->releaseTime > best->releaseTime)
        {
            best = voice;
        }
    }
    return best;
}

void VoiceList::SendToVoicePlugs(const std::vector<UPlug*>& plugs, int64_t timestamp, int32_t voiceIndex,
                                 const void* value)
{
    for (UPlug* plug : plugs)
        plug->SendValueToVoice(TimestampForPlug(*plug, timestamp), voiceIndex, 4, value);
}

void VoiceList::SendVoiceActiveAndId(int64_t timestamp, Voice* voice, float value, int32_t id)
{
    // Values of -10 and below are never sent, and an unchanged value is not resent.
    if (value > -10.0f && value != voice->active)
    {
        voice->active = value;
        SendToVoicePlugs(voiceActivePlugs_, timestamp, voice->index, &value);
    }
    // An id of -1 means no id is sent.
    if (id >= 0)
        SendToVoicePlugs(virtualVoiceIdPlugs_, timestamp, voice->index, &id);
}

void VoiceList::SetVoiceActive(int64_t timestamp, Voice* voice, float value)
{
    SendVoiceActiveAndId(timestamp, voice, value, -1);
    // The release time is stamped even when no "Voice/Active" value was sent.
    voice->releaseTime = timestamp;
}

void VoiceList::ResetVoice(int64_t timestamp, int32_t voiceIndex)
{
    Voice* voice = VoiceAt(voiceIndex);
    // A voice whose key is held is never suspended or released by its monitor.
    if (!voice || voice->releaseTime == kKeyHeld)
        return;
    voice->Suspend();
    RetryPendingNotes();
}

void VoiceList::SetVoiceActivity(const TimedEvent& event)
{
    // The event's size field carries the bytes of the float loudness, copied bitwise.
    if (Voice* voice = VoiceAt(event.inlinePayload))
        std::memcpy(&voice->activity, &event.size, sizeof voice->activity);
}

void VoiceList::ReleaseVoice(int64_t timestamp, int32_t voiceIndex)
{
    Voice* voice = VoiceAt(voiceIndex);
    if (!voice || voice->releaseTime == kKeyHeld)
        return;
    SendVoiceActiveAndId(timestamp, voice, 0.0f, -1);
    // The voice stays released until a reset suspends it.
    voice->state = voice_state::kReleased;
}

void VoiceList::RetryPendingNotes()
{
    if (pendingNotes_.empty())
        return;
    // Timestamping at the sub-block end makes the retry run after the current slice.
    QueueOnParameterSetter(
        new TimedEvent(VoiceListAudioMaster()->SubBlockEnd(), event_kind::kRetryPendingNotes));
}

void VoiceList::SetPolyphony(int32_t voiceCount)
{
    // The clamp to 0 to 128 keeps the value within int16.
    polyphony = static_cast<int16_t>(std::clamp(voiceCount, 0, 128));
}

void VoiceList::SetVoiceReserve(int32_t voiceCount)
{
    voiceReserve = std::clamp(voiceCount, 0, 32);
}

void VoiceList::SetHostControlValue(int32_t hostControl, int32_t size, const void* data)
{
    // Shorter payloads are ignored.
    if (size < 4 || !data)
        return;
    if (hostControl == HC_VOICE_ALLOCATION_MODE)
        std::memcpy(&allocationMode, data, 4);
    else if (hostControl == HC_PORTAMENTO)
        std::memcpy(&portamento, data, 4);
}

void VoiceList::AddVoicePlug(int32_t hostControl, UPlug* plug)
{
    if (hostControl == HC_VOICE_ACTIVE)
        voiceActivePlugs_.push_back(plug);
    else if (hostControl == HC_VOICE_VIRTUAL_VOICE_ID)
        virtualVoiceIdPlugs_.push_back(plug);
    else
        return;
    // Only accepted plugs get the per-voice flag.
    plug->flags |= plug_flags::kPerVoiceValues;
}
