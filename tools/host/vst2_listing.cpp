/*
 * Moves a VST 2.4 effect's description into text for listing. effectText fetches each string
 * through the dispatcher into a zeroed local buffer and keeps only its printable ASCII. shownValue
 * joins a parameter's display text with its label, and hexId writes the unique id as eight hex
 * digits. listVst2Plugin prints the header lines, then for each parameter probes its lowest and
 * highest texts by setting it to 0 and 1, and restores the value it read first.
 */
#include "tools/host/vst2_listing.h"

#include "engine/util/text_helpers.h"
#include "tools/host/numbers.h"

#include <cstring>
#include <ostream>
#include <string>

namespace host
{
namespace
{
// A text the effect writes into a host's buffer: the interface bounds it far below the buffer, but
// an effect may write more, or leave it unterminated.
std::string effectText(Vst2Plugin& plugin, int32_t opcode, int32_t index = 0)
{
    char text[512] = {};
    plugin.dispatch(opcode, index, 0, text);
    // Bounding strnlen at 511 ends a text the effect left unterminated before the buffer's last
    // byte, which the zero fill keeps 0.
    return printableAscii(std::string_view(text, strnlen(text, sizeof text - 1)));
}

std::string shownValue(Vst2Plugin& plugin, int32_t index)
{
    const std::string label = effectText(plugin, vst2::effGetParamLabel, index);
    const std::string display = effectText(plugin, vst2::effGetParamDisplay, index);
    // With no label the display text stands alone; a display of "0.50" with label "dB" becomes
    // "0.50 dB".
    return label.empty() ? display : display + ' ' + label;
}

std::string hexId(int32_t id)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "0x";
    // Works from the top nibble down over the id taken as unsigned, so a negative id is not
    // sign-extended: 255 gives "0x000000FF" and -1 gives "0xFFFFFFFF".
    for (int shift = 28; shift >= 0; shift -= 4)
    {
        text += kHex[(static_cast<uint32_t>(id) >> shift) & 0xF];
    }
    return text;
}
} // namespace

void listVst2Plugin(std::ostream& out, Vst2Plugin& plugin)
{
    vst2::AEffect& effect = plugin.effect();
    out << "Effect: \"" << effectText(plugin, vst2::effGetEffectName) << "\", vendor \""
        << effectText(plugin, vst2::effGetVendorString) << "\", product \""
        << effectText(plugin, vst2::effGetProductString) << "\", unique id " << hexId(effect.uniqueID)
        << ", version " << effect.version << ", flags 0x" << std::hex << effect.flags << std::dec << '\n';
    out << "Audio inputs: " << effect.numInputs << "\nAudio outputs: " << effect.numOutputs
        << "\nPrograms: " << effect.numPrograms << '\n';
    out << "Parameters: " << effect.numParams << '\n';
    for (int32_t i = 0; i < effect.numParams; ++i)
    {
        // The value and the effect's own text for it are read before the probes, so the line can
        // show them and the value can be set back afterwards.
        const float value = effect.getParameter(&effect, i);
        const std::string shown = shownValue(plugin, i);
        effect.setParameter(&effect, i, 0.0f);
        const std::string lowest = shownValue(plugin, i);
        effect.setParameter(&effect, i, 1.0f);
        const std::string highest = shownValue(plugin, i);
        effect.setParameter(&effect, i, value);
        out << "  index " << i << " \"" << effectText(plugin, vst2::effGetParamName, i)
            << "\" = " << formatFixed(value, 6) << " (" << shown << "), range " << lowest << " to " << highest
            << '\n';
    }
}

} // namespace host
