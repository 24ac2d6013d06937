#pragma once
// Module types and patch documents for tests of the audio master.
//
// The types are registered in the process-wide registry under ids that begin "Test ", plus test
// doubles for "TS IntToFloat" (a converter that only a module pack offers) and "IO Mod" (the module
// that ties a container's plugs to the modules inside) when the runtime does not register those ids
// itself. Each test type is a StoredTestModule, found after a build by its handle.

#include "engine/core/testing/test_module.h"

#include <string>
#include <string_view>

// Registers the test types once per process. [test thread]
void RegisterMasterTestTypes();

// A test module whose every plug gets storage, not only audio plugs, so values can be read back.
class StoredTestModule : public TestModule
{
public:
    using TestModule::TestModule;
    StoredTestModule() : TestModule(std::vector<TestPin>{}) {}
    ug_base* CreateInstance() override;
    void AllocateAudioBuffers() override { CreateAllPlugStorage(); }
};

// Pins of the registered test types ("In"/"Out" by datatype; plug order as listed):
//   "Test Audio 1x1"   In (volts), Out (volts)
//   "Test Audio 2x1"   In1, In2 (volts), Out (volts)
//   "Test Float 1x1"   In (float), Out (float)
//   "Test Float 2x1"   In1, In2 (float), Out (float)
//   "Test Int Out"     Out (int)
//   "Test Int In"      In (int)
//   "Test Enum In"     In (enum)
//   "Test MIDI 1x1"    In (MIDI), Out (MIDI)
//   "Test MIDI Feedback" In (MIDI), Out (MIDI); type flag 0x20000: a feedback delay that cuts loops
//   "TS IntToFloat"    In (int), Out (float)
//   "Test Text 1x1"    In (text), Out (text): each text that arrives is sent on at once
//   "Test Blob 1x1"    In (blob), Out (blob): likewise
//   "Test Blob Parameter 1x1" In (blob, parameter 0), Out (blob): likewise

// A patch document whose top container holds `topModules` (the inside of its "Modules") and
// `topLines` (the inside of its "Lines").
std::string PatchDocument(std::string_view topModules, std::string_view topLines = {});

// The element of a first container (Id 2, not expanded inline) with `audioIns` audio inputs,
// `audioOuts` audio outputs and optionally a MIDI input and output, in that plug order (container
// plugs from index 3 on). Inside, an "IO Mod" (Id 3) mirrors each container plug at index - 3:
// lines inside take container input k from IO Mod plug k and deliver output j to IO Mod plug
// audioIns + j (MIDI plugs follow the audio ones).
std::string FirstContainer(int audioIns, int audioOuts, bool midiIn, bool midiOut, std::string_view modules,
                           std::string_view lines);

// "<Module Type=... Id=...>" with optional plug defaults ("<Plugs>" of "Idx"/"Default" pairs).
std::string ModuleElement(std::string_view type, int id, std::string_view plugs = {});
// "<Line From=... FromPin=... To=... ToPin=.../>".
std::string LineElement(int from, int fromPin, int to, int toPin);
