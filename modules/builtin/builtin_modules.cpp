/*
 * Factory functions for built-in engine modules, each creating one module of a fixed class through
 * create. Allocation uses non-throwing new, so a failed allocation returns nullptr rather than
 * throwing. The caller receives the new object as an ug_base pointer.
 */
#include "modules/builtin/builtin_modules.h"

#include "modules/builtin/arithmetic.h"
#include "modules/builtin/clipper_comparator.h"
#include "modules/builtin/converters.h"
#include "modules/builtin/list_modules.h"
#include "modules/builtin/switches.h"

#include <new>

namespace
{
template <typename Module> ug_base* create()
{
    // std::nothrow turns a failed allocation into nullptr; an exception from the constructor would
    // still propagate.
    return new (std::nothrow) Module();
}
} // namespace

ug_base* createClipper() { return create<ug_clipper>(); }
ug_base* createComparator() { return create<ug_comparator>(); }
ug_base* createFloatToVolts() { return create<ug_float_to_volts>(); }
ug_base* createRectifier() { return create<ug_rectifier>(); }
ug_base* createMultiply() { return create<ug_math_mult>(); }
ug_base* createDivide() { return create<ug_math_div>(); }
ug_base* createSubtract() { return create<ug_math_sub>(); }
ug_base* createCeil() { return create<ug_math_ceil>(); }
ug_base* createFloor() { return create<ug_math_floor>(); }
ug_base* createMultiplier() { return create<ug_multiplier>(); }
// One-to-many maps to ug_switch, and many-to-one to ug_switch2.
ug_base* createSwitchOneToMany() { return create<ug_switch>(); }
ug_base* createSwitchManyToOne() { return create<ug_switch2>(); }
ug_base* createVoltageToList() { return create<ug_voltage_to_enum>(); }
ug_base* createIntToList() { return create<ug_int_to_enum>(); }
ug_base* createVoltageToList2() { return create<ug_voltage_to_enum2>(); }
ug_base* createVoltsToFloat2() { return create<ug_volts_to_float2>(); }
ug_base* createVoltsToFloat() { return create<ug_volts_to_float>(); }
