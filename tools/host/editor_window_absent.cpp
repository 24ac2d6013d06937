// `ts_host editor` in a build without the GUI layers: refused with one line.

#include "tools/host/editor_window.h"

#include <ostream>

namespace host
{

int runEditor(const EditorOptions&, std::ostream&, std::ostream& err)
{
    err << "ts_host: this build has no editor window\n";
    return 1;
}

} // namespace host
