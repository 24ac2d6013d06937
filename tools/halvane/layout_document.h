#pragma once
// "gui.ts.json", the layout document the editor builds the panel from: the panel size, skin and
// about text, and a module entry (module id, handle, panel rectangle, "Pins" texts) for every
// module with a GUI part, nested as the patch's containers are.
//
// The panel: four bank frames, one below the other, each with its sixteen "Level n" sliders and its
// "Bank b Shape" list; below them the "LFOs" frame with a rate and a depth knob per LFO, and the
// "Shapes" frame with the shaper pack's shape editor ("KV_ShapeEditor4") and the "Shape
// Interpolation" and "Curve Amount Sync" lists. The controls sit in the container whose patch
// manager holds the parameters, at panel coordinates; the frames ("TS Panel Group") and the shape
// editor are GUI-only modules on the top level, under handles after the patch's last. The shape
// editor shows and edits the text of "Custom Shape": one top-level connection links its "Shape" pin
// to the parameter's "Text Entry", whose entry has no rectangle. `panelPlaces` decides where
// controls go, `moduleEntry` what an entry holds, and `layoutTree` the containers and their
// connection lists.

#include "tools/halvane/patch.h"

#include <json/value.h>

#include <string>
#include <vector>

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

// A frame drawn behind a group of controls, with its title.
struct PanelGroup
{
    std::string title;
    PanelRect rect;
};

// Where the control of each parameter sits, by its host index, and how it looks (the slider's
// "Appearance", -1 for a list entry).
struct ControlPlace
{
    PanelRect rect;
    int appearance = -1;
};
std::vector<ControlPlace> panelPlaces(const Patch& patch);

// The frames of the panel, in drawing order from back to front.
std::vector<PanelGroup> panelGroups();

// One module entry ("type", "handle", panel rectangle).
Json::Value moduleEntry(const Module& module, const PanelRect& rect);

// The whole document as a JSON tree, its root holding "gui".
Json::Value layoutTree(const Patch& patch);

// The document text of `layoutTree`.
std::string layoutDocument(const Patch& patch);

} // namespace halvane
