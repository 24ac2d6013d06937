/*
 * Registers, as GUI subtype, the creation routines of three modules whose GUI parts the editor
 * supplies, each under its module name, in the module registry.
 */
#include "editor/editor_modules.h"

#include "editor/patch_cable_change_notifier.h"
#include "editor/views/gui_patch_automator.h"
#include "editor/views/sub_view.h"
#include "registry/module_factory.h"

void registerEditorModules()
{
    RegisterPlugin(vexa::MP_SUBTYPE_GUI, u"PatchAutomator", &Tessorin2::GuiPatchAutomator3::Create);
    RegisterPlugin(vexa::MP_SUBTYPE_GUI, u"ContainerX", &Tessorin2::SubView::Create);
    RegisterPlugin(vexa::MP_SUBTYPE_GUI, u"TS PatchCableChangeNotifier",
                   &Tessorin2::PatchCableChangeNotifier::Create);
}
