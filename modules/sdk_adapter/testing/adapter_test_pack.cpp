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
#include "sdk/testing/test_pack_factory.h"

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

} // namespace

extern "C" MP_PACK_EXPORT int32_t MP_GetFactory(void** factory)
{
    static TestPackFactory<FactoryInterface, TestPackGain, TestPackPanel> instance(kGainId, kPanelId);
    return instance.queryInterface(vexa::IID_IMpUnknown, factory);
}
