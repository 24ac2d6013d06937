#pragma once
// IGuiHost2: what the editor, GUI modules and child controllers ask of the controller: parameter
// values and fields by handle, observers of parameter changes, module messages to the DSP side,
// file names and child controllers. [UI thread]

#include "plugin/controller/controller_parameter.h"
#include "sdk/mp_api.h"

#include <cstdint>
#include <string>

class IPresenter;

class IGuiHost2
{
public:
    // Observers hear every change of every parameter (value changes twice: field 0 raw, field 15
    // normalised). The same observer may be registered twice. Both answer 0.
    virtual int32_t RegisterParameterObserver(vexa::IMpParameterObserver* observer) = 0;
    // Removes the first registration of `observer`.
    virtual int32_t UnregisterParameterObserver(vexa::IMpParameterObserver* observer) = 0;
    // Field 0 of voice 0; empty for a handle that no parameter has.
    virtual FieldBytes GetParameterValue(int32_t handle) = 0;
    // Sets a field. Field 4 (MIDI-learn menu) with 1 starts learning, with 2 forgets the
    // assignment; any other field is stored and, when it changed, passed on. Unknown handles are
    // ignored.
    virtual void SetParameterField(FieldBytes value, int32_t handle, int32_t field, int32_t voice) = 0;
    // Hands one field to one observer.
    virtual void RequestParameterField(vexa::IMpParameterObserver* observer, int32_t handle, int32_t field,
                                       int32_t voice) = 0;
    // Stages an "sdk" message for the DSP part of module `moduleHandle`; 0.
    virtual int32_t SendModuleMessage(int32_t moduleHandle, int32_t messageId, int32_t size,
                                      const void* bytes) = 0;
    // The parameter handle of a module parameter (id >= 0) or of host control -1 - id (id < 0,
    // module -1 meaning any module); -1 when there is none.
    virtual int32_t FindParameterHandle(int32_t moduleHandle, int32_t moduleParameterId) = 0;
    // 0 with the module handle and module parameter id, or -1 (outputs untouched).
    virtual int32_t GetParameterModuleAndId(int32_t handle, int32_t* moduleHandle,
                                            int32_t* moduleParameterId) = 0;
    // A relative name completed with the plug-in folder into `out` (capacity in characters, with
    // the terminator): 0, or -1 with an empty text when it does not fit.
    virtual int32_t ResolveFilename(const char16_t* name, int32_t capacity, char16_t* out) = 0;
    // The controller part of the first child controller of a module (no reference added); `out`
    // untouched when there is none. Always 0.
    virtual int32_t FindChildController(int32_t moduleHandle, vexa::IMpModuleController** out) = 0;
    // Delivers what the DSP side sent, now (the editor's frame timer calls it between ticks).
    virtual void ServiceDspQueue() = 0;
    // Does nothing.
    virtual void DiscardText(std::u16string text) = 0;
    // The presenter that receives "sdk" messages for module GUIs, or null.
    virtual void SetPresenter(IPresenter* presenter) = 0;

protected:
    ~IGuiHost2() = default;
};
