#pragma once
// The embedded documents of the plug-in, written from one patch model. Each function answers the
// whole text of its document; the same model always gives the same bytes.

#include "tools/halvane/patch.h"

#include <string>

namespace halvane
{

// "dsp.ts.xml": the patch the engine builds, with the DSP side of the parameters.
std::string dspDocument(const Patch& patch);
// "parameters.ts.xml": the controller side of the same parameters.
std::string parameterDocument(const Patch& patch);
// "database.ts.xml": the module types of module packs the patch and panel use.
std::string databaseDocument();
// "factory.ts.xml": the plug-in's identity, classes and output bus names.
std::string factoryDocument(const Patch& patch);

} // namespace halvane
