/*
 * Holds the fixed host-control table as a compile-time array and answers id-to-name,
 * id-to-datatype and name-to-id lookups from it, plus three membership tests written as inclusive
 * id ranges. Lookups by id index the array directly. That is valid only because a static_assert
 * proves each row's id equals its position. Names are found by a linear scan.
 */
#include "engine/util/host_controls.h"

#include "engine/util/datatypes.h"

#include <array>

namespace
{
// Rows must stay in id order without gaps, since the id lookups and hostControlTable index by
// position; moving or removing a row fails the static_assert below.
constexpr std::array<HostControlInfo, kHostControlCount> kHostControls{{
    {u"PatchCommands", 0, DT_INT, -1},
    {u"MidiChannelIn", 1, DT_INT, -1},
    {u"ProgramNamesList", 2, DT_TEXT, -1},
    {u"Program", 3, DT_INT, -1},
    {u"ProgramName", 4, DT_TEXT, -1},
    {u"Voice/Trigger", 5, DT_FLOAT, 0x18000000},
    {u"Voice/Gate", 6, DT_FLOAT, 0x14000000},
    {u"Voice/Pitch", 7, DT_FLOAT, 0x13000000},
    {u"Voice/VelocityKeyOn", 8, DT_FLOAT, 0x15000000},
    {u"Voice/VelocityKeyOff", 9, DT_FLOAT, 0x16000000},
    {u"Voice/Aftertouch", 10, DT_FLOAT, 0x17000000},
    {u"Voice/VirtualVoiceId", 11, DT_INT, 0x1B000000},
    {u"Voice/Active", 12, DT_FLOAT, 0x19000000},
    {u"XXXXXXXXXX", 13, DT_FLOAT, -1},
    {u"VoiceAllocationMode", 14, DT_INT, -1},
    {u"Bender", 15, DT_FLOAT, 0x06000000},
    {u"HoldPedal", 16, DT_FLOAT, 0x02000040},
    {u"Channel Pressure", 17, DT_FLOAT, 0x07000000},
    {u"Time/BPM", 18, DT_FLOAT, 0x08000000},
    {u"Time/SongPosition", 19, DT_FLOAT, 0x0A000000},
    {u"Time/TransportPlaying", 20, DT_BOOL, 0x09000000},
    {u"Polyphony", 21, DT_INT, -1},
    {u"ReserveVoices", 22, DT_INT, -1},
    {u"Oversampling/Rate", 23, DT_ENUM, -1},
    {u"Oversampling/Filter", 24, DT_ENUM, -1},
    {u"User/Int0", 25, DT_INT, -1},
    {u"Time/BarStartPosition", 26, DT_FLOAT, 0x1C000000},
    {u"Time/Timesignature/Numerator", 27, DT_INT, 0x1D000000},
    {u"Time/Timesignature/Denominator", 28, DT_INT, 0x1E000000},
    {u"Voice/Volume", 29, DT_FLOAT, 0x1F000000},
    {u"Voice/Pan", 30, DT_FLOAT, 0x1F010000},
    {u"Voice/Tuning", 31, DT_FLOAT, 0x1F020000},
    {u"Voice/Vibrato", 32, DT_FLOAT, 0x1F030000},
    {u"Voice/Expression", 33, DT_FLOAT, 0x1F040000},
    {u"Voice/Brightness", 34, DT_FLOAT, 0x1F050000},
    {u"Voice/UserControl0", 35, DT_FLOAT, 0x1FC80000},
    {u"Voice/UserControl1", 36, DT_FLOAT, 0x1FC90000},
    {u"Voice/UserControl2", 37, DT_FLOAT, 0x1FCA0000},
    {u"Voice/PortamentoEnable", 38, DT_FLOAT, 0x1A140000},
    {u"SnapModulation", 39, DT_INT, -1},
    {u"Portamento", 40, DT_FLOAT, 0x02000005},
    {u"Voice/GlideStartPitch", 41, DT_FLOAT, 0x12000000},
    {u"BenderRange", 42, DT_FLOAT, 0x03000000},
    {u"SubPatchCommands", 43, DT_INT, -1},
    {u"Processor/OfflineRenderMode", 44, DT_ENUM, -1},
    {u"User/Int1", 45, DT_INT, -1},
    {u"User/Int2", 46, DT_INT, -1},
    {u"User/Int3", 47, DT_INT, -1},
    {u"User/Int4", 48, DT_INT, -1},
    {u"PatchCables", 49, DT_BLOB, -1},
    {u"Processor/SilenceOptimisation", 50, DT_BOOL, -1},
    {u"ProgramCategory", 51, DT_TEXT, -1},
    {u"ProgramCategoriesList", 52, DT_TEXT, -1},
}};

constexpr bool rowIdsMatchIndex()
{
    for (int32_t i = 0; i < kHostControlCount; ++i)
        if (kHostControls[static_cast<std::size_t>(i)].id != i)
            return false;
    return true;
}
// Checked at compile time, so a misnumbered row stops the build instead of making lookups return
// another control's name or datatype.
static_assert(rowIdsMatchIndex(), "host-control row index must equal its id");

// Guards the direct indexing: HC_NONE (-1) and every id of 53 or more fall outside.
bool inTable(int32_t id)
{
    return id >= 0 && id < kHostControlCount;
}

// Both ends are inclusive: inRange(5, 5, 12) and inRange(12, 5, 12) are both true.
bool inRange(int32_t id, int32_t first, int32_t last)
{
    return id >= first && id <= last;
}
} // namespace

std::span<const HostControlInfo, kHostControlCount> hostControlTable()
{
    return kHostControls;
}

std::u16string_view hostControlName(int32_t id)
{
    return inTable(id) ? kHostControls[static_cast<std::size_t>(id)].name : u"";
}

int32_t hostControlDatatype(int32_t id)
{
    return inTable(id) ? kHostControls[static_cast<std::size_t>(id)].datatype : -1;
}

int32_t hostControlIdFromName(std::u16string_view name)
{
    // No row has an empty name, so this only skips the scan; the result is the same -1.
    if (name.empty())
        return HC_NONE;
    // Compares length and every character, so a change of case or a trailing space finds no row.
    for (const auto& row : kHostControls)
        if (name == row.name)
            return row.id;
    return HC_NONE;
}

bool isVoiceHostControl(int32_t id)
{
    // HC_SNAP_MODULATION (39) falls in 29-42 and counts here, while 13, 18-20, 25-28 and ids from
    // 43 up do not.
    return inRange(id, 5, 12) || inRange(id, 14, 17) || inRange(id, 21, 24) || inRange(id, 29, 42);
}

bool isPerVoiceHostControl(int32_t id)
{
    // A subset of isVoiceHostControl: 39, 40 and 42 are voice controls without a per-voice value,
    // and 41 is the only per-voice id above 38.
    return inRange(id, 5, 12) || inRange(id, 29, 38) || id == 41;
}

bool isVoiceListHostControl(int32_t id)
{
    // Two single ids compared against enum constants, not a range.
    return id == HC_VOICE_ALLOCATION_MODE || id == HC_PORTAMENTO;
}
