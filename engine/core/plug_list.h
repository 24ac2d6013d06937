#pragma once
// The plugs one plug is connected to. Most plugs of a built graph have one connection, so the first
// is kept inline and only a second one takes memory of its own: a patch's thousands of plugs then
// hold no list allocation each.
//
// Changed on the building thread; read on the audio thread (no allocation, no lock).

#include <cstddef>
#include <cstdint>
#include <vector>

class UPlug;

class PlugList
{
public:
    using value_type = UPlug*;
    using const_iterator = UPlug* const*;
    using iterator = const_iterator;

    PlugList() = default;
    ~PlugList();
    PlugList(const PlugList&) = delete;
    PlugList& operator=(const PlugList&) = delete;

    UPlug* const* begin() const { return data(); }
    UPlug* const* end() const { return data() + size_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    UPlug* operator[](size_t index) const { return data()[index]; }
    UPlug* front() const { return data()[0]; }
    UPlug* back() const { return data()[size_ - 1]; }

    // [building thread; may allocate]
    void push_back(UPlug* plug);
    // Removes the first occurrence of `plug`, keeping the order of the others; nothing when absent.
    void RemoveFirst(UPlug* plug);
    // Empties the list; the room it had stays.
    void clear() { size_ = 0; }
    // A copy, for callers that change the connections while they walk them.
    std::vector<UPlug*> ToVector() const { return {begin(), end()}; }

private:
    UPlug* const* data() const { return capacity_ > 1 ? many_ : &one_; }
    UPlug** data() { return capacity_ > 1 ? many_ : &one_; }

    union
    {
        UPlug* one_ = nullptr; // the only room while capacity_ is 1
        UPlug** many_;         // owned room for capacity_ plugs
    };
    uint32_t size_ = 0;
    uint32_t capacity_ = 1;
};
