#include "engine/util/c_numbers.h"

#include <cstdlib>
#include <locale.h>

namespace c_numbers
{
namespace
{
// glibc's "C" locale object is built in, so this never fails or allocates.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
} // namespace

double toDouble(const char* text)
{
    return strtod_l(text, nullptr, cLocale());
}

float toFloat(const char* text)
{
    return strtof_l(text, nullptr, cLocale());
}

long long toLongLong(const char* text, int base)
{
    return strtoll_l(text, nullptr, base, cLocale());
}

} // namespace c_numbers
