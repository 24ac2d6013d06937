#include "engine/core/lent_view.h"

#include "engine/core/plug.h"

#include <algorithm>

LentView::LentView(int32_t count, size_t readers) : USampBlock(count, Storage::kView)
{
    readers_.reserve(readers);
}

void LentView::Show(float* position)
{
    samples = position;
    // One store per reader and nothing of it loaded: readers far apart in memory cost no waits.
    for (const Reader& reader : readers_)
        *reader.member = position;
}

void LentView::AddReader(UPlug* input)
{
    // A reader without a buffer member reads the view's samples itself.
    if (!input->memberAddress)
        return;
    if (readers_.size() == readers_.capacity())
    {
        overflowed_ = true;
        return;
    }
    readers_.push_back({input, input->memberAddress});
}

void LentView::RemoveReader(UPlug* input)
{
    const auto found = std::find_if(readers_.begin(), readers_.end(),
                                    [input](const Reader& reader) { return reader.input == input; });
    if (found == readers_.end())
        return;
    *found = readers_.back();
    readers_.pop_back();
}
