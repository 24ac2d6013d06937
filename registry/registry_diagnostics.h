#pragma once
// Diagnostic texts of registration and description reading (a duplicate id, a pin id used twice,
// an unknown datatype ...). They are shown nowhere and never change what is registered; debug
// builds write them to standard error to help whoever writes a description.

#include <cstdio>
#include <string>

#include "engine/util/utf8.h"

// `compose` makes the text; release builds never call it.
template <class Compose> void registryDiagnostic(Compose&& compose)
{
#ifndef NDEBUG
    const std::string text = encodeUtf8(std::u16string(compose()));
    std::fprintf(stderr, "%s\n", text.c_str());
#endif
}
