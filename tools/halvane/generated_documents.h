#pragma once
// The five documents the plug-in embeds, by file name, as the generator writes them.

#include <string>
#include <utility>
#include <vector>

namespace halvane
{

std::vector<std::pair<std::string, std::string>> generatedDocuments();

} // namespace halvane
