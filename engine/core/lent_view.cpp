#include "engine/core/lent_view.h"

#include "engine/core/plug.h"

#include <algorithm>

LentView::LentView(int32_t count, Reader* room, size_t roomSize)
    : USampBlock(count, Storage::kView), room_(room), roomSize_(roomSize)
{
}

void LentView::AddReader(UPlug* input)
{
    // A reader without a buffer member reads the view's samples itself.
    if (!input->memberAddress)
        return;
    if (readerCount_ == roomSize_)
    {
        overflowed_ = true;
        return;
    }
    room_[readerCount_++] = {input, input->memberAddress};
}

void LentView::RemoveReader(UPlug* input)
{
    Reader* end = room_ + readerCount_;
    Reader* found = std::find_if(room_, end, [input](const Reader& reader) { return reader.input == input; });
    if (found == end)
        return;
    *found = room_[--readerCount_];
}
