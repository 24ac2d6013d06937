#pragma once
// Memory for timed events and their payloads.
//
// Every event is allocated by its sender and freed by its receiver. To keep the audio thread free
// of heap calls in steady state, freed blocks go into a cache of the freeing thread and the next
// allocation on that thread takes them back. Once a thread's cache holds as many blocks as its graph
// keeps in flight, sending and receiving events allocate nothing. A block may be freed on another
// thread than the one that allocated it (events queued while building are freed by the audio
// thread); it then simply joins that thread's cache. [any thread, no lock]

#include <cstddef>

namespace event_memory
{
// Payloads up to this many bytes come from a cache; larger ones (long texts, blobs, SysEx) use the
// heap directly.
constexpr std::size_t kCachedPayloadBytes = 64;

// Size of the block that holds one TimedEvent record.
constexpr std::size_t kEventRecordBytes = 96;

void* allocateEventRecord();
void freeEventRecord(void* block);

// A payload block of `size` bytes (size > 0); free it with the same size.
void* allocatePayload(std::size_t size);
void freePayload(void* block, std::size_t size);
} // namespace event_memory
