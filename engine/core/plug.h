#pragma once
// One pin of one module instance. A plug holds or points at the pin's current value, knows the plugs
// it is connected to, and sends values and stream-state changes to them as timed events.
//
// Plugs are made and connected on the building thread, then used on the audio thread only.

#include "engine/core/plug_list.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class InterfaceObject;
class USampBlock;
class ug_base;
struct PlugPath;

namespace plug_flags
{
constexpr uint16_t kNonLinear = 0x2; // the pin lacks linearInput
constexpr uint16_t kReachedByPolyphony = 0x4;
constexpr uint16_t kAdderInput = 0x10;
constexpr uint16_t kValueChanged = 0x20; // sent with the module's changed outputs
constexpr uint16_t kOwnsStorage = 0x40;  // the value pointer is storage the plug owns
constexpr uint16_t kParameter = 0x80;
constexpr uint16_t kHostConnect = 0x100;
constexpr uint16_t kDescriptionFlag4000000 = 0x200;
constexpr uint16_t kWatchedPerVoice = 0x400;
constexpr uint16_t kOneBlockDelay = 0x800;
constexpr uint16_t kPerVoiceValues = 0x1000;
constexpr uint16_t kFollowsRamps = 0x2000; // a float input whose module moves along a value's line
} // namespace plug_flags

namespace stream_state
{
constexpr int8_t kStatic = 0;      // the value does not change
constexpr int8_t kSingleValue = 1; // it changed once at a known sample
constexpr int8_t kStreaming = 2;   // it may change at every sample
} // namespace stream_state

class UPlug final
{
public:
    // From a pin description: value pointer and buffer member from it, pin id, direction (reversed
    // for a parameter pin, flag 0x8000), datatype and the plug flags its pin flags give.
    UPlug(ug_base* owner, const InterfaceObject& description);
    // Copies pin id, direction, datatype and flags of `other`; no value, connections, proxy or redirect.
    UPlug(ug_base* owner, const UPlug& other);
    // Pin id -1, flags 0.
    UPlug(ug_base* owner, int8_t direction, int8_t datatype);
    ~UPlug();
    UPlug(const UPlug&) = delete;
    UPlug& operator=(const UPlug&) = delete;
    // Plugs made with new share slabs of memory with every other plug of the process: a patch
    // holds thousands. [building thread]
    static void* operator new(std::size_t bytes);
    static void operator delete(void* plug);

    // Gives the plug storage for its datatype unless its description supplied a value pointer:
    //   volts        output: a USampBlock of the internal block size; input: the slot, which
    //                receives the source's block when connected
    //   enum, bool, float, int: the slot (enum 16-bit, bool one byte)
    //   text, double, blob: owned storage
    //   MIDI         output: an owned holder for a plug pointer, null; input: none
    //   int64, class, UTF-8 text: none
    void CreateStorage();
    void FreeStorage();

    // Takes the value of `source` by this plug's datatype; volts: the source's first sample into
    // every sample of this plug's block.
    void CopyValueFrom(const UPlug& source);
    // Sets the value from document text (UTF-8). Volts: the number x 0.1 into every sample.
    void SetValueFromText(std::string_view text);
    // Gives an unconnected input its default value: an output takes it itself; an input follows its
    // proxy's redirect, its own redirect or its source until it reaches an output or an input that
    // has nothing connected, which gets a new output of its container's default setter (audio inputs
    // with the same default share one). MIDI and host-connect plugs are left alone.
    void ApplyDefaultText(std::string_view text);

    // Removes each plug from the other's connection list (first occurrence).
    void Disconnect(UPlug* other);
    // Removes this plug from every connected plug's list and empties its own.
    void DisconnectAll();
    // Removes `other` from this plug's list only.
    void RemoveConnection(UPlug* other);
    // Connects what this plug is connected to directly to what its proxy is connected to, then cuts
    // the proxy off: a container's boundary plug then carries nothing.
    void BypassProxy();
    // An audio output lets its own block go and shows `block`, which it does not own, instead: for
    // an output that carries nothing, whose block several such outputs may then share.
    // [building thread]
    void ShowSharedBlock(USampBlock* block);

    // An output's own block; an input's source block (null while unconnected), or the block its
    // source lends it.
    USampBlock* SampleBlock() const;
    // An output whose samples equal another block's for the time being shows its readers that block
    // (its own again when `block` is null), so that nothing copies it; a reader that passes that
    // input on unchanged lends it further (ug_base::InputBlockMoved). A view lent again after its
    // samples moved reaches the readers again. [audio thread, no allocation]
    void LendBlock(USampBlock* block);
    // True when this audio output may lend: its module is not cloned per voice and every reader is an
    // audio input of a module in the same audio master that follows lent blocks
    // (module_flags::kFollowsLentBlocks).
    bool ReadersFollowLentBlocks() const;
    UPlug* ProxyPlug() const { return proxy; }
    bool IsAdderInput() const { return (flags & plug_flags::kAdderInput) != 0; }
    // Marks the plug reached by the polyphony walk and walks on from its module
    // (ug_base::FindDownstreamPolyphonicSource). [building thread]
    std::unique_ptr<PlugPath> QueryPolyphonicSource();

    // Queues a pin event with `size` bytes of `data` on every connected plug. [audio thread]
    void SendValue(int64_t timestamp, int32_t size, const void* data);
    // A float `value` reached by a straight line over `samples` samples from `timestamp`: a ramp
    // event (event_kind::kPinRamp) on every connected plug that follows ramps, a pin value on the
    // line's last sample on every other one. [audio thread]
    void SendRamp(int64_t timestamp, float value, int32_t samples);
    // The same, only to connected plugs whose module is polyphonic and plays voice `voice`.
    void SendValueToVoice(int64_t timestamp, int32_t voice, int32_t size, const void* data);
    // Tells every connected plug that the stream state changed. Nothing happens when the state is
    // unchanged, except that a new single value at a new timestamp is always sent. After a single
    // value the plug's state returns to static and the timestamp is remembered. [audio thread]
    void SendStreamState(int64_t timestamp, int32_t state);
    // The sample of the plug's block at the owner's position in the current internal block.
    float CurrentSample() const;

    ug_base* owner;
    void* valuePointer = nullptr;
    float** memberAddress = nullptr;    // the owner's member that receives the buffer address
    const float* lentSamples = nullptr; // an audio input's samples when a block was last lent to it
    PlugList connections;               // an output's inputs, an input's sources
    UPlug* proxy = nullptr;             // the matching plug across a container boundary
    UPlug* redirect = nullptr;          // where connections to this plug are really made
    int64_t lastSingleValueTime;
    int32_t pinId = -1;
    int16_t index = -1; // position in the owner's plug list
    int8_t streamState = stream_state::kStatic;
    int8_t direction; // 0 input, 1 output
    int8_t datatype;
    uint16_t flags = 0;

private:
    // Small values live here; otherwise it points at owned storage or, for an audio input, the
    // source's block.
    union StorageSlot
    {
        int16_t enumValue;
        uint8_t boolValue;
        float floatValue;
        int32_t intValue;
        void* pointer;
    };
    StorageSlot slot_{.pointer = nullptr};
};
