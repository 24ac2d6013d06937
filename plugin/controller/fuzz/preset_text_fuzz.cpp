// libFuzzer target: arbitrary bytes as a preset's text applied to the edit controller (a preset file's
// document, a bank, a restored state): the first byte picks the preset of a bank and whether the
// user chose it, the rest is the text; preset -1 restores it as a state, which also looks for the
// listed preset it is, among them a program file in the user folder holding the same text, listed
// by its head and read whole only then. A text it refuses leaves no trace; one it takes leaves every
// parameter readable.

#include "plugin/controller/testing/controller_test_support.h"
#include "plugin/preset_files/fxp_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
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

// A user preset folder of the run's own, removed when the run ends.
struct UserFolder
{
    UserFolder()
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt)
        {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("ts_preset_text_fuzz_" + std::to_string(random() % 1000000000));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path = (candidate / "").string();
        }
    }
    ~UserFolder()
    {
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
    std::string path;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const ControllerEnvironment environment = []
    {
        ControllerEnvironment made = documentEnvironment(parameterDocument(kParameters));
        static const UserFolder folder;
        made.userPresetFolder = folder.path;
        return made;
    }();
    FakeController controller{environment};
    controller.InitializeFromResource();
    const PresetInfo onDisk{"Disk", "", "Disk.fxp", 0, {}, true};
    controller.SetPresets({{"Lead", "", "Lead.vstpreset", 1, {{1, "0.25"}, {7, "1"}, {5, "3"}, {4, "2"}}},
                           {"Bass", "", "Bass.vstpreset", 2, {{2, "Sine"}, {3, "1"}, {-1, ""}}},
                           onDisk});
    const int32_t presetIndex = static_cast<int32_t>(data[0] & 0x7f) - 1;
    const bool fromUser = (data[0] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (presetIndex == -1)
    {
        if (!environment.userPresetFolder.empty())
            preset_files::writeFxp(environment.userPresetFolder + "Disk.fxp", 0, "Disk", text);
        controller.LoadPresetState(text, fromUser);
    }
    else
        controller.ApplyPresetText(text, fromUser, presetIndex);
    for (int32_t handle : {1, 2, 3, 4, 6, 7, 8})
        (void)controller.GetParameterValue(handle);
    return 0;
}
