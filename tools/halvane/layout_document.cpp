#include "tools/halvane/layout_document.h"

#include "tools/halvane/halvane_design.h"

#include <json/writer.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace halvane
{
namespace
{
// The four bank frames, one below the other across the panel, then a lower row with the "LFOs" and
// "Shapes" frames.
constexpr float kFrameLeft = 10.0f;
constexpr float kFrameRight = static_cast<float>(kPanelWidth) - 10.0f;
constexpr float kBankTop = 8.0f;
constexpr float kBankPitch = 124.0f;
constexpr float kBankHeight = 118.0f;
constexpr float kLowerTop = kBankTop + kBanks * kBankPitch;
constexpr float kLowerBottom = static_cast<float>(kPanelHeight) - 8.0f;
constexpr float kLfoFrameRight = 690.0f;
constexpr float kShapesFrameLeft = 700.0f;
// Controls start below a frame's title band.
constexpr float kBelowTitle = 22.0f;

// A bank's level sliders: vertical, with their name above and value below.
constexpr float kLevelLeft = 18.0f;
constexpr float kLevelPitch = 48.0f;
constexpr float kLevelWidth = 46.0f;
constexpr float kLevelHeight = 92.0f;
// A list: its name above its field.
constexpr float kListHeight = 34.0f;
// The bank's shape list at the right end of its frame.
constexpr PanelRect kShapeListInBank{800.0f, 46.0f, 935.0f, 46.0f + kListHeight};
// The bank's curve amount under its shape list.
constexpr PanelRect kCurveAmountInBank{800.0f, 84.0f, 935.0f, 114.0f};
// The LFO knobs: a column per LFO, its rate above its depth.
constexpr float kKnobLeft = 16.0f;
constexpr float kKnobPitch = 84.0f;
constexpr float kKnobWidth = 78.0f;
constexpr float kKnobHeight = 64.0f;
constexpr float kKnobGap = 6.0f;

constexpr int kVerticalSlider = 1;
constexpr int kHorizontalSlider = 2;
constexpr int kKnob = 3;
constexpr int kSliderAppearancePin = 4;
constexpr int kPanelGroupTitlePin = 0;
// "Controls on Parent" of a container: its controls show on the panel.
constexpr int kControlsOnParentPin = 2;

// The shape editor in the "Shapes" frame: 92 x 78 units, its plot nearly filling it ("Border %",
// GUI pin 35, at 0.5); the interpolation list beside it.
constexpr float kShapeEditorWidth = 92.0f;
constexpr float kShapeEditorHeight = 78.0f;
constexpr int kShapeEditorBorderPin = 35;
constexpr PanelRect kShapeEditorRect{kShapesFrameLeft + 8.0f, kLowerTop + kBelowTitle,
                                     kShapesFrameLeft + 8.0f + kShapeEditorWidth,
                                     kLowerTop + kBelowTitle + kShapeEditorHeight};
constexpr PanelRect kInterpolationRect{kShapeEditorRect.right + 10.0f, kLowerTop + kBelowTitle,
                                       kFrameRight - 8.0f, kLowerTop + kBelowTitle + kListHeight};
// The curve amount's sync mode under the interpolation list.
constexpr PanelRect kCurveAmountSyncRect{kInterpolationRect.left, kInterpolationRect.bottom + 10.0f,
                                         kInterpolationRect.right,
                                         kInterpolationRect.bottom + 10.0f + kListHeight};
constexpr int kShapeEditorShapePin = 0;
// The GUI pin of a "Text Entry" that carries its parameter's text both ways (its "patchValue" output).
constexpr int kTextEntryValuePin = 9;

// The largest module handle below `container`, itself included.
int largestHandle(const Module& container)
{
    int largest = container.id;
    for (const Module& m : container.modules)
        largest = std::max(largest, largestHandle(m));
    return largest;
}

Json::Value pinDefault(int id, const std::string& text)
{
    Json::Value pin(Json::objectValue);
    pin["Id"] = id;
    pin["default"] = text;
    return pin;
}

// "KV_ShapeEditor4" is a GUI-only module: the patch has no module of it, so it takes a handle above
// the patch's. The panel's own objects keep the handles they have always had, whatever the patch
// holds, so that what a host saved of the panel still names them.
constexpr int kFirstPanelHandle = 1901;

int shapeEditorHandle(const Patch& patch)
{
    if (largestHandle(patch.top) >= kFirstPanelHandle)
        throw std::logic_error("the patch's handles reach the panel's own");
    return kFirstPanelHandle;
}

Json::Value shapeEditorEntry(const Patch& patch)
{
    Module editor;
    editor.id = shapeEditorHandle(patch);
    editor.type = "KV_ShapeEditor4";
    Json::Value entry = moduleEntry(editor, kShapeEditorRect);
    entry["Pins"].append(pinDefault(kShapeEditorBorderPin, "0.5"));
    return entry;
}

// The shape the editor shows and edits is the text of "Custom Shape": the editor's "Shape" pin is
// linked to the pin of the parameter's "Text Entry" that the patch automator joins to the parameter,
// so the drawn text reaches the waveshapers of the "Custom" curve and a preset's text reaches the
// editor.
Json::Value shapeEditorConnection(const Patch& patch)
{
    Json::Value connection(Json::objectValue);
    for (const Parameter& p : patch.parameters)
        if (p.kind == ParameterKind::Text && p.name == "Custom Shape")
            connection["fMod"] = p.module;
    connection["fPin"] = kTextEntryValuePin;
    connection["tMod"] = shapeEditorHandle(patch);
    connection["tPin"] = kShapeEditorShapePin;
    return connection;
}

// The frames take the handles after the shape editor's.
Json::Value groupEntry(const PanelGroup& group, int handle)
{
    Module frame;
    frame.id = handle;
    frame.type = "TS Panel Group";
    Json::Value entry = moduleEntry(frame, group.rect);
    entry["ignoremouse"] = true;
    entry["Pins"].append(pinDefault(kPanelGroupTitlePin, group.title));
    return entry;
}

// The container's controls keep panel coordinates: the editor shows a container's content shifted
// by its top left corner, so the entry sits there, sized by its content.
Json::Value containerEntry(const Module& container, const std::vector<PanelRect>& content)
{
    float left = static_cast<float>(kPanelWidth);
    float top = static_cast<float>(kPanelHeight);
    for (const PanelRect& rect : content)
    {
        left = std::min(left, rect.left);
        top = std::min(top, rect.top);
    }
    Json::Value entry = moduleEntry(container, {left, top, left, top});
    entry["type"] = "Container";
    entry["Pins"].append(pinDefault(kControlsOnParentPin, "1"));
    entry["modules"] = Json::Value(Json::arrayValue);
    entry["connections"] = Json::Value(Json::arrayValue);
    return entry;
}

float bankTop(int bank)
{
    return kBankTop + kBankPitch * static_cast<float>(bank);
}
} // namespace

std::vector<PanelGroup> panelGroups()
{
    std::vector<PanelGroup> groups;
    for (int bank = 0; bank < kBanks; ++bank)
    {
        const int first = bank * kChannelsPerBank + 1;
        groups.push_back({"Bank " + std::to_string(bank + 1) + "  (channels " + std::to_string(first) +
                              " to " + std::to_string(first + kChannelsPerBank - 1) + ")",
                          {kFrameLeft, bankTop(bank), kFrameRight, bankTop(bank) + kBankHeight}});
    }
    groups.push_back({"LFOs", {kFrameLeft, kLowerTop, kLfoFrameRight, kLowerBottom}});
    groups.push_back({"Shapes", {kShapesFrameLeft, kLowerTop, kFrameRight, kLowerBottom}});
    return groups;
}

std::vector<ControlPlace> panelPlaces(const Patch& patch)
{
    const auto seen = std::count_if(patch.parameters.begin(), patch.parameters.end(),
                                    [](const Parameter& p) { return p.hostIndex >= 0; });
    std::vector<ControlPlace> places(static_cast<size_t>(seen));
    int levels = 0;
    int lfoControls = 0;
    int shapeLists = 0;
    int curveAmounts = 0;
    for (const Parameter& p : patch.parameters)
    {
        // A text parameter has no control on the panel.
        if (p.hostIndex < 0)
            continue;
        ControlPlace& place = places[static_cast<size_t>(p.hostIndex)];
        if (p.group == "Levels")
        {
            // Level n sits in the bank of channel n.
            const int bank = levels / kChannelsPerBank;
            const float left = kLevelLeft + kLevelPitch * static_cast<float>(levels % kChannelsPerBank);
            const float top = bankTop(bank) + kBelowTitle;
            place = {{left, top, left + kLevelWidth, top + kLevelHeight}, kVerticalSlider};
            ++levels;
        }
        else if (p.group == "LFOs")
        {
            // The rates come first, then the depths, each in LFO order.
            const int lfo = lfoControls % kLfos;
            const int row = lfoControls / kLfos;
            const float left = kKnobLeft + kKnobPitch * static_cast<float>(lfo);
            const float top = kLowerTop + kBelowTitle + static_cast<float>(row) * (kKnobHeight + kKnobGap);
            place = {{left, top, left + kKnobWidth, top + kKnobHeight}, kKnob};
            ++lfoControls;
        }
        else if (p.name == "Shape Interpolation")
        {
            place = {kInterpolationRect};
        }
        else if (p.name == "Curve Amount Sync")
        {
            place = {kCurveAmountSyncRect};
        }
        else if (p.kind == ParameterKind::List)
        {
            const float top = bankTop(shapeLists);
            place = {{kShapeListInBank.left, top + kShapeListInBank.top, kShapeListInBank.right,
                      top + kShapeListInBank.bottom}};
            ++shapeLists;
        }
        else
        {
            // A bank's curve amount sits under its shape list.
            const float top = bankTop(curveAmounts);
            place = {{kCurveAmountInBank.left, top + kCurveAmountInBank.top, kCurveAmountInBank.right,
                      top + kCurveAmountInBank.bottom},
                     kHorizontalSlider};
            ++curveAmounts;
        }
    }
    return places;
}

Json::Value moduleEntry(const Module& module, const PanelRect& rect)
{
    Json::Value entry(Json::objectValue);
    entry["type"] = module.type;
    entry["handle"] = module.id;
    entry["pl"] = rect.left;
    entry["pt"] = rect.top;
    entry["pr"] = rect.right;
    entry["pb"] = rect.bottom;
    return entry;
}

Json::Value layoutTree(const Patch& patch)
{
    Json::Value gui(Json::objectValue);
    gui["width"] = kPanelWidth;
    gui["height"] = kPanelHeight;
    gui["skin"] = "Halvane 64X";
    gui["vst_about_text"] = "Halvane 64X version 1.0.0.0";
    gui["handle"] = patch.top.id;
    gui["modules"] = Json::Value(Json::arrayValue);
    gui["connections"] = Json::Value(Json::arrayValue);

    const Module* controls = findModule(patch.top, patch.parameterContainer);
    const std::vector<ControlPlace> places = panelPlaces(patch);
    std::vector<PanelRect> rects;
    for (const ControlPlace& place : places)
        rects.push_back(place.rect);
    Json::Value container = containerEntry(*controls, rects);
    for (const Parameter& p : patch.parameters)
    {
        // A text's "Text Entry" has no drawing part; its entry only takes part in the GUI pin wiring.
        if (p.hostIndex < 0)
        {
            container["modules"].append(moduleEntry(*findModule(*controls, p.module), PanelRect{0, 0, 0, 0}));
            continue;
        }
        const ControlPlace& place = places[static_cast<size_t>(p.hostIndex)];
        Json::Value entry = moduleEntry(*findModule(*controls, p.module), place.rect);
        if (place.appearance != -1 && place.appearance != kVerticalSlider)
            entry["Pins"].append(pinDefault(kSliderAppearancePin, std::to_string(place.appearance)));
        container["modules"].append(entry);
    }
    // Front to back: the controls, the shape editor, then the frames behind them.
    gui["modules"].append(container);
    const Json::Value editor = shapeEditorEntry(patch);
    gui["modules"].append(editor);
    int handle = editor["handle"].asInt();
    for (const PanelGroup& group : panelGroups())
        gui["modules"].append(groupEntry(group, ++handle));
    gui["connections"].append(shapeEditorConnection(patch));

    Json::Value root(Json::objectValue);
    root["gui"] = gui;
    return root;
}

std::string layoutDocument(const Patch& patch)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = " ";
    builder["precision"] = 9;
    builder["emitUTF8"] = true;
    std::ostringstream out;
    std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(layoutTree(patch), &out);
    out << '\n';
    return out.str();
}

} // namespace halvane
