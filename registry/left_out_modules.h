#pragma once
// Module types left out of a patch because their module pack could not be loaded from the
// plug-in's folder. The patch builds without them (its audio then differs from what it was made
// to do), so the plug-in keeps a note that a host may ask for and show. Kept for the life of the
// process-wide objects. [any thread]

#include <string>
#include <string_view>

// Notes that the type `typeId` of the pack file `packFileName` was left out.
void noteLeftOutModule(std::u16string_view packFileName, std::u16string_view typeId);

// Every note, one line per pack file in name order, its types in id order, UTF-8:
// "PACK: TYPE, TYPE\n". Empty when nothing was left out.
std::string leftOutModulesReport();
