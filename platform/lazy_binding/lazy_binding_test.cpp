// The stubs and their binder on a list of test libraries (testing/test_functions.inc): a library is
// loaded at the first call of one of its functions, not before, and that first call reaches the
// function with every argument as the caller passed it (integers and doubles in registers and on
// the stack, a variadic call's count of vector registers); a library that cannot be loaded makes
// loadLazyLibraries() answer false while the others go on working.

#include "platform/lazy_binding/lazy_libraries.h"
#include "platform/lazy_binding/testing/lazy_test_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{

bool loaded(const char* soname)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// 1 * 1 + 2 * 2 + ... + 18 * 18
constexpr double kSumOfSquares = 2109.0;

TEST(LazyBindingTest, FirstCallsLoadTheirLibraryAndKeepTheirArguments)
{
    EXPECT_FALSE(loaded("libts_lazy_test_first.so.1"));
    EXPECT_FALSE(loaded("libts_lazy_test_second.so.1"));

    EXPECT_EQ(ts_lazy_test_weighted_sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18),
              kSumOfSquares);
    EXPECT_TRUE(loaded("libts_lazy_test_first.so.1"));
    EXPECT_FALSE(loaded("libts_lazy_test_second.so.1"));

    // Nine doubles: eight in the vector registers, whose count the caller passes in al, one on the
    // stack.
    EXPECT_EQ(ts_lazy_test_variadic_sum(9, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0), 285.0);
    EXPECT_TRUE(loaded("libts_lazy_test_second.so.1"));

    // Bound: later calls go straight to the libraries.
    EXPECT_EQ(ts_lazy_test_weighted_sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18),
              kSumOfSquares);
    EXPECT_EQ(ts_lazy_test_variadic_sum(2, 0.5, 0.25), 1.0);
}

TEST(LazyBindingTest, AMissingLibraryIsAnsweredNotCalled)
{
    EXPECT_FALSE(platform::loadLazyLibraries());
    EXPECT_TRUE(loaded("libts_lazy_test_first.so.1")) << "the libraries that load are bound all the same";
    EXPECT_EQ(ts_lazy_test_variadic_sum(1, 3.0), 3.0);
    EXPECT_FALSE(platform::loadLazyLibraries()) << "asked again";
}

} // namespace
