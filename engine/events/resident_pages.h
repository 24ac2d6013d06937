#pragma once
// Memory the engine fills at once (slabs of plugs and sample blocks, an event stock's records, a MIDI
// decoder's data-entry table) made resident in one call to the system, rather than by a page fault
// for each page as it is first written: on a virtual machine each fault is a trip through the
// hypervisor, and a further instance takes hundreds of them. The system still zeroes each page.

#include <cstddef>

namespace resident_pages
{
// Makes the whole pages inside [begin, begin + bytes) resident and writable, leaving their contents
// as they are; the part of a page at either end is left as it is. Best effort: false when the
// system could not (before Linux 5.14, and on Windows), and the pages then fault in when first
// written, as they would have. Memory of the caller's own, writable. [building thread]
bool makeResident(void* begin, std::size_t bytes);
} // namespace resident_pages
