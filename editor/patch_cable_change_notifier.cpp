/*
 * Hands each new patch-cable blob arriving on pin 0 to the parent of the module view hosting this
 * module, which rebuilds its cable views from those bytes.
 */
#include "editor/patch_cable_change_notifier.h"

#include "editor/views/module_view.h"
#include "editor/views/view_base.h"

#include <new>

namespace Tessorin2
{

vexa::IMpUnknown* PatchCableChangeNotifier::Create()
{
    // The nothrow new makes this return null when allocation fails.
    return static_cast<vexa::IMpUserInterface2B*>(new (std::nothrow) PatchCableChangeNotifier());
}

PatchCableChangeNotifier::PatchCableChangeNotifier()
{
    registerPin(0, cables_, &PatchCableChangeNotifier::OnCablesChanged);
}

void PatchCableChangeNotifier::OnCablesChanged(int32_t)
{
    auto* view = dynamic_cast<ModuleView*>(getHost());
    if (view == nullptr)
        return;
    const MpBlob& list = cables_.getValue();
    // The blob goes on as raw bytes and a byte count.
    view->Parent().RebuildPatchCables(list.bytes(), list.byteCount());
}

} // namespace Tessorin2
