// A module pack for the pack-loading and adapter tests, built apart with its own copy of the SDK:
//   "Test Pack Gain" (DSP)   output = input x gain; answers a GUI message with id + 1 and the same
//                             bytes; declares a latency of 3 samples when it starts
//   "Test Pack Panel" (GUI)  a GUI part only
// Built with TS_OLDER_FACTORY_ONLY it is the variant whose factory answers only vexa::IMpFactory and
// whose DSP type is "Old Factory Gain".

#include <string_view>

#include "sdk/mp_base.h"
#include "sdk/mp_gui_base.h"
#include "sdk/mp_pins.h"

namespace
{

#ifdef TS_OLDER_FACTORY_ONLY
constexpr std::u16string_view kGainId = u"Old Factory Gain";
#else
constexpr std::u16string_view kGainId = u"Test Pack Gain";
#endif
constexpr std::u16string_view kPanelId = u"Test Pack Panel";

class TestPackGain : public MpBase2
{
public:
    TestPackGain()
    {
        registerPin(input);
        registerPin(gain);
        registerPin(output);
    }
    int32_t startProcessing() override
    {
        if (vexa::IVexaHost* host = getVexaHost())
            host->declareLatency(3);
        selectBlockRoutine(&TestPackGain::subProcess);
        return vexa::MP_OK;
    }
    int32_t handleGuiMessage(int32_t id, int32_t size, const void* data) override
    {
        return getHost()->postMessageToGui(id + 1, size, data);
    }

private:
    void subProcess(int32_t sampleFrames)
    {
        const float* in = input.getBuffer() + blockPosition;
        float* out = output.getBuffer() + blockPosition;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i] * gain.getValue();
    }

    AudioInPin input;                                         // pin 0
    MpControlPin<float, vexa::MP_IN, vexa::MP_DT_FLOAT> gain; // pin 1
    AudioOutPin output;                                       // pin 2
};

class TestPackPanel : public vexa_gui::MpGuiInvisibleBase
{
};

#ifdef TS_OLDER_FACTORY_ONLY
using FactoryInterface = vexa::IMpFactory;
#else
using FactoryInterface = vexa::IMpFactory2;
#endif

class TestPackFactory final : public FactoryInterface
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
#ifndef TS_OLDER_FACTORY_ONLY
        const bool newer = iid == vexa::IID_IMpFactory2;
#else
        const bool newer = false;
#endif
        if (newer || iid == vexa::IID_IMpFactory || iid == vexa::IID_IMpUnknown)
        {
            *out = this;
            return vexa::MP_OK;
        }
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override
    {
        return 1;
    }
    int32_t release() override
    {
        return 1;
    }

    int32_t createModuleWithHost(const char16_t* id, int32_t subtype, vexa::IMpUnknown* host,
                                 void** out) override
    {
        const int32_t result = make(id, subtype, out);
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
#ifndef TS_OLDER_FACTORY_ONLY
    int32_t createModule(const char16_t* id, int32_t subtype, void** out) override
    {
        return make(id, subtype, out);
    }
#endif

private:
    static int32_t make(const char16_t* id, int32_t subtype, void** out)
    {
        *out = nullptr;
        const std::u16string_view name(id);
        try
        {
            if (subtype == vexa::MP_SUBTYPE_DSP && name == kGainId)
                *out = static_cast<vexa::IMpPlugin2*>(new TestPackGain);
            else if (subtype == vexa::MP_SUBTYPE_GUI && name == kPanelId)
                *out = static_cast<vexa::IMpUserInterface2B*>(new TestPackPanel);
            else
                return vexa::MP_NOSUPPORT;
        }
        catch (...)
        {
            return vexa::MP_FAIL;
        }
        return vexa::MP_OK;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t MP_GetFactory(void** factory)
{
    static TestPackFactory instance;
    return instance.queryInterface(vexa::IID_IMpUnknown, factory);
}
