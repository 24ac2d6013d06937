/*
 * Grows the list by doubling its room (1, 2, 4, 8) and removes by shifting the tail left, so the
 * order stays.
 */
#include "engine/core/plug_list.h"

#include <algorithm>

PlugList::~PlugList()
{
    if (capacity_ > 1)
        delete[] many_;
}

void PlugList::push_back(UPlug* plug)
{
    if (size_ == capacity_)
    {
        const uint32_t capacity = capacity_ * 2;
        auto* room = new UPlug*[capacity];
        std::copy(begin(), end(), room);
        if (capacity_ > 1)
            delete[] many_;
        // Written only after the copy, because many_ shares storage with one_, the inline plug the
        // copy read.
        many_ = room;
        capacity_ = capacity;
    }
    data()[size_++] = plug;
}

void PlugList::RemoveFirst(UPlug* plug)
{
    UPlug** first = data();
    UPlug** last = first + size_;
    UPlug** found = std::find(first, last, plug);
    if (found == last)
        return;
    std::copy(found + 1, last, found);
    --size_;
}
