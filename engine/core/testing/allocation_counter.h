#pragma once
// Counts global allocations for tests that prove a steady state allocates nothing. A test program
// that uses this compiles allocation_counter.cpp among its own sources: that file replaces the
// global operator new and delete for the whole program, so it belongs in a program of its own.
// [any thread, no lock]

// Starts counting from zero.
void startCountingAllocations();
// Stops counting; the number of allocations since startCountingAllocations.
int stopCountingAllocations();
