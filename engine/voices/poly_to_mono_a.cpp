/*
 * Each voice's copy of the module takes its place in the host's clone list as its voice index. It
 * then reports its voice's active state to the shared module as a three-byte MIDI message, and
 * only when that state changes.
 */
#include "engine/voices/poly_to_mono_a.h"

PolyToMonoA::PolyToMonoA()
{
    registerPin(0, input_);
    registerPin(1, lastVoice_);
    registerPin(2, voiceActive_);
    selectBlockRoutine(&PolyToMonoA::subProcessNothing);
}

int32_t PolyToMonoA::startProcessing()
{
    MpBase2::startProcessing();

    vexa::IMpHost* host = getHost();
    void* iterator = nullptr;
    // Without a host or an iterator the index keeps its previous value, which is 0 for a new
    // module.
    if (!host || host->openCloneIterator(&iterator) != vexa::MP_OK || !iterator)
        return vexa::MP_OK;
    auto* clones = static_cast<vexa::IMpCloneIterator*>(iterator);
    // The iterator hands out each clone's DSP part; any of this module's faces is itself.
    const void* self[] = {static_cast<vexa::IMpPlugin2*>(this), static_cast<vexa::IMpPlugin*>(this),
                          static_cast<vexa::IMpUnknown*>(static_cast<vexa::IMpPlugin2*>(this))};
    int32_t before = 0;
    clones->toFirstClone();
    void* clone = nullptr;
    while (clones->nextClone(&clone) == vexa::MP_OK && clone)
    {
        if (clone == self[0] || clone == self[1] || clone == self[2])
            break;
        ++before;
    }
    clones->release();
    voiceIndex_ = static_cast<uint8_t>(before);
    return vexa::MP_OK;
}

void PolyToMonoA::onPinsChanged()
{
    if (!voiceActive_.isUpdated())
        return;
    const bool active = voiceActive_.getValue() > 0.0f;
    // lastStateSent_ starts false, so a first "VoiceActive" of 0 or below sends nothing; any value
    // above 0 counts as active.
    if (active == lastStateSent_)
        return;
    lastStateSent_ = active;
    const uint8_t message[3] = {0xF0, voiceIndex_, static_cast<uint8_t>(active ? 1 : 0)};
    lastVoice_.sendMidi(message, 3);
}
