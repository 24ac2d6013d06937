/*
 * Keeps timestamped MIDI records in a fixed ring of int32 words that the producer and the reader
 * share through the public read and write positions. Write appends a record in place, and first
 * lays down a wrap-marker record whenever the record would run past word 1023. Peek skips and
 * consumes such markers, then shows the next record where it lies in storage. Pop moves past it.
 * Neither side allocates after the constructor sizes the storage.
 */
#include "engine/master/midi_out_ring.h"

#include <cstring>

namespace
{
constexpr int32_t kSpareWords = 2;
constexpr int32_t kHeaderWords = 3;
} // namespace

MidiOutRing::MidiOutRing() : words_(kWords + kSpareWords, 0) {}

int32_t MidiOutRing::FreeWords() const
{
    // Example: read 10, write 6 gives 4 free words. Equal positions give 1024, the empty ring.
    const auto free = static_cast<int32_t>(readPosition - writePosition);
    return writePosition >= readPosition ? free + kWords : free;
}

void MidiOutRing::Write(int64_t time, const void* bytes, int32_t byteCount)
{
    if (byteCount < 0)
        return;
    for (;;)
    {
        // One word must stay free; 64-bit so that a huge count cannot wrap the comparison.
        if (4 * static_cast<int64_t>(FreeWords()) - 4 < static_cast<int64_t>(byteCount) + 12)
            return;
        const int32_t needed = RecordWords(byteCount);
        if (writePosition + needed <= kWords)
            break;
        // The marker's count brings a reader from here exactly to word 0.
        const auto at = static_cast<size_t>(writePosition);
        std::memcpy(&words_[at], &kWrapMarkerTime, sizeof kWrapMarkerTime);
        // Example: a marker at word 1020 stores (1024 - 1020) * 4 - 12 = 4, and (4 + 15) / 4 = 4
        // words brings the reader to 1024, which wraps to 0.
        words_[at + 2] = (kWords - static_cast<int32_t>(writePosition)) * 4 - kHeaderWords * 4;
        writePosition = 0;
    }

    const auto at = static_cast<size_t>(writePosition);
    std::memcpy(&words_[at], &time, sizeof time);
    words_[at + 2] = byteCount;
    if (byteCount > 0)
        std::memcpy(&words_[at + kHeaderWords], bytes, static_cast<size_t>(byteCount));
    // The modulo turns a record that ends exactly at word 1024 into position 0.
    writePosition = (writePosition + RecordWords(byteCount)) % kWords;
}

bool MidiOutRing::Peek(Record& record)
{
    while (readPosition != writePosition)
    {
        const auto at = static_cast<size_t>(readPosition);
        int64_t time = 0;
        std::memcpy(&time, &words_[at], sizeof time);
        if (time == kWrapMarkerTime)
        {
            readPosition = (readPosition + RecordWords(ByteCountAt(readPosition))) % kWords;
            continue;
        }
        record.time = time;
        record.byteCount = ByteCountAt(readPosition);
        // The pointer stays valid only until Pop and later Writes reuse these words.
        record.bytes = reinterpret_cast<const uint8_t*>(&words_[at + kHeaderWords]);
        return true;
    }
    return false;
}

void MidiOutRing::Pop()
{
    if (readPosition != writePosition)
        readPosition = (readPosition + RecordWords(ByteCountAt(readPosition))) % kWords;
}
