#pragma once
// The numbering of the program-change parameter, the one mapping between program indexes and the
// parameter's normalised values that the edit controller answers with and the VST 2.4 wrapper
// selects programs by. A list of n programs is a parameter of n - 1 steps (at least 0): program p is
// the normalised value p / (n - 1), and a normalised value x is the program nearest to x * (n - 1).
// [any thread, no allocation]

#include <cstdint>

namespace program_numbers
{

// The step count of the program parameter for `programCount` programs: programCount - 1, at least 0.
int32_t stepCount(int32_t programCount);

// The normalised value of `program` on a parameter of `steps` steps (0 when there are no steps).
double toNormalized(int32_t program, int32_t steps);

// The program a normalised value selects: x * steps rounded to the nearest program. A value above 1
// is a program index the host gave directly, rounded likewise. Without steps every other value,
// NaN included (a host's 0 / 0 for the single step), is program 0; with steps NaN gives -1, which
// selects nothing. The result is not checked against the list.
int32_t fromNormalized(double x, int32_t steps);

} // namespace program_numbers
