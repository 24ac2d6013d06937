// Joins the editor to the edit controller when the library loads: the view the controller makes
// and the GUI modules of the panel. Compiled into the plug-in binary itself, so the registration
// cannot be dropped by the linker; a build without the GUI layers leaves it out, and its
// controller then offers no view.

#include "editor/editor_modules.h"
#include "editor/ts_vstgui_editor_dx.h"
#include "platform/lazy_binding/lazy_libraries.h"
#include "plugin/controller/vst3_controller.h"

namespace
{

// The view is the first of the editor to call into the system libraries that the plug-in binds
// lazily; where one of them is missing the plug-in offers no view and goes on processing.
vst3::IPlugView* createViewWhereLibrariesLoad(VST3Controller& controller)
{
    return platform::loadLazyLibraries() ? createEditorView(controller) : nullptr;
}

const bool registered = []
{
    VST3Controller::SetEditorViewMaker(&createViewWhereLibrariesLoad);
    registerEditorModules();
    return true;
}();

} // namespace
