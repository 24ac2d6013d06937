#pragma once
// GUI pins: members of a GUI module that hold its values on the UI thread. The editor links them
// to other pins and to parameters; a callback of the module runs when a value arrives. [UI thread]

#include "sdk/mp_blob.h"
#include "sdk/raw_value.h"

#include <cstdint>
#include <memory>
#include <string>

class GuiPinOwner;

// A pin's callback object, owned by the pin.
class IGuiPinCallbackImpl
{
public:
    virtual ~IGuiPinCallbackImpl() = default;
    virtual void invoke(int32_t voice) = 0;
};

// Calls a member routine of the module that takes the voice.
template <class Module> class IGuiPinCallback : public IGuiPinCallbackImpl
{
public:
    using Callback = void (Module::*)(int32_t voice);
    IGuiPinCallback(Module* module, Callback callback) : module_(module), callback_(callback) {}
    void invoke(int32_t voice) override { (module_->*callback_)(voice); }

private:
    Module* module_;
    Callback callback_;
};

class MpGuiPinBase
{
public:
    MpGuiPinBase() = default;
    MpGuiPinBase(const MpGuiPinBase&) = delete;
    MpGuiPinBase& operator=(const MpGuiPinBase&) = delete;
    virtual ~MpGuiPinBase() = default; // deletes the callback object

    // Stores a value that arrived; true when it changed the pin's value.
    virtual bool receiveRaw(int32_t voice, int32_t size, const void* data) = 0;
    virtual int32_t datatype() const = 0;
    virtual int32_t rawSize() const = 0;
    virtual const void* rawData() const = 0;

    int32_t getId() const { return id_; } // -1 until registered
    // Runs the callback object, when the pin has one.
    void invokeCallback(int32_t voice)
    {
        if (callback_)
            callback_->invoke(voice);
    }

protected:
    // Sends the pin's value to the host: its raw size and bytes, voice 0.
    void sendValue();

private:
    friend class GuiPinOwner;
    int32_t id_ = -1;
    GuiPinOwner* owner_ = nullptr;
    std::unique_ptr<IGuiPinCallbackImpl> callback_;
};

// One value of type T (int32_t, float, bool, std::u16string or MpBlob), the same for all voices.
// A value that arrives from the host is unchanged (no callback) only when it has the pin's raw size
// and bytes; a value the module sets is always sent.
template <typename T> class MpGuiPin : public MpGuiPinBase
{
    using Raw = vexa_sdk::RawValue<T>;

public:
    const T& getValue() const { return value_; }
    operator const T&() const { return value_; }

    // Set by the module: stores the value and sends it to the host, changed or not (choosing the
    // same item again must reach the patch).
    void setValue(const T& value)
    {
        value_ = value;
        sendValue();
    }

    bool receiveRaw(int32_t, int32_t size, const void* data) override
    {
        if (Raw::same(value_, size, data))
            return false;
        Raw::assign(value_, size, data);
        return true;
    }
    int32_t datatype() const override { return Raw::datatype; }
    int32_t rawSize() const override { return Raw::size(value_); }
    const void* rawData() const override { return Raw::data(value_); }

private:
    T value_{};
};

using StringGuiPin = MpGuiPin<std::u16string>;
