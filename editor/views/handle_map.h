#pragma once
// The editor's handle map: module handle -> module view, for every module view of one editor,
// nested ones included. Owned by the document presenter; a view that leaves the tree leaves the
// map, so the map never names a destroyed view. [UI thread]

#include <cstdint>
#include <map>

namespace Tessorin2
{

class ModuleView;
using HandleMap = std::map<int32_t, ModuleView*>;

} // namespace Tessorin2
