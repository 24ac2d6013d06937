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
    if (readerCount_ == 0)
    {
        firstInput_ = input;
        firstMember_ = input->memberAddress;
    }
    else
    {
        room_[readerCount_ - 1] = {input, input->memberAddress};
    }
    ++readerCount_;
}

void LentView::RemoveReader(UPlug* input)
{
    if (readerCount_ == 0)
        return;
    Reader* end = room_ + (readerCount_ - 1);
    // The last reader takes the place of the one that leaves.
    if (firstInput_ == input)
    {
        if (end != room_)
        {
            firstInput_ = end[-1].input;
            firstMember_ = end[-1].member;
        }
        --readerCount_;
        return;
    }
    Reader* found = std::find_if(room_, end, [input](const Reader& reader) { return reader.input == input; });
    if (found == end)
        return;
    *found = end[-1];
    --readerCount_;
}
