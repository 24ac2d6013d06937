/*
 * Decides which pins may be joined and edits the patch cables, which live as text in the
 * controller's PatchCables parameter. A pin's direction comes from the DSP pin description of its
 * module type. Adding or removing a cable reads the parameter, parses it into a PatchCableList,
 * changes the list and writes it back whole as XML.
 */
#include "editor/json_presenter.h"

#include "editor/views/module_view.h"
#include "engine/util/pin_description.h"
#include "engine/voices/patch_cable_list.h"
#include "plugin/controller/i_gui_host2.h"

#include <utility>

namespace Tessorin2
{

namespace
{

// The "PatchCables" host control (49) as a module parameter id: its complement, any module.
constexpr int32_t kPatchCablesParameterId = -50;

} // namespace

// The answer is -1 when there is no view for the handle, the view has no module type, or the type
// has no DSP pin with that id.
int32_t JsonDocPresenter::dspPinDirection(int32_t moduleHandle, int32_t pin)
{
    ModuleView* view = FindViewByHandle(moduleHandle);
    if (view == nullptr || view->ModuleType() == nullptr)
        return -1;
    const InterfaceObject* description = view->ModuleType()->DspPinDescriptionById(pin);
    return description != nullptr ? description->Direction() : -1;
}

// The kind is ignored. Two pins may be joined only when both are found and their directions
// differ.
bool JsonDocPresenter::CanConnectPins(int32_t, int32_t moduleA, int32_t pinA, int32_t moduleB, int32_t pinB)
{
    const int32_t a = dspPinDirection(moduleA, pinA);
    const int32_t b = dspPinDirection(moduleB, pinB);
    return a >= 0 && b >= 0 && a != b;
}

// Example: a text of 5 bytes that ends in a zero is written as 4 bytes, and an empty text as 0
// bytes.
void JsonDocPresenter::writePatchCables(const PatchCableList& cables, int32_t parameter)
{
    const std::string text = cables.ToXml();
    // The parameter holds the text's bytes without the terminator the printer adds.
    const int32_t size = text.empty() || text.back() != '\0' ? static_cast<int32_t>(text.size())
                                                             : static_cast<int32_t>(text.size()) - 1;
    host_->SetParameterField({text.data(), size}, parameter, 0, 0);
}

void JsonDocPresenter::AddPatchCable(int32_t moduleA, int32_t pinA, int32_t moduleB, int32_t pinB,
                                     bool toFront)
{
    const int32_t a = dspPinDirection(moduleA, pinA);
    const int32_t b = dspPinDirection(moduleB, pinB);
    // A pair that cannot be joined, or a missing controller, leaves the cables unchanged.
    if (a < 0 || b < 0 || a == b || host_ == nullptr)
        return;
    // When A is the input, the ends swap, so a cable's first pair is never the input pin.
    if (a == DIR_IN)
    {
        std::swap(moduleA, moduleB);
        std::swap(pinA, pinB);
    }
    const int32_t parameter = host_->FindParameterHandle(-1, kPatchCablesParameterId);
    const FieldBytes value = host_->GetParameterValue(parameter);
    // A negative value size reads as an empty list.
    PatchCableList cables(value.data, value.size > 0 ? static_cast<size_t>(value.size) : 0);
    if (toFront)
        cables.Prepend(moduleA, pinA, moduleB, pinB);
    else
        cables.Append(moduleA, pinA, moduleB, pinB);
    writePatchCables(cables, parameter);
}

void JsonDocPresenter::RemovePatchCable(int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin)
{
    if (host_ == nullptr)
        return;
    const int32_t parameter = host_->FindParameterHandle(-1, kPatchCablesParameterId);
    const FieldBytes value = host_->GetParameterValue(parameter);
    const PatchCableList cables(value.data, value.size > 0 ? static_cast<size_t>(value.size) : 0);
    // PatchCable's fields run fromModule, toModule, fromPin, toPin, which is not the order of this
    // method's arguments.
    const PatchCable wanted{fromModule, toModule, fromPin, toPin};
    PatchCableList kept;
    bool removed = false;
    // Only the first equal cable is dropped; duplicates after it stay. When nothing matches,
    // nothing is written.
    for (const PatchCable& cable : cables.Cables())
    {
        if (!removed && cable == wanted)
            removed = true;
        else
            kept.Append(cable.fromModule, cable.fromPin, cable.toModule, cable.toPin);
    }
    if (removed)
        writePatchCables(kept, parameter);
}

} // namespace Tessorin2
