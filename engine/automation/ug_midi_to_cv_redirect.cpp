/*
 * "TS MIDICVRedirect" binds its Channel plug to the filter member and takes the container's tuning
 * from the shell when it starts. It leaves note handling to its patch manager, then starts
 * sleeping between events. Every message that passes the filter goes to the patch manager with the
 * module's clock.
 */
#include "engine/automation/ug_midi_to_cv_redirect.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/plug.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/util/host_controls.h"
#include "engine/voices/ug_container.h"

#include <algorithm>
#include <cstring>

void ug_midi_to_cv_redirect::BindPlugById(int32_t pinId, UPlug* plug)
{
    constexpr int32_t kChannelPin = 1;
    // Only pin 1 is bound here; other pins keep the binding given elsewhere.
    if (pinId == kChannelPin)
        plug->valuePointer = &channel;
}

int32_t ug_midi_to_cv_redirect::Start()
{
    ug_container* served = ParentContainer();
    container = served;

    // The first start of a container keeps its tuning; later starts (after a rebuild) take it back.
    if (ITsShellDsp* shell = audioMaster ? audioMaster->Shell() : nullptr; shell && served)
    {
        const ByteView current(reinterpret_cast<const uint8_t*>(tuning.data()), sizeof tuning);
        ByteView kept;
        shell->GetPersistentValue(kept, served->handle, HC_VOICE_TUNING, current);
        // A different pointer back means the shell already held a value, which is copied in,
        // capped at the tuning's size; the same pointer means the current tuning was kept.
        if (kept.data() != current.data())
            std::memcpy(tuning.data(), kept.data(), std::min(kept.size(), sizeof tuning));
    }

    if (served && served->HasPatchManager())
        served->PatchManager()->SuppressNoteHandling();
    // Expecting MIDI is only announced when something is connected to a MIDI input.
    if (IDspPatchManager* manager = PatchManager(); manager && ReceivesMidi())
        manager->ExpectMidi();

    return ug_midi_device::Start();
}

void ug_midi_to_cv_redirect::ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes)
{
    if (IDspPatchManager* manager = PatchManager())
        manager->OnMidi(this, clock, bytes, byteCount, true);
}
