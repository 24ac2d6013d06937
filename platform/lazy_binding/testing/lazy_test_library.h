#pragma once
// The functions of the libraries that the lazy stubs' test binds (lazy_test_library.cpp).

extern "C"
{
    // Each argument times its place (1 to 18), summed: every argument counts, and in its place.
    // Eight integers and ten doubles: some of each beyond the registers, on the stack.
    double ts_lazy_test_weighted_sum(long a1, double a2, long a3, double a4, long a5, double a6, long a7,
                                     double a8, long a9, double a10, long a11, double a12, double a13,
                                     double a14, double a15, long a16, double a17, double a18);
    // The `count` doubles after `count`, each times its place (1 to count), summed.
    double ts_lazy_test_variadic_sum(int count, ...);
    // In no library.
    int ts_lazy_test_missing();
}
