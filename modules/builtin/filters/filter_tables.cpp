/*
 * Gives each table entry's frequency: 440 Hz at entry 256, doubling every 51.2 entries.
 */
#include "modules/builtin/filters/filter_tables.h"

double filter_tables::entryHz(int32_t i)
{
    return 440.0 * std::pow(2.0, i * 0.01953125 - 5.0);
}
