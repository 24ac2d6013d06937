#pragma once
// "gui.ts.json", the layout document the editor builds the panel from: the panel size, skin and
// about text, and a module entry (module id, handle, panel rectangle) for every module with a GUI
// part, nested as the patch's containers are.
//
// This first layout places each parameter's control (its "Slider" or "List Entry") in a section of
// the panel ("Levels", "LFOs", "Shapes", from Parameter::group) and lists the containers that hold
// them, and puts the shaper pack's shape editor ("KV_ShapeEditor4") on the top level below the
// sections, showing and editing the text of "Custom Shape" (one top-level connection links its
// "Shape" pin to the parameter's "Text Entry", whose entry has no rectangle). It is the place to extend
// the panel: `panelSections` decides where controls go, `moduleEntry` what an entry holds (add "Pins" texts
// there), and `layoutTree` the containers and their connection lists.

#include "tools/halvane/patch.h"

#include <json/value.h>

#include <string>

namespace halvane
{

inline constexpr int kPanelWidth = 955;
inline constexpr int kPanelHeight = 679;

struct PanelRect
{
    float left;
    float top;
    float right;
    float bottom;
};

// Where the control of each parameter sits, by its host index.
std::vector<PanelRect> panelSections(const Patch& patch);

// One module entry ("type", "handle", panel rectangle).
Json::Value moduleEntry(const Module& module, const PanelRect& rect);

// The whole document as a JSON tree, its root holding "gui".
Json::Value layoutTree(const Patch& patch);

// The document text of `layoutTree`.
std::string layoutDocument(const Patch& patch);

} // namespace halvane
