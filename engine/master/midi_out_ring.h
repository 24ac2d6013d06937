#pragma once
// The MIDI-out ring: MIDI that the patch sends out during a host block, collected by "VST Output"
// and drained by the processor after the block, in place.
//
// 1024 int32 words. A record starts at a word boundary: words 0-1 the int64 absolute sample clock
// of the message, word 2 the int32 byte count n, then the n bytes padded to a whole word; it takes
// 3 + ceil(n / 4) words ((n + 15) / 4). One word always stays free, so the ring is empty exactly
// when the read and write positions are equal. A record that does not fit before the end of the
// ring is preceded by a wrap marker (time kWrapMarkerTime) whose byte count makes a reader that
// advances (count + 15) / 4 words land on word 0. Two spare words after word 1023 hold the header of
// a marker written at word 1022 or 1023; only markers use them, so no write leaves the storage.
//
// Written and read on the audio thread only (the processor runs the graph and then drains the ring
// in the same process call); no lock. Allocates at construction only.

#include <cstddef>
#include <cstdint>
#include <vector>

class MidiOutRing
{
public:
    static constexpr int32_t kWords = 1024;
    static constexpr int64_t kWrapMarkerTime = -9999;

    // One record as a reader sees it: the bytes point into the ring and stay valid until the
    // record is taken.
    struct Record
    {
        int64_t time;
        int32_t byteCount;
        const uint8_t* bytes;
    };

    MidiOutRing();

    // Appends a record of `byteCount` bytes stamped `time`; a message that does not fit into the
    // free space (or has a negative count) is dropped silently. [audio thread]
    void Write(int64_t time, const void* bytes, int32_t byteCount);

    // The next record that is not a wrap marker, markers before it skipped (and consumed); false
    // when the ring holds none. [audio thread]
    bool Peek(Record& record);
    // Removes the record Peek returned.
    void Pop();

    // The storage as the processor reads it in place: kWords words plus the two spare words.
    const int32_t* Words() const { return words_.data(); }

    int64_t readPosition = 0;  // word index 0..1023
    int64_t writePosition = 0; // word index 0..1023

private:
    int32_t FreeWords() const;
    static int32_t RecordWords(int32_t byteCount) { return (byteCount + 15) / 4; }
    int32_t ByteCountAt(int64_t position) const { return words_[static_cast<size_t>(position) + 2]; }

    std::vector<int32_t> words_;
};
