// The answer of binaries that link the system libraries as usual: the loader has bound them before
// any code of ours ran.

#include "platform/lazy_binding/lazy_libraries.h"

namespace platform
{

bool loadLazyLibraries()
{
    return true;
}

} // namespace platform
