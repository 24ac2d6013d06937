#pragma once
// The parameter document "parameters.ts.xml": one record per patch parameter and per child
// controller, read with TinyXML. Numbers never depend on the process locale.
//
// <Controller>
//   <PatchManager><Parameters><Parameter Handle=".." ...><patch-list>values</patch-list>...
//   <ChildControllers><ChildController Type=".." Handle=".."><Pins><Pin idx=".." type=".." default=".."/>

#include "engine/util/conversions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ParameterRecord
{
    int32_t handle = -1;
    int32_t moduleHandle = -1;
    int32_t moduleParameterId = 0;
    std::u16string name;
    int32_t datatype = 6;
    bool isPrivate = false; // forced for text and blob parameters
    int32_t hostTag = -1;
    bool persistent = true;
    int32_t hostControl = -1;
    bool ignoreProgramChange = false;
    double rangeMinimum = 0.0;
    double rangeMaximum = 10.0;
    bool rangeGiven = false; // "RangeMinimum" or "RangeMaximum" present: it holds values from outside
    bool polyphonic = false; // private parameters only
    std::u16string enumList; // "MetaData" of int and text parameters
    std::u16string unit;     // "Unit": what a host shows after the value ("Hz", "%"), may be empty
    // "FormerHandle" of a list: the handle of the "Slider" it replaced, whose saved values (volts)
    // choose the entry that slider chose through a "Voltage To List" of the list; -1 for none.
    int32_t formerSliderHandle = -1;
    int32_t midiController = -1;
    std::u16string midiSysex; // only with a MIDI controller
    // One raw value per voice: the first item of each "patch-list" (and of every element after the
    // first one). Without any, one zero value of the datatype's fixed size (none for text and
    // blob). Enum values are 4 bytes, as everywhere on the controller side.
    std::vector<RawBytes> voiceValues;
};

struct ChildControllerPin
{
    int32_t index = 0;
    int32_t datatype = 0;
    std::string defaultText; // UTF-8
};

struct ChildControllerRecord
{
    std::u16string type; // module id
    int32_t moduleHandle = 0;
    std::vector<ChildControllerPin> pins;
};

struct ParameterDocument
{
    std::vector<ParameterRecord> parameters; // document order
    std::vector<ChildControllerRecord> childControllers;
};

// Reads the document. A text that does not parse, or lacks the elements, gives empty lists.
ParameterDocument readParameterDocument(std::string_view text);

// The controller-side raw value of one value text of `datatype` (a "patch-list" item, a preset's
// "val"): the text conversions' raw form, with enums widened to 4 bytes.
RawBytes controllerRawFromText(int32_t datatype, std::string_view text);
