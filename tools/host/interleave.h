#pragma once
// Moving audio between interleaved frames (as WAVE files hold them) and one buffer per channel (as
// a plug-in takes them). A file of many channels is moved through these on every block, twice: four
// frames of four channels go at a time, turned in registers, so every load and store is a whole
// vector instead of a scattered sample.

#include <cstdint>

namespace host
{

// channels[c][f] = frames[f * stride + c] for c < count, f < n (count <= stride).
void deinterleave(const float* frames, int stride, float* const* channels, int count, int64_t n);

// frames[f * count + c] = channels[c][f] for c < count, f < n.
void interleave(const float* const* channels, int count, float* frames, int64_t n);

// As interleave, into frames that another thread takes next (a chunk for the file writer): where the
// frames allow, the stores bypass this core's cache, so that no line of the frames is fetched from
// the other thread's core only to be overwritten and handed back; they are complete on return.
void interleaveHandedOver(const float* const* channels, int count, float* frames, int64_t n);

} // namespace host
