/*
 * Handles the MIDI Tuning Standard. The base table starts in equal temperament, and any key change
 * on the base only calls TuningChanged. VoiceControlState overrides KeyTuningChanged to turn a
 * key's tuning into a pitch value and route it to its container's patch manager. ApplyTuningSysex
 * parses bulk dumps and single-note changes, stores each changed 21-bit entry in `tuning`, and
 * calls KeyTuningChanged for each change except in sub-id 7 messages.
 */
#include "voice_control_state.h"

#include "i_dsp_patch_manager.h"
#include "i_parameter_container.h"
#include "midi_controller_ids.h"

namespace
{
// Three 7-bit bytes that are all 0x7F assemble to this value, (127*128+127)*128+127.
constexpr int32_t kNoChange = 0x1FFFFF;
// Each entry is three 7-bit bytes: a semitone byte, then two bytes of 1/16384-semitone fraction.
constexpr int32_t kEntryBytes = 3;
} // namespace

hasMidiTuning::hasMidiTuning()
{
    // Key 69, for example, starts at 69 << 14 = 1130496.
    for (int32_t key = 0; key < kKeys; ++key)
        tuning[key] = key << 14;
}

void hasMidiTuning::KeyTuningChanged(int64_t, int32_t, int32_t)
{
    TuningChanged();
}

void VoiceControlState::KeyTuningChanged(int64_t timestamp, int32_t key, int32_t keyTuning)
{
    // Without a container or a patch manager there is nowhere to route, so the change stays only
    // in the table.
    if (container == nullptr)
        return;
    IDspPatchManager* manager = container->ContainerPatchManager();
    if (manager == nullptr)
        return;
    // 196608 = 12 x 16384: key 69 in equal temperament gives 5 volts.
    const float pitch = (static_cast<float>(keyTuning) / 196608.0f - 0.75f) * 0.1f;
    manager->RouteControllerValue(container, timestamp, midi_controller::makeId(midi_controller::kPitch, key),
                                  pitch, true, true);
}

void VoiceControlState::ApplyTuningSysex(int64_t timestamp, const uint8_t* m, int32_t n)
{
    // A message shorter than 5 bytes cannot hold the sub-id at index 4.
    if (m == nullptr || n < 5)
        return;
    // Where the entries start, how many there are and whether each starts with its key byte.
    struct Layout
    {
        int32_t first;
        int32_t count;
        bool keyed;
    };
    Layout layout;
    const int32_t subId = m[4];
    switch (subId)
    {
    case 1: // bulk dump
        layout = {22, kKeys, false};
        break;
    case 4: // bulk dump with bank
        layout = {23, kKeys, false};
        break;
    case 2: // single note change
        if (n < 7)
            return;
        // The entry count comes from the message's own byte 6; entries that would run past n are
        // cut off inside the loop.
        layout = {7, m[6], true};
        break;
    case 7: // single note change with bank: the table changes without routing
        if (n < 8)
            return;
        layout = {8, m[7], true};
        break;
    default:
        return;
    }
    // Sub-id 7 updates the table without calling KeyTuningChanged.
    const bool notify = subId != 7;

    // A keyed entry has a key byte before its three data bytes, giving a stride of 4; in bulk
    // dumps the stride is 3 and the key is the entry's position.
    const int32_t stride = layout.keyed ? kEntryBytes + 1 : kEntryBytes;
    for (int32_t i = 0; i < layout.count; ++i)
    {
        const int32_t at = layout.first + i * stride;
        // Stops at the first entry not wholly inside the n bytes; a full bulk dump with sub-id 1
        // needs 22 + 3 * 128 = 406 bytes.
        if (at + stride > n)
            break;
        const int32_t key = layout.keyed ? m[at] : i;
        // The table has 128 entries, so key bytes of 128 or more are skipped; bulk-dump positions
        // never reach this.
        if (key >= kKeys)
            continue;
        const uint8_t* b = m + at + (layout.keyed ? 1 : 0);
        // The bytes 69, 0, 0 give 69 * 16384 = 1130496, the equal-tempered value.
        const int32_t d = (b[0] * 128 + b[1]) * 128 + b[2];
        // Unchanged entries trigger nothing, so a repeated dump routes only the keys that differ.
        if (d == tuning[key] || d == kNoChange)
            continue;
        tuning[key] = d;
        if (notify)
            KeyTuningChanged(timestamp, key, d);
    }
}
