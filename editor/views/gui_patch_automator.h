#pragma once
// GuiPatchAutomator3 ("PatchAutomator", GUI part): the invisible GUI module that joins GUI pins to
// the controller's parameters. It hands out one pin index per (parameter handle, field) pair; the
// view tree links each to the GUI pins bound to that parameter. Values flow both ways: a change the
// controller reports leaves through the pin, a value a GUI sends on the pin is written into the
// parameter. [UI thread]

#include "plugin/controller/i_gui_host2.h"
#include "sdk/mp_gui_base.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Tessorin2
{

class GuiPatchAutomator3 final : public TsGuiInvisibleBase, public vexa::IMpParameterObserver
{
public:
    // The registry's creation routine (one reference, the caller's).
    static vexa::IMpUnknown* Create();

    // Keeps the controller and registers the observer part with it (null: forgets it).
    void SetGuiHost(IGuiHost2* host);
    // The controller is going: forgets it without calling it again.
    void ForgetGuiHost() { host_ = nullptr; }
    // The pin index of the parameter of (module, id) and `field`, the same for the same pair; -1
    // when the controller knows no such parameter. `id` < 0 names host control ~id; module -1
    // matches any module.
    int32_t RegisterParameterPin(int32_t moduleHandle, int32_t moduleParameterId, int32_t field);

    // Observer id: the observer part (one reference added); others as MpGuiBase2.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return TsGuiInvisibleBase::addRef(); }
    int32_t release() override { return TsGuiInvisibleBase::release(); }
    // Asks the controller for every registered pair's value (it answers through parameterChanged).
    int32_t startGui() override;
    // A GUI wrote the pin: into the parameter's field. Answers deliverPinValue's -1 (no own pins).
    int32_t receivePinValue(int32_t pinIndex, int32_t voice, int32_t size, const void* data) override;
    // A registered pair changed: the value leaves through its pin. Others are ignored. 0.
    int32_t parameterChanged(int32_t parameterHandle, int32_t fieldId, int32_t voice, const void* data,
                             int32_t size) override;

    size_t PinCount() const { return pins_.size(); }

private:
    GuiPatchAutomator3() = default;
    ~GuiPatchAutomator3() override; // unregisters the observer part

    IGuiHost2* host_ = nullptr;
    std::map<std::pair<int32_t, int32_t>, int32_t> pairs_; // (handle, field) -> pin index
    std::vector<std::pair<int32_t, int32_t>> pins_;        // pin index -> (handle, field)
};

} // namespace Tessorin2
