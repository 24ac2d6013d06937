// Linked into test programs that build patches: the built-in module types are registered before the
// first test runs, as the plug-in registers them when its library loads.

#include "modules/builtin/builtin_registrations.h"

namespace
{
const bool registered = []
{
    registerBuiltinModules();
    return true;
}();
} // namespace
