#pragma once
// The DSP-side writers (QueClients) waiting to write a message into the DSP-to-controller queue,
// served after each host block at an adaptive rate: the writers on the list are spread over one
// service interval (about 1/60 s) rather than all written at once, and a writer is written once
// however often it is queued before its turn.
//
// A singly linked list through QueClient::nextWaiting: head, tail, and a cursor at the next writer
// to serve. The writers from the head up to the cursor have been served in the current interval;
// they leave the list when the interval ends. [audio thread, Clear on the rebuilding thread]

#include "engine/queue/que_client.h"

#include <cstdint>

class IWriteableQue;

class PendingWriterList
{
public:
    // Bytes that must stay free beyond a message and its 12-byte header.
    static constexpr int32_t kReserveBytes = kQueClientReserveBytes;

    // Marks the client dirty; unless it is on the list, appends it at the tail.
    void Add(QueClient* client);
    // After a host block of `frames` samples: the writers whose turn the block's share of the rate
    // allows write, in list order, while the queue has room; a writer whose message does not fit
    // keeps its place and is tried after the next block. Once more than `interval` samples have
    // passed, the served writers leave the list (those queued again meanwhile go back to its tail)
    // and the rate is adjusted to the number of writers. Publishes what was written.
    void Service(IWriteableQue& queue, int32_t frames, int32_t interval);
    // Forgets every writer (they belong to an engine that is going away). The rate stays.
    void Clear();

    bool IsEmpty() const { return head_ == nullptr; }
    int32_t SamplesPerWriter() const { return samplesPerWriter_; }

private:
    void Append(QueClient* client);

    QueClient* head_ = nullptr;
    QueClient* tail_ = nullptr;
    QueClient* cursor_ = nullptr;
    int32_t accumulatedSamples_ = 0;
    int32_t samplesPerWriter_ = 100;
    int32_t sampleRemainder_ = 0;
    int32_t servedCount_ = 0;
};
