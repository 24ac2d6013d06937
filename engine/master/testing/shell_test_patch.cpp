/*
 * Registers the shell test types, then builds patch documents with a patch manager. A gain module
 * multiplies audio by a parameter value and reports its finished block count through a second
 * parameter. Five plain stored types are listed in a table. RegisterShellTestTypes registers the
 * master's types first and then these, all once per process. GainPatch combines ParameterElement,
 * PatchWithParameters and FirstContainer into one document that binds parameters to the gain
 * module by module handle and parameter id.
 */
#include "engine/master/testing/shell_test_patch.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_creation.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "registry/module_factory.h"

#include <memory>
#include <mutex>
#include <vector>

namespace
{
// Out = In x Gain; after every internal block, "Blocks" sends the number of blocks run.
class TestGainModule final : public ug_base
{
public:
    ug_base* CreateInstance() override { return new TestGainModule(); }
    void DescribePins(PinDescriptionList& pins) override
    {
        // The audio pins hand the module sample buffer pointers through the last argument, while
        // the float pins take value storage through the second.
        AddPinDescription(pins, nullptr, u"In", DIR_IN, DT_VOLTS, u"0", u"", 0, u"", &in_);
        AddPinDescription(pins, nullptr, u"Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &out_);
        AddPinDescription(pins, &gain_, u"Gain", DIR_IN, DT_FLOAT, u"1", u"", PF_PATCH_PARAMETER, u"",
                          nullptr);
        AddPinDescription(pins, &blocks_, u"Blocks", DIR_OUT, DT_FLOAT, u"", u"", PF_PATCH_PARAMETER, u"",
                          nullptr);
        // Sets the parameter id of the pin just added (Blocks) to 1, so it can be matched by
        // ModuleParamId="1". Gain, with no id set here, is matched as parameter 0.
        pins.back()->SetParameterId(1);
    }
    int32_t Start() override
    {
        ug_base::Start();
        // The process routine is set only after the base start.
        processRoutine = static_cast<ProcessRoutine>(&TestGainModule::Process);
        return 0;
    }

private:
    // Processes the given sample range. The block counter advances only when the range ends at the
    // block size. With a block size of 96, a call for 0..32 counts nothing and a following call
    // for 32..96 counts one, so a block split into parts counts once.
    void Process(int32_t blockPosition, int32_t sampleCount)
    {
        for (int32_t i = blockPosition; i < blockPosition + sampleCount; ++i)
            out_[i] = in_[i] * gain_;
        if (blockPosition + sampleCount == audioMaster->BlockSize())
        {
            blocks_ += 1.0f;
            // plugs[3] is Blocks, the fourth pin described.
            SendPlugValue(this, clock, plugs[3]);
        }
    }

    float* in_ = nullptr;
    float* out_ = nullptr;
    float gain_ = 1.0f;
    float blocks_ = 0.0f;
};

ug_base* createGain()
{
    return new TestGainModule();
}

struct StoredType
{
    const char16_t* id;
    std::vector<TestPin> pins;
};

// The rows' pins carry the flags that tie a pin to a patch parameter (PF_PATCH_PARAMETER) or to a
// host control (PF_HOST_CONNECT).
const std::vector<StoredType>& storedTypes()
{
    static const std::vector<StoredType> types = {
        {u"Test Param In", {{u"In", DIR_IN, DT_FLOAT, u"", PF_PATCH_PARAMETER}}},
        {u"Test Param Out", {{u"Out", DIR_OUT, DT_FLOAT, u"", PF_PATCH_PARAMETER}}},
        {u"Test User Int In", {{u"User/Int0", DIR_IN, DT_INT, u"", PF_HOST_CONNECT}}},
        {u"Test Snap",
         {{u"SnapModulation", DIR_IN, DT_INT, u"", PF_HOST_CONNECT}, {u"Out", DIR_OUT, DT_INT}}},
        {u"QX SnapshotManager", {{u"In", DIR_IN, DT_INT}, {u"Out", DIR_OUT, DT_INT}}},
    };
    return types;
}

// One factory per row index, because the factory takes a context-free function.
template <int Index> ug_base* createStored()
{
    return new StoredTestModule(storedTypes()[Index].pins);
}

void registerClassic(const char16_t* id, CreateModuleRoutine create)
{
    moduleFactory().RegisterModule(
        WithPrototypePins(std::make_unique<Module_Info>(id, 0, 0, nullptr, create, 0x100)));
}

// The master's types are registered first, so any id in both sets keeps the master's registration.
void registerAll()
{
    RegisterMasterTestTypes();
    registerClassic(u"Test Gain", &createGain);
    // Indices 0 to 4 must follow the table's row order.
    registerClassic(storedTypes()[0].id, &createStored<0>);
    registerClassic(storedTypes()[1].id, &createStored<1>);
    registerClassic(storedTypes()[2].id, &createStored<2>);
    registerClassic(storedTypes()[3].id, &createStored<3>);
    registerClassic(storedTypes()[4].id, &createStored<4>);
}
} // namespace

void RegisterShellTestTypes()
{
    static std::once_flag once;
    std::call_once(once, &registerAll);
}

// The attributes are inserted verbatim after a trailing space and before '>'. The value text goes
// inside patch-list unescaped.
std::string ParameterElement(int handle, int typeId, std::string_view value, std::string_view attributes)
{
    std::string text = "<Parameter DataType=\"" + std::to_string(typeId) + "\" Handle=\"" +
                       std::to_string(handle) + "\" PatchCount=\"1\" ";
    text += attributes;
    text += "><patch-list>";
    text += value;
    text += "</patch-list></Parameter>";
    return text;
}

// The top container always gets Id 1 and an empty Lines element. Its lines therefore come only
// from inside the modules text, such as a FirstContainer's own lines.
std::string PatchWithParameters(std::string_view parameters, std::string_view modules,
                                std::string_view topAttributes)
{
    std::string text = "<?xml version=\"1.0\" ?>\n<Document><DSP><Module Type=\"Container\" Id=\"1\" ";
    text += topAttributes;
    text += "><PatchManager><Parameters>";
    text += parameters;
    text += "</Parameters></PatchManager><Modules>";
    text += modules;
    text += "</Modules><Lines/></Module></DSP></Document>";
    return text;
}

// Registers the types itself, so the document is ready to build with no setup beforehand.
std::string GainPatch()
{
    RegisterShellTestTypes();
    const std::string parameters =
        ParameterElement(100, kFloatParameter, "0.5", "Module=\"10\" ModuleParamId=\"0\"") +
        ParameterElement(101, kIntParameter, "4", "HostControl=\"21\" ContainerHandle=\"1\"") +
        ParameterElement(102, kFloatParameter, "0", "Module=\"10\" ModuleParamId=\"1\" persistant=\"0\"") +
        ParameterElement(103, kIntParameter, "7");
    const std::string inside = ModuleElement("Test Gain", 10);
    // IO Mod plug 0 (container input 0) feeds gain In, and gain Out feeds IO Mod plug 1, which is
    // audioIns + 0, the first output.
    const std::string lines = LineElement(3, 0, 10, 0) + LineElement(10, 1, 3, 1);
    return PatchWithParameters(parameters, FirstContainer(1, 1, false, false, inside, lines),
                               "Polyphonic=\"1\" VoiceCount=\"4\" VoiceReserveCount=\"2\"");
}
