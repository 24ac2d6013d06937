#pragma once
// Iterators that the SDK module adapter hands to its DSP part: over the module's pins and over its
// per-voice clones. Each is made for the part that asked, counts references from the one it hands
// out and deletes itself at 0. [audio thread, or the building thread while the module starts]

#include <cstdint>

#include "sdk/mp_api.h"

class ug_base;

// The module's plugs in creation order.
class MpPinIterator final : public vexa::IMpPinIterator
{
public:
    explicit MpPinIterator(ug_base* module) : module_(module) {}

    // IID_IMpPinIterator and IID_IMpUnknown, with a reference added.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return ++references_; }
    int32_t release() override;

    int32_t pinCount(int32_t* out) override;
    int32_t toFirstPin() override; // -1 when there is no pin
    int32_t toNextPin() override;  // -1 once past the last pin
    // -1 when the iterator stands on no pin.
    int32_t currentPinId(int32_t* out) override;
    int32_t currentPinDirection(int32_t* out) override;
    int32_t currentPinDatatype(int32_t* out) override;

private:
    ~MpPinIterator() = default;

    ug_base* module_;
    int32_t position_ = 0;
    int32_t references_ = 0;
};

// The DSP parts of a module's clone chain, from its first instance.
class Sdk3CloneIterator final : public vexa::IMpCloneIterator
{
public:
    // `first` is the first instance of the chain; every module on it is an SDK module adapter.
    explicit Sdk3CloneIterator(ug_base* first) : first_(first) {}

    // IID_IMpCloneIterator and IID_IMpUnknown, with a reference added.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return ++references_; }
    int32_t release() override;

    // Restarts at the first instance.
    int32_t toFirstClone() override;
    // The current clone's DSP part (no reference added), then moves along the chain; -1 and null
    // when there is no current clone (also before the first toFirstClone).
    int32_t nextClone(void** out) override;

private:
    ~Sdk3CloneIterator() = default;

    ug_base* first_;
    ug_base* current_ = nullptr;
    int32_t references_ = 0;
};
