#pragma once
// Marks a plug-in binary's entry points, the only names it shows a host: exported from the DLL on
// Windows, of default visibility in a library built with hidden visibility elsewhere.

#if defined(_WIN32)
#define TS_EXPORT extern "C" __declspec(dllexport)
#else
#define TS_EXPORT extern "C" __attribute__((visibility("default")))
#endif
