/*
 * Joins GUI pins to controller parameters in both directions. RegisterParameterPin gives each
 * (parameter handle, field) pair one pin index, kept in two tables that mirror each other.
 * startGui asks the controller for each pair's value, parameterChanged sends reported values out
 * through the matching pin, and receivePinValue writes values arriving on a pin into the
 * parameter. SetGuiHost must come before pins register, since RegisterParameterPin answers -1
 * without a controller.
 */
#include "editor/views/gui_patch_automator.h"

namespace Tessorin2
{

vexa::IMpUnknown* GuiPatchAutomator3::Create()
{
    return static_cast<vexa::IMpUserInterface2B*>(new GuiPatchAutomator3());
}

GuiPatchAutomator3::~GuiPatchAutomator3()
{
    // Unregisters so the controller stops calling back into an object that is being destroyed.
    if (host_ != nullptr)
        host_->UnregisterParameterObserver(this);
}

void GuiPatchAutomator3::SetGuiHost(IGuiHost2* host)
{
    // The old controller is dropped first, so the automator is registered with at most one
    // controller at a time.
    if (host_ != nullptr)
        host_->UnregisterParameterObserver(this);
    host_ = host;
    if (host_ != nullptr)
        host_->RegisterParameterObserver(this);
}

int32_t GuiPatchAutomator3::RegisterParameterPin(int32_t moduleHandle, int32_t moduleParameterId,
                                                 int32_t field)
{
    if (host_ == nullptr)
        return -1;
    const int32_t handle = host_->FindParameterHandle(moduleHandle, moduleParameterId);
    if (handle == -1)
        return -1;
    // emplace leaves an existing pair alone, so a repeat gets its first index; a new pair gets the
    // next index, pins_.size(), so the third pair gets 2, and pins_ grows to match.
    const auto [it, added] =
        pairs_.emplace(std::make_pair(handle, field), static_cast<int32_t>(pins_.size()));
    if (added)
        pins_.emplace_back(handle, field);
    return it->second;
}

int32_t GuiPatchAutomator3::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out != nullptr && iid == vexa::IID_IMpParameterObserver)
    {
        *out = static_cast<vexa::IMpParameterObserver*>(this);
        addRef();
        return vexa::MP_OK;
    }
    return TsGuiInvisibleBase::queryInterface(iid, out);
}

int32_t GuiPatchAutomator3::startGui()
{
    // A copy: the answers travel through the views, which may register nothing new, but stay safe.
    const auto pairs = pairs_;
    for (const auto& [pair, pin] : pairs)
        if (host_ != nullptr)
            host_->RequestParameterField(this, pair.first, pair.second, 0);
    return vexa::MP_OK;
}

int32_t GuiPatchAutomator3::receivePinValue(int32_t pinIndex, int32_t voice, int32_t size, const void* data)
{
    // An index outside pins_ or a negative size writes nothing, but the value still goes on to
    // deliverPinValue.
    if (host_ != nullptr && pinIndex >= 0 && static_cast<size_t>(pinIndex) < pins_.size() && size >= 0)
    {
        const auto [handle, field] = pins_[static_cast<size_t>(pinIndex)];
        host_->SetParameterField({data, size}, handle, field, voice);
    }
    return deliverPinValue(pinIndex, voice, size, data);
}

int32_t GuiPatchAutomator3::parameterChanged(int32_t parameterHandle, int32_t fieldId, int32_t voice,
                                             const void* data, int32_t size)
{
    const auto it = pairs_.find({parameterHandle, fieldId});
    if (it != pairs_.end())
        sendPinValue(it->second, size, data, voice);
    return vexa::MP_OK;
}

} // namespace Tessorin2
