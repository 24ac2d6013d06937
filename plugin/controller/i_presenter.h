#pragma once
// IPresenter: the editor's side of the controller. The editor implements it and hands it to the
// controller (IGuiHost2::SetPresenter). [UI thread]

#include <cstdint>

class IGuiHost2;

// A message from a module's DSP part for the module's GUI.
struct ModuleMessage
{
    int32_t messageId;
    int32_t size;
    const void* bytes; // valid only during the call
    int32_t moduleHandle;
};

class IPresenter
{
public:
    // Passes an "sdk" message to the GUI of the module with that handle.
    virtual void DeliverToModule(const ModuleMessage& message) = 0;
    // The controller is going; the presenter forgets it.
    virtual void DetachGuiHost() = 0;
    virtual IGuiHost2* GetGuiHost() = 0;

protected:
    ~IPresenter() = default;
};
