#pragma once
// Where an absolute path starts by the system's rules, for commands named in tests whose fake
// spawners start nothing: TS_ABSOLUTE_ROOT "bin/true".

#ifdef _WIN32
#define TS_ABSOLUTE_ROOT "C:/"
#else
#define TS_ABSOLUTE_ROOT "/"
#endif
