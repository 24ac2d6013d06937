#pragma once
// Counts global allocations for tests that prove a steady state allocates nothing, and fails them on
// request for tests of what an allocation failure does. A test program
// that uses this compiles allocation_counter.cpp among its own sources: that file replaces the
// global operator new and delete for the whole program, so it belongs in a program of its own.
// [any thread, no lock]

// Starts counting from zero.
void startCountingAllocations();
// Stops counting; the number of allocations since startCountingAllocations.
int stopCountingAllocations();

// From now on every allocation of the calling thread fails (operator new throws std::bad_alloc, the
// nothrow forms answer null) until allowAllocations. Other threads allocate as usual.
void failAllocations();
void allowAllocations();
