/*
 * Tests VoiceList's voice allocation through a subclass whose voices have no modules, with a fake
 * audio master at 48 kHz, a fake patch manager and a list that keeps the events queued for the
 * parameter setter. Each test builds a fresh list, plays notes at sample timestamps, sometimes
 * reports voice levels the way a voice monitor would, and then checks each voice's state,
 * "Voice/Active" value and release time, along with the starts and glide pitches the patch manager
 * recorded. Voice 0 is the shared part and voices 1 to N are the ones that play notes, so every
 * loop over voices starts at 1.
 */
#include "engine/voices/voice_list.h"

#include "engine/core/module_flags.h"
#include "engine/core/plug.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/test_module.h"
#include "engine/events/timed_event.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "engine/util/pin_description.h"
#include "engine/voices/testing/fake_patch_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// One second at the fake master's 48 kHz, so `9 * kSecond` reads as nine seconds.
constexpr int32_t kSecond = 48000;

// Modes of the extended encoding.
constexpr int32_t kMono = 0x1000;
// This is kMono with the 0x2000 bit added as well, and MonophonicRetriggerRules expects it to
// retrigger the second note where plain kMono glides legato.
constexpr int32_t kMonoRetrigger = 0x3000;
// Puts the monophonic priority above the low byte, so that `kMono | priorityBits(3)` is 0x1300.
constexpr int32_t priorityBits(int32_t priority)
{
    return priority << 8;
}

// A voice list on its own: voices without modules, all free (as the voice monitors leave them),
// a fake audio master at 48 kHz and a fake patch manager.
class TestVoiceList : public VoiceList
{
public:
    // Builds voiceCount + 1 voices: index 0 stays unsuspended as the shared part, and voices 1 to
    // voiceCount are suspended so that allocation sees them as free. With voiceCount 0 only the
    // shared part exists.
    explicit TestVoiceList(int32_t voiceCount)
    {
        // The `<=` makes room for the shared part at index 0 in addition to voiceCount playable
        // voices.
        for (int32_t i = 0; i <= voiceCount; ++i)
        {
            voices.push_back(new Voice(this, nullptr, i));
            if (i > 0)
                voices.back()->Suspend();
        }
        // Mode 0 is the polyphonic mode in which a repeated key restarts its own voice (see
        // SameKeyBehaviours).
        allocationMode = 0;
    }

    // A note from the gate parameter: queue and serve it.
    void NoteOn(int64_t time, int32_t key)
    {
        // Queuing and then serving at the same time starts the note inside this call if a voice is
        // free; if none is, the note stays queued until NoteOnPending runs again.
        QueueNoteOn(time, key, -1);
        NoteOnPending(time);
    }
    Voice& At(int32_t index) { return *voices[static_cast<size_t>(index)]; }
    // The index of the voice playing `key` with its key held, or -1.
    int32_t HeldVoiceOf(int32_t key)
    {
        // Starts at 1 so the shared part is never reported as a voice.
        for (size_t i = 1; i < voices.size(); ++i)
        {
            // A release time of kKeyHeld means the key is still down, because a note-off stamps
            // its own time into releaseTime instead.
            if (voices[i]->key == key && voices[i]->releaseTime == kKeyHeld)
                return static_cast<int32_t>(i);
        }
        return -1;
    }

    FakeAudioMaster master;
    FakePatchManager manager;
    // Takes ownership of each event passed to QueueOnParameterSetter, so tests can inspect the
    // events and they are deleted along with the list.
    std::vector<std::unique_ptr<TimedEvent>> setterEvents;

protected:
    // The voices have no modules, so no container or parameter container is needed.
    ug_container* VoiceListContainer() override { return nullptr; }
    ITsAudioMaster* VoiceListAudioMaster() override { return &master; }
    IDspPatchManager* VoiceListPatchManager() override { return &manager; }
    IParameterContainer* VoiceListParameterContainer() override { return nullptr; }
    // Passing the timestamp through unchanged lets tests compare received event times directly
    // with note times.
    int64_t TimestampForPlug(const UPlug&, int64_t timestamp) override { return timestamp; }
    void QueueOnParameterSetter(TimedEvent* event) override { setterEvents.emplace_back(event); }
};

// The voice monitor's report: the level's bits in the size field, the voice in the payload.
void reportActivity(VoiceList& list, int32_t voiceIndex, float level)
{
    // The level travels as raw float bits in the event's int size field, and memcpy copies those
    // bits without reinterpreting the pointer.
    int32_t bits;
    std::memcpy(&bits, &level, sizeof level);
    const TimedEvent event(0, event_kind::kVoiceActivity, 0, bits, voiceIndex);
    list.SetVoiceActivity(event);
}
} // namespace

// There are 11 voices with polyphony 8, so after eight notes voices 1 to 8 hold keys 60 to 67, and
// voices 9 to 11 stay free but lie beyond the polyphony.
TEST(VoiceAllocation, NinthNoteStealsTheQuietestHeldVoiceAndTakesAFreeOne)
{
    TestVoiceList list(11); // polyphony 8, reserve 3
    list.SetPolyphony(8);
    list.SetVoiceReserve(3);
    for (int32_t i = 0; i < 8; ++i)
        list.NoteOn(i * kSecond, 60 + i);
    // Voice 4 plays key 63 and gets the lowest level, 0.05 against 0.5 for the others, which makes
    // it the steal victim.
    for (int32_t i = 1; i <= 8; ++i)
        reportActivity(list, i, i == 4 ? 0.05f : 0.5f);

    list.NoteOn(9 * kSecond, 70);

    // Voice 4 (key 63) is stolen: released, and told "Voice/Active" 0 because a free voice exists.
    EXPECT_EQ(list.At(4).state, voice_state::kReleased);
    EXPECT_EQ(list.At(4).active, 0.0f);
    EXPECT_EQ(list.At(4).releaseTime, 9 * kSecond);
    // Voice 9 is the first free voice after the eight that were taken, and it plays the new key at
    // once.
    EXPECT_EQ(list.HeldVoiceOf(70), 9);
    for (int32_t i = 1; i <= 8; ++i)
    {
        if (i != 4)
        {
            EXPECT_EQ(list.At(i).state, voice_state::kPlaying) << i;
        }
    }
}

// With exactly eight voices and no reserve, no free voice is left for a ninth note.
TEST(VoiceAllocation, WithoutAFreeVoiceTheStolenVoiceGetsMinusOneAndTheNoteWaitsForItsReset)
{
    TestVoiceList list(8);
    list.SetPolyphony(8);
    list.SetVoiceReserve(0);
    for (int32_t i = 0; i < 8; ++i)
        list.NoteOn(i * kSecond, 60 + i);
    for (int32_t i = 1; i <= 8; ++i)
        reportActivity(list, i, i == 6 ? 0.01f : 0.5f);

    list.NoteOn(9 * kSecond, 70);
    EXPECT_EQ(list.At(6).state, voice_state::kReleased);
    // The value -1 rather than 0 marks a voice stolen with nothing free to take the note.
    EXPECT_EQ(list.At(6).active, -1.0f);
    EXPECT_EQ(list.HeldVoiceOf(70), -1) << "the note waits";
    // No retry is queued yet, because a retry is queued only when the stolen voice is reset.
    EXPECT_TRUE(list.setterEvents.empty());

    // The stolen voice's monitor resets it: the note is retried at the end of the running slice.
    list.master.subBlockEnd = 9 * kSecond + 96;
    list.ResetVoice(9 * kSecond + 50, 6);
    EXPECT_EQ(list.At(6).state, voice_state::kSuspended);
    ASSERT_EQ(list.setterEvents.size(), 1u);
    EXPECT_EQ(list.setterEvents[0]->kind, event_kind::kRetryPendingNotes);
    EXPECT_EQ(list.setterEvents[0]->timestamp, 9 * kSecond + 96);

    // Serving the pending notes at the retry event's time stands in for the setter running that
    // event.
    list.NoteOnPending(list.setterEvents[0]->timestamp);
    EXPECT_EQ(list.HeldVoiceOf(70), 6);
    // Starting the note on the reset voice sends Active 1 again.
    EXPECT_EQ(list.At(6).active, 1.0f);
}

// Plays key 60 twice, a second apart, in each of allocation modes 0 to 3, and checks which voice
// plays the repeat and what happens to voice 1.
TEST(VoiceAllocation, SameKeyBehaviours)
{
    struct Case
    {
        int32_t mode;
        int32_t secondVoice;     // the voice the repeated key plays
        int32_t firstVoiceState; // voice 1 afterwards
        float firstVoiceActive;
        bool secondStartRetriggers;
    };
    const Case cases[] = {
        {0, 1, voice_state::kPlaying, 1.0f, true},  // the same voice restarts
        {1, 2, voice_state::kReleased, 0.0f, true}, // the old voice is stolen, a new one plays
        {2, 2, voice_state::kPlaying, 0.5f, true},  // overlap: the old voice is marked half active
        {3, 2, voice_state::kPlaying, 1.0f, true},  // overlap: only its release time is stamped
    };
    for (const Case& c : cases)
    {
        TestVoiceList list(4);
        list.allocationMode = c.mode;
        list.NoteOn(0, 60);
        list.NoteOn(kSecond, 60);
        EXPECT_EQ(list.HeldVoiceOf(60), c.secondVoice) << "mode " << c.mode;
        EXPECT_EQ(list.At(1).state, c.firstVoiceState) << "mode " << c.mode;
        EXPECT_EQ(list.At(1).active, c.firstVoiceActive) << "mode " << c.mode;
        // Every mode reports both starts to the patch manager, and every second start retriggers.
        ASSERT_EQ(list.manager.starts.size(), 2u);
        EXPECT_EQ(list.manager.starts[1].voiceIndex, c.secondVoice);
        EXPECT_EQ(list.manager.starts[1].retrigger, c.secondStartRetriggers);
        // In modes 2 and 3 the old voice keeps playing, but its release is stamped at the time of
        // the repeat.
        if (c.mode >= 2)
        {
            EXPECT_EQ(list.At(1).releaseTime, kSecond) << "mode " << c.mode;
        }
    }
}

// In mode 3 a third note on key 60 takes voice 3. Of the two older voices, voice 2 reported the
// lower level (0.2 against 0.3), so it alone is set to 0.5.
TEST(VoiceAllocation, ThirdVoiceOnOneKeyDampsTheQuietestOlderOne)
{
    TestVoiceList list(6);
    list.allocationMode = 3;
    list.NoteOn(0, 60);
    list.NoteOn(kSecond, 60);
    reportActivity(list, 1, 0.3f);
    reportActivity(list, 2, 0.2f);

    list.NoteOn(2 * kSecond, 60);
    EXPECT_EQ(list.At(3).key, 60);
    EXPECT_EQ(list.At(2).active, 0.5f) << "the quieter older voice";
    EXPECT_EQ(list.At(1).active, 1.0f);
    EXPECT_EQ(list.At(3).active, 1.0f);
}

// There are two voices and polyphony 2, so the third note finds no free voice. Voice 1 is the
// quieter one (0.1), and in mode 3 it plays the new key at once instead of waiting for a reset as
// in mode 0.
TEST(VoiceAllocation, OverlapModeTakesTheVictimOverWhenNoVoiceIsFree)
{
    TestVoiceList list(2);
    list.allocationMode = 3;
    list.SetPolyphony(2);
    list.NoteOn(0, 60);
    list.NoteOn(kSecond, 62);
    reportActivity(list, 1, 0.1f);
    reportActivity(list, 2, 0.9f);

    list.NoteOn(2 * kSecond, 64);
    EXPECT_EQ(list.HeldVoiceOf(64), 1) << "the victim plays the new note at once";
    EXPECT_EQ(list.At(1).state, voice_state::kPlaying);
    EXPECT_EQ(list.HeldVoiceOf(62), 2);
}

// Priority values 0 to 3 are named in the cases as none, lowest, highest and last. Each case runs
// a sequence of key presses and releases on voice 1 and checks the key that ends up sounding.
TEST(VoiceAllocation, MonophonicPriorities)
{
    struct Step
    {
        bool on;
        int32_t key;
    };
    struct Case
    {
        const char* name;
        int32_t priority;
        std::vector<Step> steps;
        int32_t soundingKey;  // voice 1's key at the end
        bool held;            // voice 1 still held at the end
        size_t starts;        // voice starts in all
        bool lastStartLegato; // the last start glided from the note before
    };
    const Case cases[] = {
        {"highest: a lower key is ignored, then played on release",
         2,
         {{true, 60}, {true, 55}, {false, 60}},
         55,
         true,
         2,
         true},
        {"highest: a higher key takes over", 2, {{true, 60}, {true, 67}}, 67, true, 2, true},
        {"lowest: a higher key is ignored", 1, {{true, 60}, {true, 67}}, 60, true, 1, false},
        {"lowest: releasing the low key returns to the higher one",
         1,
         {{true, 60}, {true, 67}, {false, 60}},
         67,
         true,
         2,
         true},
        {"last: releasing the newest returns to the one before",
         3,
         {{true, 60}, {true, 62}, {true, 64}, {false, 64}},
         62,
         true,
         4,
         true},
        {"last: releasing an older key changes nothing",
         3,
         {{true, 60}, {true, 62}, {true, 64}, {false, 62}},
         64,
         true,
         3,
         true},
        {"none: releasing the newest releases the voice",
         0,
         {{true, 60}, {true, 62}, {false, 62}},
         62,
         false,
         2,
         true},
    };
    for (const Case& c : cases)
    {
        TestVoiceList list(4);
        list.allocationMode = kMono | priorityBits(c.priority);
        // A non-zero portamento makes each legato start's glide begin at the previous pitch, and
        // that is how lastStartLegato is detected below.
        list.portamento = 5.0f;
        int64_t time = 0;
        for (const Step& step : c.steps)
        {
            // The steps lie 1000 samples apart, so each one comes strictly after the one before.
            time += 1000;
            if (step.on)
                list.NoteOn(time, step.key);
            else
                list.NoteOff(time, step.key);
        }
        EXPECT_EQ(list.At(1).key, c.soundingKey) << c.name;
        EXPECT_EQ(list.At(1).releaseTime == kKeyHeld, c.held) << c.name;
        EXPECT_EQ(list.manager.starts.size(), c.starts) << c.name;
        // Voices 2 to 4 must stay suspended in every case.
        for (int32_t i = 2; i <= 4; ++i)
            EXPECT_EQ(list.At(i).state, voice_state::kSuspended)
                << c.name << ": monophonic plays voice 1 only";
        // Every start after the first is legato here: its glide starts where the previous note stood.
        const std::vector<float> glides = list.manager.GlideStartPitches();
        ASSERT_EQ(glides.size(), c.starts) << c.name;
        if (c.starts > 1)
        {
            // A legato start glides from the old pitch, so its glide start differs from the pitch
            // of its own key, while a first or retriggered start begins at its own pitch.
            const float ownPitch = FakePatchManager::PitchOfKey(c.soundingKey);
            EXPECT_EQ(glides.back() != ownPitch, c.lastStartLegato) << c.name;
        }
    }
}

// Covers two notes on voice 1, 100 samples apart, in the extended modes (kMono, kMonoRetrigger)
// and the classic modes 4 and 5, and checks only whether the second start retriggers.
TEST(VoiceAllocation, MonophonicRetriggerRules)
{
    struct Case
    {
        int32_t mode;
        bool secondRetriggers;
    };
    const Case cases[] = {
        {kMono, false},         // legato
        {kMonoRetrigger, true}, // extended retrigger
        {4, false},             // classic legato
        {5, true},              // classic retrigger
    };
    for (const Case& c : cases)
    {
        TestVoiceList list(4);
        list.allocationMode = c.mode;
        list.NoteOn(0, 60);
        list.NoteOn(100, 62);
        ASSERT_EQ(list.manager.starts.size(), 2u) << c.mode;
        EXPECT_TRUE(list.manager.starts[0].retrigger) << "the first note always retriggers";
        EXPECT_EQ(list.manager.starts[1].retrigger, c.secondRetriggers) << c.mode;
        EXPECT_EQ(list.manager.starts[1].voiceIndex, 1);
    }
}

// In these cases 12 keys make one volt, so key 72 is p60 + 1. The second note comes at the same
// time as the first, so its glide starts at p60. The third note comes at 2400, half of the 4800
// samples that portamento 5 takes for a full volt: at a constant rate the 60→72 glide is then half
// way (p60 + 0.5), and in constant-time mode (0x40000) the two-volt glide 60→84 is half done (p60
// + 1). Without portamento each glide starts at its own key's pitch.
TEST(VoiceAllocation, GlideStartPitches)
{
    const float p60 = FakePatchManager::PitchOfKey(60);
    struct Case
    {
        const char* name;
        int32_t mode;
        float portamento;
        std::vector<int32_t> keys;   // legato notes at 0, 0 and 2400
        std::vector<float> expected; // glide start pitches sent, volts
    };
    const Case cases[] = {
        {"first note never glides", kMono, 5.0f, {60}, {p60}},
        {"constant rate: half way after half the length", kMono, 5.0f, {60, 72, 84}, {p60, p60, p60 + 0.5f}},
        {"constant time: the whole interval in the length",
         kMono | 0x40000,
         5.0f,
         {60, 84, 96},
         {p60, p60, p60 + 1.0f}},
        {"no portamento: no glide", kMono, 0.0f, {60, 72, 84}, {p60, p60 + 1.0f, p60 + 2.0f}},
    };
    for (const Case& c : cases)
    {
        TestVoiceList list(2);
        list.allocationMode = c.mode;
        list.portamento = c.portamento;
        // The case comments list the notes' times as 0, 0 and 2400, and these are those times.
        const int64_t times[] = {0, 0, 2400};
        for (size_t i = 0; i < c.keys.size(); ++i)
            list.NoteOn(times[i], c.keys[i]);
        const std::vector<float> glides = list.manager.GlideStartPitches();
        ASSERT_EQ(glides.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < glides.size(); ++i)
            EXPECT_NEAR(glides[i], c.expected[i], 1e-5f) << c.name << " note " << i;
        // Each glide start goes to the controller of its key.
        EXPECT_EQ(list.manager.controllerValues.back().controllerId, 0x12000000 | c.keys.back()) << c.name;
    }
}

// At 48 kHz, portamento 5 glides one volt in 4800 samples. The third note comes exactly 4800
// samples after the legato 60→72 note, so the glide has just arrived at 72. The fourth comes 15200
// samples after the 72→84 glide began, far more than the 4800 it needs, and the pitch is held at
// 84.
TEST(VoiceAllocation, PortamentoFiveAt48kHzGlidesOver4800Samples)
{
    TestVoiceList list(2);
    list.allocationMode = kMono;
    list.portamento = 5.0f;
    list.NoteOn(0, 60);
    list.NoteOn(0, 72);     // one volt up, legato: glides at 1/4800 volt per sample
    list.NoteOn(4800, 84);  // the glide arrived at 72 exactly and stops there
    list.NoteOn(20000, 96); // long past the target: still at 84, not beyond
    const std::vector<float> glides = list.manager.GlideStartPitches();
    ASSERT_EQ(glides.size(), 4u);
    EXPECT_NEAR(glides[2], FakePatchManager::PitchOfKey(72), 1e-4f);
    EXPECT_NEAR(glides[3], FakePatchManager::PitchOfKey(84), 1e-4f);
}

// Voices 3 and 4 never played, yet they too get Active 0 and release 20. That shows this key value
// releases every voice, while the shared part at index 0 is left alone.
TEST(VoiceAllocation, ReleasingEveryVoiceSendsActiveZeroToAll)
{
    TestVoiceList list(4);
    list.NoteOn(0, 60);
    list.NoteOn(10, 62);
    list.ReleaseKey(20, static_cast<int16_t>(0xFFFF));
    for (int32_t i = 1; i <= 4; ++i)
    {
        EXPECT_EQ(list.At(i).active, 0.0f) << i;
        EXPECT_EQ(list.At(i).releaseTime, 20) << i;
    }
    EXPECT_EQ(list.At(0).releaseTime, 0) << "the shared part is not a voice";
}

// A note-off stamps the release of voice 1 only. Voice 2 keeps kKeyHeld, and one held key (62)
// remains.
TEST(VoiceAllocation, NoteOffOnlyStampsTheReleaseOfItsVoice)
{
    TestVoiceList list(4);
    list.NoteOn(0, 60);
    list.NoteOn(10, 62);
    list.NoteOff(30, 60);
    EXPECT_EQ(list.At(1).releaseTime, 30);
    EXPECT_EQ(list.At(1).active, 1.0f) << "Voice/Active stays 1 while the release sounds";
    EXPECT_EQ(list.At(1).state, voice_state::kPlaying);
    EXPECT_EQ(list.At(2).releaseTime, kKeyHeld);
    EXPECT_EQ(list.heldKeyCount, 1);
}

// Each note is released and its voice reset before the next one, so every voice is free again.
// Allocation still moves on round robin over 1, 2 and 3, wrapping to 1 and never to the shared
// part.
TEST(VoiceAllocation, RoundRobinWrapsToVoiceOneNeverZero)
{
    TestVoiceList list(3);
    std::vector<int32_t> chosen;
    for (int32_t i = 0; i < 5; ++i)
    {
        const int32_t key = 60 + i;
        list.NoteOn(i * kSecond, key);
        chosen.push_back(list.HeldVoiceOf(key));
        list.NoteOff(i * kSecond + 10, key);
        list.ResetVoice(i * kSecond + 20, chosen.back());
    }
    EXPECT_EQ(chosen, (std::vector<int32_t>{1, 2, 3, 1, 2}));
    EXPECT_EQ(list.At(0).key, 0);
}

// While key 60 is held, reset and release events for voice 1 change nothing. After the note-off, a
// release sets kReleased with Active 0, and a reset then suspends the voice with Active -5 and
// clears its release time.
TEST(VoiceAllocation, AVoiceWhoseKeyIsHeldIgnoresResetAndReleaseEvents)
{
    TestVoiceList list(2);
    list.NoteOn(0, 60);
    list.ResetVoice(100, 1);
    list.ReleaseVoice(100, 1);
    EXPECT_EQ(list.At(1).state, voice_state::kPlaying);
    EXPECT_EQ(list.At(1).active, 1.0f);

    list.NoteOff(200, 60);
    list.ReleaseVoice(300, 1);
    EXPECT_EQ(list.At(1).state, voice_state::kReleased);
    EXPECT_EQ(list.At(1).active, 0.0f);
    list.ResetVoice(400, 1);
    EXPECT_EQ(list.At(1).state, voice_state::kSuspended);
    EXPECT_EQ(list.At(1).active, -5.0f) << "the next start sends 1 again";
    EXPECT_EQ(list.At(1).releaseTime, 0);
}

// With zero voices only the shared part exists. Polyphonic mode, extended mono and classic mode 5
// each start nothing, and voice 0's key and start time stay 0.
TEST(VoiceAllocation, WithoutVoicesTheSharedPartNeverPlaysANote)
{
    for (const int32_t mode : {0, kMono, 5})
    {
        TestVoiceList list(0);
        list.allocationMode = mode;
        list.NoteOn(0, 60);
        EXPECT_TRUE(list.manager.starts.empty()) << mode;
        EXPECT_EQ(list.At(0).key, 0) << mode;
        EXPECT_EQ(list.At(0).startTime, 0) << mode;

        // A monophonic note-off that returns to a held key finds no voice either.
        list.NoteOn(10, 62);
        list.NoteOff(20, 62);
        EXPECT_TRUE(list.manager.starts.empty()) << mode;
    }
}

// Voices set to playing without being suspended first keep release time 0. Allocation takes none
// of them as free or as a victim, so no start happens and both stay playing.
TEST(VoiceAllocation, VoicesThatWereNeverSuspendedAreNeitherFreeNorVictims)
{
    // Voices as built (playing, release time 0) and primed voices wait for their monitors.
    TestVoiceList list(2);
    for (int32_t i = 1; i <= 2; ++i)
        list.At(i).state = voice_state::kPlaying;
    list.NoteOn(0, 60);
    EXPECT_TRUE(list.manager.starts.empty());
    EXPECT_EQ(list.At(1).state, voice_state::kPlaying);
    EXPECT_EQ(list.At(2).state, voice_state::kPlaying);
    list.NoteOff(10, 60);
    list.NoteOn(20, 60);
    EXPECT_TRUE(list.manager.starts.empty()) << "the released note was no longer pending";
}

// Key 60 is queued twice and key 61 once, while voice 1 is busy. Serving at 10 starts nothing.
// Serving at 20, once the voice is free, starts 60. Serving at 40, after the note-off and reset,
// starts 61. Serving at 50 starts nothing, so the second queueing of 60 added no entry.
TEST(VoiceAllocation, PendingNotesAreQueuedOncePerKey)
{
    TestVoiceList list(1);
    list.At(1).state = voice_state::kPlaying; // not free yet
    list.QueueNoteOn(0, 60, -1);
    list.QueueNoteOn(5, 60, -1);
    list.QueueNoteOn(6, 61, -1);
    list.NoteOnPending(10);
    list.At(1).state = voice_state::kSuspended;
    list.NoteOnPending(20); // 60
    list.NoteOff(25, 60);
    list.ResetVoice(30, 1);
    list.NoteOnPending(40); // 61
    list.NoteOnPending(50); // nothing left
    ASSERT_EQ(list.manager.starts.size(), 2u);
    EXPECT_EQ(list.manager.starts[0].key, 60);
    EXPECT_EQ(list.manager.starts[1].key, 61);
}

// In mode 2 the two notes on key 60 overlap on voices 1 and 2, and voice 3 plays key 62. KillKey
// cuts both voices of key 60 at 30 and clears the key's down count, while voice 3 stays held.
TEST(VoiceAllocation, KillKeyCutsEveryPlayingVoiceOfTheKey)
{
    TestVoiceList list(4);
    list.allocationMode = 2;
    list.NoteOn(0, 60);
    list.NoteOn(10, 60);
    list.NoteOn(20, 62);
    list.KillKey(30, 60);
    for (int32_t i : {1, 2})
    {
        EXPECT_EQ(list.At(i).state, voice_state::kReleased) << i;
        EXPECT_EQ(list.At(i).active, 0.0f) << i;
        EXPECT_EQ(list.At(i).releaseTime, 30) << i;
    }
    EXPECT_EQ(list.At(3).releaseTime, kKeyHeld);
    EXPECT_EQ(list.keyDown[60], 0);
}

// The order checked is: a voice with its key held, then a playing voice with the later release
// time, then a playing voice over a released one. Before any note there is no voice for the key at
// all.
TEST(VoiceAllocation, FindVoiceForKeyPrefersHeldThenPlayingThenLaterRelease)
{
    TestVoiceList list(4);
    list.allocationMode = 2;
    EXPECT_EQ(list.FindVoiceForKey(60), nullptr);
    list.NoteOn(0, 60);
    list.NoteOn(10, 60);
    EXPECT_EQ(list.FindVoiceForKey(60), &list.At(2)) << "the held one";
    list.NoteOff(20, 60);
    // Both released, both playing: the later release (voice 2 at 20; voice 1 was stamped at 10).
    EXPECT_EQ(list.FindVoiceForKey(60), &list.At(2));
    // Forcing voice 2 into the released state leaves voice 1 as the only one still playing.
    list.At(2).state = voice_state::kReleased;
    EXPECT_EQ(list.FindVoiceForKey(60), &list.At(1)) << "a playing voice before a released one";
}

// The defaults are 8 and 3. Setting values clamps them to at most 128 voices of polyphony and 32
// of reserve, and negative values become 0.
TEST(VoiceAllocation, PolyphonyAndReserveAreCapped)
{
    TestVoiceList list(0);
    EXPECT_EQ(list.Polyphony(), 8);
    EXPECT_EQ(list.VoiceReserve(), 3);
    list.SetPolyphony(1000);
    list.SetVoiceReserve(1000);
    EXPECT_EQ(list.Polyphony(), 128);
    EXPECT_EQ(list.VoiceReserve(), 32);
    list.SetPolyphony(-4);
    list.SetVoiceReserve(-4);
    EXPECT_EQ(list.Polyphony(), 0);
    EXPECT_EQ(list.VoiceReserve(), 0);
}

TEST(VoiceAllocation, HostControlValuesSetModeAndPortamento)
{
    TestVoiceList list(0);
    const int32_t mode = kMono | priorityBits(3);
    const float portamento = 2.5f;
    // Each value is passed with its size in bytes. A 4-byte mode and portamento are taken, the
    // polyphony control leaves Polyphony() at 8, and the 2-byte portamento is refused.
    list.SetHostControlValue(HC_VOICE_ALLOCATION_MODE, 4, &mode);
    list.SetHostControlValue(HC_PORTAMENTO, 4, &portamento);
    list.SetHostControlValue(HC_POLYPHONY, 4, &mode);
    list.SetHostControlValue(HC_PORTAMENTO, 2, &mode); // too short: refused
    EXPECT_EQ(list.allocationMode, mode);
    EXPECT_EQ(list.portamento, 2.5f);
    EXPECT_EQ(list.Polyphony(), 8);

    // A set override takes precedence over allocationMode in EffectiveMode.
    list.allocationModeOverride = 2;
    EXPECT_EQ(list.EffectiveMode(), 2);
}

// A setter module's Active and Id outputs are registered as voice plugs, and each is connected to
// two polyphonic receivers, one for voice 1 and one for voice 2. A note start must reach only the
// receiver of the voice it plays on.
TEST(VoiceAllocation, VoiceActiveAndIdReachOnlyTheVoicesClones)
{
    TestVoiceList list(2);
    FakeAudioMaster& master = list.master;
    TestModule setter({{u"Active", DIR_OUT, DT_FLOAT}, {u"Id", DIR_OUT, DT_INT}});
    setter.audioMaster = &master;
    setter.CreatePlugsFromDescription();
    setter.CreateAllPlugStorage();
    list.AddVoicePlug(HC_VOICE_ACTIVE, setter.plugs[0]);
    list.AddVoicePlug(HC_VOICE_VIRTUAL_VOICE_ID, setter.plugs[1]);
    list.AddVoicePlug(HC_VOICE_GATE, setter.plugs[1]); // not a voice plug: ignored
    // Registering the Active plug as a voice plug marks it for per-voice values.
    EXPECT_TRUE(setter.plugs[0]->flags & plug_flags::kPerVoiceValues);

    std::vector<std::unique_ptr<TestModule>> receivers;
    for (int32_t voice = 1; voice <= 2; ++voice)
    {
        auto receiver = std::make_unique<TestModule>(
            std::vector<TestPin>{{u"Active", DIR_IN, DT_FLOAT}, {u"Id", DIR_IN, DT_INT}});
        receiver->audioMaster = &master;
        receiver->CreatePlugsFromDescription();
        receiver->CreateAllPlugStorage();
        receiver->flags |= module_flags::kPolyphonic;
        receiver->voice = voice;
        ug_base::ConnectPlugs(&setter, setter.plugs[0], receiver->plugs[0]);
        ug_base::ConnectPlugs(&setter, setter.plugs[1], receiver->plugs[1]);
        receivers.push_back(std::move(receiver));
    }

    list.NoteOn(100, 64);
    // Voice 1 was suspended (-5): the start sends 1.0 and the key as id, to voice 1 only.
    ASSERT_NE(receivers[0]->EarliestEvent(), nullptr);
    EXPECT_EQ(receivers[1]->EarliestEvent(), nullptr);
    std::vector<std::pair<int32_t, int32_t>> received; // (pin, int bits)
    for (TimedEvent* event = receivers[0]->EarliestEvent(); event; event = receivers[0]->LaterEvent(event))
    {
        EXPECT_EQ(event->timestamp, 100);
        received.emplace_back(event->pinIndex, event->inlinePayload);
    }
    float one = 1.0f;
    int32_t oneBits;
    // The payload carries Active as raw float bits, so 1.0f is compared as its bit pattern.
    std::memcpy(&oneBits, &one, 4);
    EXPECT_EQ(received, (std::vector<std::pair<int32_t, int32_t>>{{0, oneBits}, {1, 64}}));

    // A note-off only stamps the release (-10 sends nothing).
    list.NoteOff(200, 64);
    int32_t count = 0;
    for (TimedEvent* event = receivers[0]->EarliestEvent(); event; event = receivers[0]->LaterEvent(event))
        ++count;
    // The two events from the start are still the only ones voice 1's receiver has.
    EXPECT_EQ(count, 2);
}
