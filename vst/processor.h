/*
 * Declares the processing side of a component: each speaker is one bit, an arrangement is the OR
 * of its speakers, ProcessSetup carries the mode, sample size, block limit and rate, and
 * ProcessData carries one block. ProcessData points at numInputs and numOutputs AudioBusBuffers
 * records, whose channel pointers are read as 32- or 64-bit samples according to
 * symbolicSampleSize. Parameter changes, events and the transport context travel in the same
 * record.
 */
#pragma once
// IAudioProcessor with its processing setup, process data, bus buffers and speaker arrangements.

#include "vst/component.h"
#include "vst/events.h"
#include "vst/parameter_changes.h"
#include "vst/process_context.h"

namespace vst3
{

using SpeakerArrangement = uint64; // one bit per speaker
using Speaker = uint64;
using Sample32 = float;
using Sample64 = double;

enum Speakers : Speaker
{
    // Because each speaker owns a single bit, a channel count is the number of bits set in the
    // arrangement.
    kSpeakerL = 1 << 0,
    kSpeakerR = 1 << 1,
    kSpeakerC = 1 << 2,
    kSpeakerLfe = 1 << 3,
    kSpeakerLs = 1 << 4,
    kSpeakerRs = 1 << 5,
    kSpeakerM = 1 << 19,
};

namespace SpeakerArr
{
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

// Number of channels of an arrangement: the number of speakers in it.
constexpr int32 getChannelCount(SpeakerArrangement arr)
{
    int32 count = 0;
    // arr &= arr - 1 clears the lowest set bit, so the loop runs once per speaker: kStereo 0b11
    // becomes 0b10, then 0, giving 2; kMono, the single bit 19, gives 1; kEmpty gives 0.
    for (; arr; arr &= arr - 1)
    {
        ++count;
    }
    return count;
}
} // namespace SpeakerArr

enum SymbolicSampleSizes : int32
{
    kSample32 = 0,
    kSample64,
};

enum ProcessModes : int32
{
    kRealtime = 0,
    kPrefetch,
    kOffline,
};

inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    uint64 silenceFlags; // bit n set: channel n is silent
    // Which pointer is meaningful follows symbolicSampleSize: kSample32 reads channelBuffers32 and
    // kSample64 reads channelBuffers64.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;  // number of audio input buses
    int32 numOutputs; // number of audio output buses
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct IAudioProcessor : FUnknown
{
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 PLUGIN_API getLatencySamples() = 0;
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
    // [audio thread]
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;
    virtual uint32 PLUGIN_API getTailSamples() = 0;

    // makeUid puts the four text words into this platform's memory order, so uidEqual can compare
    // it byte for byte with an id a host passes in.
    static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

} // namespace vst3
