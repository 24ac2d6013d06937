#pragma once
// The boundary between a host and the plug-in: every entry point a host calls runs its body through
// guardHostCall, so that no exception thrown below it (an allocation failure, a broken invariant)
// ever reaches the host, which gets the entry's failure answer instead. [any thread, no lock]

#include "vst/types.h"

#include <utility>

namespace vst3
{

// `body()`, or `failure` when it throws.
template <class Result, class Body> Result guardHostCall(Result failure, Body&& body) noexcept
{
    try
    {
        return std::forward<Body>(body)();
    }
    catch (...)
    {
        return failure;
    }
}

// The common case: a tresult entry answers kInternalError when its body throws.
template <class Body> tresult guardHostCall(Body&& body) noexcept
{
    return guardHostCall<tresult>(kInternalError, std::forward<Body>(body));
}

} // namespace vst3
