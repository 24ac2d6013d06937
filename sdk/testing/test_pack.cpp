// A small module pack built apart from its tests, from the same SDK headers: one DSP module and
// one drawing GUI module behind a factory, reached only through MP_GetFactory.

#include "sdk/mp_base.h"
#include "sdk/mp_gui_base.h"
#include "sdk/mp_pins.h"
#include "sdk/testing/test_pack_factory.h"

namespace
{

// Output = input x gain; sends the gain back out of a control output when it changes.
class TestGain : public MpBase2
{
public:
    TestGain()
    {
        registerPin(input);
        registerPin(gain);
        registerPin(output);
        registerPin(gainEcho);
    }
    int32_t startProcessing() override
    {
        selectBlockRoutine(&TestGain::subProcess);
        return vexa::MP_OK;
    }
    void onPinsChanged() override
    {
        if (gain.isUpdated())
            gainEcho.setValue(gain.getValue());
    }

private:
    void subProcess(int32_t sampleFrames)
    {
        const float* in = input.getBuffer() + blockPosition;
        float* out = output.getBuffer() + blockPosition;
        for (int32_t i = 0; i < sampleFrames; ++i)
            out[i] = in[i] * gain.getValue();
    }

    AudioInPin input;                                              // pin 0
    MpControlPin<float, vexa::MP_IN, vexa::MP_DT_FLOAT> gain;      // pin 1
    AudioOutPin output;                                            // pin 2
    MpControlPin<float, vexa::MP_OUT, vexa::MP_DT_FLOAT> gainEcho; // pin 3
};

// Wants twice the available size, owns the left half, and answers a number with its successor.
class TestPanel : public vexa_gui::MpGuiGfxBase
{
public:
    TestPanel()
    {
        registerPin(number, &TestPanel::onNumber);
        registerPin(successor);
    }
    int32_t computeDesiredSize(MP1_SIZE available, MP1_SIZE* desired) override
    {
        desired->width = available.width * 2;
        desired->height = available.height * 2;
        return vexa::MP_OK;
    }
    int32_t testHit(MP1_POINT point) override
    {
        return point.x < getRect().right / 2 ? vexa::MP_OK : vexa::MP_FAIL;
    }
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext*) override { return vexa::MP_OK; }

private:
    void onNumber(int32_t) { successor.setValue(number.getValue() + 1); }

    MpGuiPin<int32_t> number;    // pin 0
    MpGuiPin<int32_t> successor; // pin 1
};

} // namespace

extern "C" MP_PACK_EXPORT int32_t MP_GetFactory(void** factory)
{
    static TestPackFactory<vexa::IMpFactory2, TestGain, TestPanel> instance(u"Test Gain", u"Test Panel");
    return instance.queryInterface(vexa::IID_IMpUnknown, factory);
}
