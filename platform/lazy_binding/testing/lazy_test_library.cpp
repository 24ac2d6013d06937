/*
 * Exported test functions for the lazy-binding test: each weights every argument by its position
 * and sums the products, so an argument lost, reordered or corrupted by a stub changes the result.
 * With arguments 1 to 18 the sum is 1² + … + 18² = 2109; with nine doubles 1.0 to 9.0 it is 285.
 */
#include "platform/lazy_binding/testing/lazy_test_library.h"

#include <cstdarg>

extern "C"
{

    [[gnu::visibility("default")]] double ts_lazy_test_weighted_sum(long a1, double a2, long a3, double a4,
                                                                    long a5, double a6, long a7, double a8,
                                                                    long a9, double a10, long a11, double a12,
                                                                    double a13, double a14, double a15,
                                                                    long a16, double a17, double a18)
    {
        // Long arguments are multiplied by a double constant so their products are computed in
        // double, like those of the double arguments.
        return 1.0 * a1 + 2 * a2 + 3.0 * a3 + 4 * a4 + 5.0 * a5 + 6 * a6 + 7.0 * a7 + 8 * a8 + 9.0 * a9 +
               10 * a10 + 11.0 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16.0 * a16 + 17 * a17 +
               18 * a18;
    }

    [[gnu::visibility("default")]] double ts_lazy_test_variadic_sum(int count, ...)
    {
        va_list arguments;
        va_start(arguments, count);
        double sum = 0.0;
        for (int place = 1; place <= count; ++place)
            sum += place * va_arg(arguments, double);
        va_end(arguments);
        return sum;
    }

} // extern "C"
