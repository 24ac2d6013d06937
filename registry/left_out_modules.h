#pragma once
// Module types left out of a patch because their module pack could not be loaded from the
// plug-in's folder or did not make them. The patch builds without them (its audio then differs
// from what it was made to do), so the plug-in keeps a note that a host may ask for and show, with
// why. Kept for the life of the process-wide objects. [any thread]

#include <string>
#include <string_view>

// Why a pack's types were left out, as a phrase that follows "the module pack NAME" for a user.
namespace left_out_reason
{
inline constexpr std::string_view kMissing = "is missing beside the plug-in";
inline constexpr std::string_view kNoFactory = "beside the plug-in offers no module factory";
inline constexpr std::string_view kNotMade =
    "beside the plug-in does not make the module types the patch needs";
} // namespace left_out_reason

// Notes that the type `typeId` of the pack file `packFileName` was left out, for `reason` (one of
// left_out_reason, or "beside the plug-in " and what refused the file). Tabs and line ends in it
// become spaces.
void noteLeftOutModule(std::u16string_view packFileName, std::u16string_view typeId, std::string_view reason);

// Every note, one line per pack file and reason in that order, its types in id order, UTF-8, the
// three fields apart by tabs: "PACK\tREASON\tTYPE, TYPE\n". Empty when nothing was left out.
std::string leftOutModulesReport();
