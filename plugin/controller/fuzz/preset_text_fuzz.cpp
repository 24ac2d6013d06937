// libFuzzer target: arbitrary bytes as a preset's text applied to the edit controller (a preset file's
// document, a bank, a restored state): the first byte picks the preset of a bank and whether the
// user chose it, the rest is the text; preset -1 restores it as a state, which also looks for the
// listed preset it is. A text it refuses leaves no trace; one it takes leaves every parameter
// readable.

#include "plugin/controller/testing/controller_test_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
using namespace controller_testing;

// A plain value, a text, an enumeration, a value presets leave alone, the program category, a list
// that presets saved before it held as a slider under another handle, and a value with a range that
// holds the numbers a text brings.
const std::string kParameters =
    "<Parameter Handle='1' Module='10' Name='Level' Private='1'><patch-list>0.5</patch-list></Parameter>"
    "<Parameter Handle='2' Module='11' Name='Shape' ValueType='1' Index='-1'/>"
    "<Parameter Handle='3' Module='12' Name='Mode' ValueType='8' MetaData='A,B,C'/>"
    "<Parameter Handle='4' Module='13' Name='Scratch' Private='1' ignoreProgramChange='1'/>"
    "<Parameter Handle='6' Module='14' Name='Category' ValueType='1' HostControl='51'/>"
    "<Parameter Handle='7' Module='15' Name='Interpolation' ValueType='8' MetaData='Linear,Spline,Lagrange' "
    "FormerHandle='5'/>"
    "<Parameter Handle='8' Module='16' Name='Depth' Private='1' RangeMinimum='-1' RangeMaximum='2'/>";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const ControllerEnvironment environment = documentEnvironment(parameterDocument(kParameters));
    FakeController controller{environment};
    controller.InitializeFromResource();
    controller.SetPresets({{"Lead", "", u"Lead.vstpreset", 1, {{1, "0.25"}, {7, "1"}, {5, "3"}, {4, "2"}}},
                           {"Bass", "", u"Bass.vstpreset", 2, {{2, "Sine"}, {3, "1"}, {-1, ""}}}});
    const int32_t presetIndex = static_cast<int32_t>(data[0] & 0x7f) - 1;
    const bool fromUser = (data[0] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (presetIndex == -1)
        controller.LoadPresetState(text, fromUser);
    else
        controller.ApplyPresetText(text, fromUser, presetIndex);
    for (int32_t handle : {1, 2, 3, 4, 6, 7, 8})
        (void)controller.GetParameterValue(handle);
    return 0;
}
