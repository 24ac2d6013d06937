#pragma once
// Pins of SDK DSP modules: members of the module, registered with MpPluginBase::registerPin.
// [audio thread]

#include "sdk/mp_api.h"
#include "sdk/mp_base.h"
#include "sdk/raw_value.h"

#include <cstdint>
#include <string>
#include <string_view>

class MpPinBase
{
public:
    MpPinBase() = default;
    MpPinBase(const MpPinBase&) = delete;
    MpPinBase& operator=(const MpPinBase&) = delete;
    virtual ~MpPinBase() = default;

    virtual void bindBuffer(float*) {} // audio pins keep the address; others ignore it
    // The three passes over the events of one block position.
    virtual void preProcessEvent(const vexa::ModuleEvent*) {}
    virtual void processEvent(const vexa::ModuleEvent* event); // calls the handler, if any
    virtual void postProcessEvent(const vexa::ModuleEvent*) {}
    virtual int32_t datatype() const = 0;
    virtual int32_t direction() const = 0; // MP_IN or MP_OUT
    virtual MpPluginBase::EventHandler defaultEventHandler() const { return nullptr; }
    virtual void sendInitialValue() {}

    int32_t getId() const { return id_; } // -1 until registered
    MpPluginBase* getModule() const { return module_; }

    // Sends bytes out of this pin at a block position (-1: the module's blockPosition).
    void emitRawValue(int32_t size, const void* data, int32_t blockPosition = -1);

private:
    friend class MpPluginBase;
    int32_t id_ = -1;
    MpPluginBase* module_ = nullptr;
    MpPluginBase::EventHandler handler_ = nullptr;

protected:
    // The module's blockPosition for -1, else the position given.
    int32_t resolvePosition(int32_t blockPosition) const;
};

// ---- Audio pins ----

class MpAudioPinBase : public MpPinBase
{
public:
    void bindBuffer(float* buffer) override { buffer_ = buffer; }
    int32_t datatype() const override { return vexa::MP_DT_AUDIO; }
    float* getBuffer() const { return buffer_; }
    bool isStreaming() const { return isStreaming_; }

protected:
    float* buffer_ = nullptr;
    bool isStreaming_ = false;
};

class AudioInPin : public MpAudioPinBase
{
public:
    int32_t direction() const override { return vexa::MP_IN; }
    // Stream-state events: store the new state and tell the module when it changed; a pin that
    // stops streaming keeps the module awake for at least one more sample.
    void preProcessEvent(const vexa::ModuleEvent* event) override;
    void postProcessEvent(const vexa::ModuleEvent* event) override;

    // The sample at a block position (-1: the module's blockPosition).
    float sampleAt(int32_t blockPosition = -1) const { return buffer_[resolvePosition(blockPosition)]; }
    // Whether a stream-state change arrived at the current position (true before the first block).
    bool isUpdated() const { return updated_; }

private:
    bool updated_ = true;
};

class AudioOutPin : public MpAudioPinBase
{
public:
    int32_t direction() const override { return vexa::MP_OUT; }
    void sendInitialValue() override { announceStreaming(true); }

    // Records the state (telling the module when it changed), keeps the module awake for one more
    // internal block while the pin does not stream, and always sends the state at the position.
    void announceStreaming(bool isStreaming, int32_t blockPosition = -1);
};

// ---- MIDI pins ----

class MidiInPin : public MpPinBase
{
public:
    int32_t datatype() const override { return vexa::MP_DT_MIDI; }
    int32_t direction() const override { return vexa::MP_IN; }
    MpPluginBase::EventHandler defaultEventHandler() const override { return &MpPluginBase::handleMidiEvent; }
};

class MidiOutPin : public MpPinBase
{
public:
    int32_t datatype() const override { return vexa::MP_DT_MIDI; }
    int32_t direction() const override { return vexa::MP_OUT; }
    void sendMidi(const uint8_t* bytes, int32_t size, int32_t blockPosition = -1)
    {
        emitRawValue(size, bytes, blockPosition);
    }
};

// ---- Control pins ----

class MpControlPinBase : public MpPinBase
{
public:
    virtual void assignRaw(int32_t size, const void* data) = 0; // stores a raw value
    virtual void receiveRaw(int32_t size, const void* data) { assignRaw(size, data); }
    virtual int32_t rawSize() const = 0;
    virtual const void* rawData() const = 0;

    void preProcessEvent(const vexa::ModuleEvent* event) override;
    void postProcessEvent(const vexa::ModuleEvent* event) override;
    void sendInitialValue() override; // outputs send their value

    // Whether a value arrived at the current block position.
    bool isUpdated() const { return updated_; }

private:
    bool updated_ = false;
};

// Room a text pin keeps for its text (UTF-16 units): a shape of 100 nodes, the most the shape editor
// draws, each "(x,y)" with numbers of six significant digits.
inline constexpr size_t kTextPinCapacity = 2048;

template <typename T, int32_t Direction, int32_t Datatype> class MpControlPin : public MpControlPinBase
{
    using Raw = vexa_sdk::RawValue<T>;

public:
    // A text pin keeps room for a text of kTextPinCapacity units from construction (on the building
    // thread), so that the values arriving on the audio thread, the first ones included, do not
    // allocate; only a longer text does.
    MpControlPin()
    {
        if constexpr (std::is_same_v<T, std::u16string>)
            value_.reserve(kTextPinCapacity);
    }

    const T& getValue() const { return value_; }
    operator const T&() const { return value_; }

    // Output pins: stores the value and sends it at a block position (-1: the module's).
    void setValue(const T& value, int32_t blockPosition = -1) requires(Direction == vexa::MP_OUT)
    {
        value_ = value;
        emitRawValue(rawSize(), rawData(), blockPosition);
    }

    void assignRaw(int32_t size, const void* data) override { Raw::assign(value_, size, data); }
    int32_t rawSize() const override { return Raw::size(value_); }
    const void* rawData() const override { return Raw::data(value_); }
    int32_t datatype() const override { return Datatype; }
    int32_t direction() const override { return Direction; }

private:
    T value_{};
};

using StringInPin = MpControlPin<std::u16string, vexa::MP_IN, vexa::MP_DT_TEXT>;

// A text input that keeps no copy of its text: for a module that takes what it needs from a text as
// the text arrives (a shape, to find the curve's table by) and never reads it later. The pin then
// keeps no room for a text, and a text of any length arrives without allocating. The value is a view
// of the arriving event's bytes (UTF-16 units, as StringInPin takes them), readable from the
// arrival until the module's onPinsChanged has returned and the empty text at any other time.
class TextViewInPin : public MpPinBase
{
public:
    int32_t datatype() const override { return vexa::MP_DT_TEXT; }
    int32_t direction() const override { return vexa::MP_IN; }
    void preProcessEvent(const vexa::ModuleEvent* event) override;
    void postProcessEvent(const vexa::ModuleEvent* event) override;

    std::u16string_view getValue() const { return value_; }
    // Whether a text arrived at the current block position.
    bool isUpdated() const { return updated_; }

private:
    std::u16string_view value_;
    bool updated_ = false;
};
