/*
 * Maps module-description names to datatype codes and to automation controller-class codes. Both
 * lookups are linear searches of constant tables, in which the first matching row wins. Each
 * lookup writes the caller's code only on success.
 */
#include "engine/util/datatypes.h"

#include <array>
#include <utility>

namespace
{
using NameRow = std::pair<std::string_view, int>;

// Looked up in this order; the first match wins, so the second "float" row (audio) is never found
// by name.
constexpr std::array<NameRow, 12> kDatatypeNames{{
    {"float", DT_FLOAT},
    {"float", DT_VOLTS},
    {"int", DT_INT},
    {"string", DT_TEXT},
    {"string_utf8", DT_TEXT_UTF8},
    {"blob", DT_BLOB},
    {"midi", DT_MIDI},
    {"bool", DT_BOOL},
    {"enum", DT_ENUM},
    {"double", DT_DOUBLE},
    {"int64", DT_INT64},
    {"class", DT_CLASS},
}};

// These numbers are controller-class codes, not Datatype values.
constexpr std::array<NameRow, 13> kAutomationNames{{
    {"CC", 2},
    {"RPN", 3},
    {"NRPN", 4},
    {"Voice/Trigger", 24},
    {"Voice/Gate", 20},
    {"Voice/Pitch", 19},
    {"Voice/VelocityKeyOn", 21},
    {"Voice/VelocityKeyOff", 22},
    {"Voice/Aftertouch", 23},
    {"Voice/Active", 25},
    {"Bender", 6},
    {"ChannelPressure", 7},
    {"Voice/GlideStartPitch", 18},
}};

// Names are compared by exact length and bytes. `code` is written only on a match, so a failed
// lookup leaves the caller's value.
template <std::size_t N> bool lookUp(const std::array<NameRow, N>& table, std::string_view name, int& code)
{
    for (const auto& [rowName, rowCode] : table)
    {
        if (rowName == name)
        {
            code = rowCode;
            return true;
        }
    }
    return false;
}
} // namespace

bool datatypeFromName(std::string_view name, int& code)
{
    // An empty name defaults to float and counts as found.
    if (name.empty())
    {
        code = DT_FLOAT;
        return true;
    }
    if (lookUp(kDatatypeNames, name, code))
        return true;
    // This check runs after the table, so a bare "class" matches its row. Any "class:" prefix,
    // even with nothing after it, gives the class code.
    if (name.starts_with("class:"))
    {
        code = DT_CLASS;
        return true;
    }
    return false;
}

bool automationTypeFromName(std::string_view name, int& code)
{
    // An empty name means no automation and returns -1 as a found value.
    if (name.empty())
    {
        code = -1;
        return true;
    }
    return lookUp(kAutomationNames, name, code);
}
