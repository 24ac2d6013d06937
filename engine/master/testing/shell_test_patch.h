#pragma once
// Module types and patch documents for tests of the runtime shell and of the modules that join
// parameters to the graph: a gain module driven by a parameter that also reports how many blocks it
// ran, modules with a parameter pin or a host-connect pin, and a stand-in for the outside
// "QX SnapshotManager" module.

#include <string>
#include <string_view>

// Registers the types below and those of the audio master's tests, once per process. [test thread]
void RegisterShellTestTypes();

// Pins of the registered types (plug order as listed):
//   "Test Gain"            In (volts), Out (volts) = In x Gain, Gain (float, parameter 0),
//                          Blocks (float output, parameter 1: the internal blocks run so far)
//   "Test Param In"        In (float, parameter 0)
//   "Test Param Out"       Out (float output, parameter 0)
//   "Test User Int In"     "User/Int0" (int input bound to that host control)
//   "Test Snap"            "SnapModulation" (int input bound to that host control), Out (int)
//   "QX SnapshotManager"   In (int), Out (int)

// Parameter type ids of the patch document.
constexpr int kFloatParameter = 22;
constexpr int kIntParameter = 24;

// A "Parameter" element with one patch whose value text is `value`.
std::string ParameterElement(int handle, int typeId, std::string_view value,
                             std::string_view attributes = {});

// A patch document whose top container (Id 1) owns a patch manager with `parameters` and holds
// `modules` (such as a FirstContainer element). `topAttributes` go on the top container's element.
std::string PatchWithParameters(std::string_view parameters, std::string_view modules,
                                std::string_view topAttributes = {});

// The patch of the runtime's end-to-end tests at the given polyphony: one audio channel through a
// "Test Gain" (Id 10) inside the first container; the top container is polyphonic. Parameters:
// 100 "Gain" (float, 0.5), 101 "Polyphony" (int, host control 21 of container 1), 102 the gain
// module's block count (float, not saved with presets), 103 a plain int (7).
std::string GainPatch();
