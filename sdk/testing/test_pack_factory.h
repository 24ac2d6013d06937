#pragma once
// The factory of a test module pack: one DSP type and one GUI type, made by id, each new object
// counting one reference. `Interface` is vexa::IMpFactory2, or vexa::IMpFactory for a pack whose
// factory answers only the older interface. A pack keeps one instance for its whole life, so
// references are not counted.

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "sdk/mp_api.h"
#include "sdk/mp_gui_api.h"

template <class Interface, class Dsp, class Gui> class TestPackFactory final : public Interface
{
    static constexpr bool kNewer = std::is_same_v<Interface, vexa::IMpFactory2>;

public:
    TestPackFactory(std::u16string_view dspId, std::u16string_view guiId) : dspId_(dspId), guiId_(guiId) {}

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        if ((kNewer && iid == vexa::IID_IMpFactory2) || iid == vexa::IID_IMpFactory ||
            iid == vexa::IID_IMpUnknown)
        {
            *out = this;
            return vexa::MP_OK;
        }
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    int32_t createModuleWithHost(const char16_t* id, int32_t subtype, vexa::IMpUnknown* host,
                                 void** out) override
    {
        const int32_t result = createModule(id, subtype, out);
        if (result == vexa::MP_OK && subtype == vexa::MP_SUBTYPE_DSP)
            static_cast<vexa::IMpPlugin2*>(*out)->attachHost(host);
        return result;
    }
    int32_t describeSdk(int32_t* version, int32_t maxChars, char16_t* text) override
    {
        *version = 30800;
        if (maxChars > 0)
            text[0] = u'\0';
        return vexa::MP_OK;
    }
    // Overrides IMpFactory2::createModule where `Interface` has it; otherwise only a helper.
    int32_t createModule(const char16_t* id, int32_t subtype, void** out)
    {
        *out = nullptr;
        const std::u16string_view name(id);
        try
        {
            if (subtype == vexa::MP_SUBTYPE_DSP && name == dspId_)
                *out = static_cast<vexa::IMpPlugin2*>(new Dsp);
            else if (subtype == vexa::MP_SUBTYPE_GUI && name == guiId_)
                *out = static_cast<vexa::IMpUserInterface2B*>(new Gui);
            else
                return vexa::MP_NOSUPPORT;
        }
        catch (...)
        {
            return vexa::MP_FAIL;
        }
        return vexa::MP_OK;
    }

private:
    const std::u16string_view dspId_;
    const std::u16string_view guiId_;
};
