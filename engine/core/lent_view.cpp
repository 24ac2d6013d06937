#include "engine/core/lent_view.h"

#include "engine/core/plug.h"

#include <algorithm>

static_assert(sizeof(LentView) == 64, "a view's move reads one cache line");

LentView::LentView(int32_t count, Reader* room, size_t capacity)
    : USampBlock(count, Storage::kView), room_(room), capacity_(capacity)
{
}

void LentView::AddReader(UPlug* input)
{
    // A reader without a buffer member reads the view's samples itself.
    if (!input->memberAddress)
        return;
    if (readerCount_ == capacity_)
    {
        overflowed_ = true;
        return;
    }
    room_[readerCount_++] = {input, input->memberAddress};
    RefreshNearMembers();
}

void LentView::RemoveReader(UPlug* input)
{
    Reader* end = room_ + readerCount_;
    Reader* found = std::find_if(room_, end, [input](const Reader& reader) { return reader.input == input; });
    if (found == end)
        return;
    // The last reader takes the place of the one that leaves.
    *found = end[-1];
    --readerCount_;
    RefreshNearMembers();
}

void LentView::RefreshNearMembers()
{
    for (uint32_t i = 0; i < kNearReaders; ++i)
        nearMembers_[i] = i < readerCount_ ? room_[i].member : nullptr;
}
