#pragma once
// PatchCableChangeNotifier ("TS PatchCableChangeNotifier", GUI part): the invisible module that
// the editor adds to each view it builds. Its one blob pin is joined to the "PatchCables" host
// control, so every new patch-cable list reaches it, and it has the view that hosts it rebuild its
// cable views. [UI thread]

#include "sdk/mp_blob.h"
#include "sdk/mp_gui_base.h"

namespace Tessorin2
{

class PatchCableChangeNotifier final : public TsGuiInvisibleBase
{
public:
    // The registry's creation routine (one reference, the caller's).
    static vexa::IMpUnknown* Create();

private:
    PatchCableChangeNotifier();
    ~PatchCableChangeNotifier() override = default;
    // The list changed: the view hosting this module's view rebuilds its cables. Nothing when the
    // host is not one of the editor's module views.
    void OnCablesChanged(int32_t voice);

    MpGuiPin<MpBlob> cables_; // pin 0
};

} // namespace Tessorin2
