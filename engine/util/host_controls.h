#pragma once
// The 53 host controls: numbered roles a parameter or pin can play for the host or the engine.
// Patch documents, presets and the module database address them by these ids and names.

#include <cstdint>
#include <span>
#include <string_view>

enum HostControl : int32_t
{
    HC_NONE = -1,
    HC_PATCH_COMMANDS = 0,
    HC_MIDI_CHANNEL_IN = 1,
    HC_PROGRAM_NAMES_LIST = 2,
    HC_PROGRAM = 3,
    HC_PROGRAM_NAME = 4,
    HC_VOICE_TRIGGER = 5,
    HC_VOICE_GATE = 6,
    HC_VOICE_PITCH = 7,
    HC_VOICE_VELOCITY_KEY_ON = 8,
    HC_VOICE_VELOCITY_KEY_OFF = 9,
    HC_VOICE_AFTERTOUCH = 10,
    HC_VOICE_VIRTUAL_VOICE_ID = 11,
    HC_VOICE_ACTIVE = 12,
    HC_UNUSED_13 = 13, // "XXXXXXXXXX"
    HC_VOICE_ALLOCATION_MODE = 14,
    HC_BENDER = 15,
    HC_HOLD_PEDAL = 16,
    HC_CHANNEL_PRESSURE = 17,
    HC_TIME_BPM = 18,
    HC_TIME_SONG_POSITION = 19,
    HC_TIME_TRANSPORT_PLAYING = 20,
    HC_POLYPHONY = 21,
    HC_RESERVE_VOICES = 22,
    HC_OVERSAMPLING_RATE = 23,
    HC_OVERSAMPLING_FILTER = 24,
    HC_USER_INT0 = 25,
    HC_TIME_BAR_START_POSITION = 26,
    HC_TIME_SIGNATURE_NUMERATOR = 27,
    HC_TIME_SIGNATURE_DENOMINATOR = 28,
    HC_VOICE_VOLUME = 29,
    HC_VOICE_PAN = 30,
    HC_VOICE_TUNING = 31,
    HC_VOICE_VIBRATO = 32,
    HC_VOICE_EXPRESSION = 33,
    HC_VOICE_BRIGHTNESS = 34,
    HC_VOICE_USER_CONTROL0 = 35,
    HC_VOICE_USER_CONTROL1 = 36,
    HC_VOICE_USER_CONTROL2 = 37,
    HC_VOICE_PORTAMENTO_ENABLE = 38,
    HC_SNAP_MODULATION = 39,
    HC_PORTAMENTO = 40,
    HC_VOICE_GLIDE_START_PITCH = 41,
    HC_BENDER_RANGE = 42,
    HC_SUB_PATCH_COMMANDS = 43,
    HC_PROCESSOR_OFFLINE_RENDER_MODE = 44,
    HC_USER_INT1 = 45,
    HC_USER_INT2 = 46,
    HC_USER_INT3 = 47,
    HC_USER_INT4 = 48,
    HC_PATCH_CABLES = 49,
    HC_PROCESSOR_SILENCE_OPTIMISATION = 50,
    HC_PROGRAM_CATEGORY = 51,
    HC_PROGRAM_CATEGORIES_LIST = 52,
};

// One row of the host-control table; the row index equals `id`.
struct HostControlInfo
{
    const char16_t* name;
    int32_t id;
    int32_t datatype;     // datatype code (datatypes.h)
    int32_t controllerId; // MIDI controller id (class in bits 24-31), -1 for none
};

constexpr int32_t kHostControlCount = 53;

// The whole table, ids 0 to 52 in order. [any thread]
std::span<const HostControlInfo, kHostControlCount> hostControlTable();

// Name of host control `id`; "" for ids outside the table. The text is static. [any thread]
std::u16string_view hostControlName(int32_t id);

// Datatype code of host control `id`; -1 for ids outside the table. [any thread]
int32_t hostControlDatatype(int32_t id);

// Id of the row whose name equals `name` exactly (length and characters); -1 for an empty name or
// no match. [any thread]
int32_t hostControlIdFromName(std::u16string_view name);

// Host controls that the patch manager serves from the container holding the voices rather than
// from the pin's own container: 5-12, 14-17, 21-24 and 29-42.
bool isVoiceHostControl(int32_t id);

// Host controls with one value per voice: 5-12, 29-38 and 41.
bool isPerVoiceHostControl(int32_t id);

// Host controls whose parameter also hands its value to the voice list: 14 and 40.
bool isVoiceListHostControl(int32_t id);
