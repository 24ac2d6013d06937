// Joins the edit controller to the plug-in when the library loads. Compiled into the plug-in
// binary itself, so the registration cannot be dropped by the linker.

#include "plugin/controller/controller_environment.h"
#include "plugin/controller/guarded_controller.h"
#include "plugin/factory/plugin_factory.h"

#include <tinyxml.h>

namespace
{
vst3::FUnknown* createController()
{
    return static_cast<vst3::IEditController*>(new GuardedController(pluginControllerEnvironment()));
}

const bool registered = []
{
    // Every document reader of the plug-in keeps the blanks of texts, whichever runs first.
    TiXmlBase::SetCondenseWhiteSpace(false);
    pluginFactory().RegisterController(createController);
    return true;
}();
} // namespace
