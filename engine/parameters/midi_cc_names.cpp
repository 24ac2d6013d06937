/*
 * Builds the process-wide table of 128 controller names from kMidiControllerList.
 * ensureMidiCcNames builds it once and keeps it in a function-local static reference.
 */
#include "midi_cc_names.h"

#include "engine/util/enum_list.h"
#include "platform/process_wide.h"

#include <cstdio>

namespace
{
MidiCcNames makeNames()
{
    MidiCcNames names;
    EnumListIterator it(kMidiControllerList);
    for (it.First(); !it.IsDone(); it.Next())
    {
        const int32_t value = it.CurrentValue();
        if (value >= 0 && value < static_cast<int32_t>(names.size()))
            names[value] = it.CurrentText();
    }
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (!names[i].empty())
            continue;
        char text[8];
        // The longest result, "CC127" plus its terminator, fits in 8 bytes; 5 gives "CC  5".
        std::snprintf(text, sizeof text, "CC%3d", static_cast<int>(i));
        names[i] = std::u16string(text, text + std::char_traits<char>::length(text));
    }
    return names;
}
} // namespace

const MidiCcNames& ensureMidiCcNames()
{
    static const MidiCcNames& names = platform::keepProcessWide(new MidiCcNames(makeNames()));
    return names;
}
