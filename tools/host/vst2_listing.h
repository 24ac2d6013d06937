#pragma once
// What `ts_host list` prints of a VST 2.4 plug-in: the effect's names, ids and channel counts, and
// each parameter by its index with its value, the text the effect shows for it, and its range as
// the effect shows its lowest and highest value. Texts from the effect are shown as printable
// ASCII. [main thread]

#include "vst/host/vst2_plugin.h"

#include <iosfwd>

namespace host
{

// Sets each parameter to 0 and to 1 to read its range's texts, and back to its value after.
void listVst2Plugin(std::ostream& out, Vst2Plugin& plugin);

} // namespace host
