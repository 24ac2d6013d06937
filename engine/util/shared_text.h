#pragma once
// Texts that every instance of a plug-in keeps (the patch document each one rebuilds from) held
// once per process: every holder of an equal text shares one read-only copy, which lives as long as
// one of them holds it. [any thread; takes the store's lock, compares and copies under it]

#include <memory>
#include <string>
#include <string_view>

// A shared copy of `text`: the one a holder of an equal text already has, else a new one.
std::shared_ptr<const std::string> sharedText(std::string_view text);
