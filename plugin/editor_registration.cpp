// Joins the editor to the edit controller when the library loads: the view the controller makes
// and the GUI modules of the panel. Compiled into the plug-in binary itself, so the registration
// cannot be dropped by the linker; a build without the GUI layers leaves it out, and its
// controller then offers no view.

#include "editor/editor_modules.h"
#include "editor/ts_vstgui_editor_dx.h"
#include "plugin/controller/vst3_controller.h"

namespace
{
const bool registered = []
{
    VST3Controller::SetEditorViewMaker(&createEditorView);
    registerEditorModules();
    return true;
}();
} // namespace
