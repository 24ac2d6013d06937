#pragma once
// What a JPEG file's coded data can hold, read from its markers without decoding it. WIC decodes a
// JPEG whose data runs out before the rows its header declares by filling in the rest (under Wine,
// in full as the file is opened): a few damaged bytes declaring 4,096 x 4,096 pixels would cost
// 64 MB of decoding. [any thread]

#include <cstddef>
#include <cstdint>

namespace vexa::drawing
{

// Whether the coded data of the JPEG file `bytes` can hold the image its frame header declares:
// false when it is cut short (it ends before the end-of-image marker, or a segment runs past the
// file's end), or when it is coded in sequential Huffman coding, where every block of 8 x 8 samples
// takes at least two bits (its DC code and its end-of-block code), and has fewer bits than that for
// the blocks the frame declares. Other codings (progressive, arithmetic) may spend less than a bit
// on a block: only a cut is seen there.
bool jpegDataCanHoldItsImage(const uint8_t* bytes, size_t size);

} // namespace vexa::drawing
