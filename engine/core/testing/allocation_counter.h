#pragma once
// Counts global allocations and frees for tests that prove a steady state allocates nothing, and
// fails allocations on request for tests of what an allocation failure does. A test program that
// uses this compiles allocation_counter.cpp among its own sources: that file replaces the global
// operator new and delete for the whole program, so it belongs in a program of its own. Outside
// sanitizer builds it interposes malloc, calloc, realloc, free and the aligned forms as well, so that
// what calls the C allocator directly is counted too (in a plug-in library the program loads as
// well); failing concerns operator new only.
// [each thread counts its own allocations; no lock]

// Starts counting the calling thread's allocations from zero.
void startCountingAllocations();
// Stops counting; the number of allocations the calling thread made since startCountingAllocations.
int stopCountingAllocations();
// The blocks the calling thread freed between the last startCountingAllocations and
// stopCountingAllocations.
int countedFrees();

// From now on every allocation of the calling thread fails (operator new throws std::bad_alloc, the
// nothrow forms answer null) until allowAllocations. Other threads allocate as usual.
void failAllocations();
void allowAllocations();
