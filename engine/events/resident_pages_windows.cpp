#include "engine/events/resident_pages.h"

namespace resident_pages
{
// Windows offers no way to commit a private range's pages without writing them: they fault in as
// they are first written.
bool makeResident(void*, std::size_t)
{
    return false;
}
} // namespace resident_pages
