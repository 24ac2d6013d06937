#include "tools/halvane/layout_document.h"

#include <json/writer.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

namespace halvane
{
namespace
{
constexpr float kMargin = 10.0f;

// Lays out the controls of one section in rows of `columns` cells below `top`; answers the
// section's bottom.
float placeGrid(std::vector<PanelRect>& rects, const std::vector<int>& indices, float top, int columns,
                float cellHeight, float controlWidth, float controlHeight)
{
    const float cellWidth = (static_cast<float>(kPanelWidth) - 2.0f * kMargin) / static_cast<float>(columns);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const float left = kMargin + cellWidth * static_cast<float>(static_cast<int>(i) % columns);
        const float cellTop = top + cellHeight * static_cast<float>(static_cast<int>(i) / columns);
        rects[static_cast<size_t>(indices[i])] = {left, cellTop, left + controlWidth,
                                                  cellTop + controlHeight};
    }
    const int rows = (static_cast<int>(indices.size()) + columns - 1) / columns;
    return top + cellHeight * static_cast<float>(rows);
}

// The shape editor below the "Shapes" section: 92 x 78 units at the panel's bottom left, its plot
// nearly filling it ("Border %", GUI pin 35, at 0.5).
constexpr float kShapeEditorWidth = 92.0f;
constexpr float kShapeEditorHeight = 78.0f;
constexpr int kShapeEditorBorderPin = 35;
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

// "KV_ShapeEditor4" is a GUI-only module: the patch has no module of it, so it takes the handle after
// the patch's last.
int shapeEditorHandle(const Patch& patch)
{
    return largestHandle(patch.top) + 1;
}

Json::Value shapeEditorEntry(const Patch& patch)
{
    Module editor;
    editor.id = shapeEditorHandle(patch);
    editor.type = "KV_ShapeEditor4";
    const float bottom = static_cast<float>(kPanelHeight) - kMargin;
    Json::Value entry =
        moduleEntry(editor, {kMargin, bottom - kShapeEditorHeight, kMargin + kShapeEditorWidth, bottom});
    Json::Value border(Json::objectValue);
    border["Id"] = kShapeEditorBorderPin;
    border["default"] = "0.5";
    entry["Pins"].append(border);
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

Json::Value containerEntry(const Module& container)
{
    Json::Value entry(Json::objectValue);
    entry["type"] = "Container";
    entry["handle"] = container.id;
    entry["modules"] = Json::Value(Json::arrayValue);
    entry["connections"] = Json::Value(Json::arrayValue);
    return entry;
}
} // namespace

std::vector<PanelRect> panelSections(const Patch& patch)
{
    std::map<std::string, std::vector<int>> sections;
    for (const Parameter& p : patch.parameters)
        if (p.hostIndex >= 0)
            sections[p.group].push_back(p.hostIndex);

    std::vector<PanelRect> rects(patch.parameters.size(), PanelRect{0, 0, 0, 0});
    float top = kMargin;
    top = placeGrid(rects, sections["Levels"], top, 16, 100.0f, 40.0f, 90.0f);
    top = placeGrid(rects, sections["LFOs"], top + kMargin, 8, 60.0f, 50.0f, 50.0f);
    placeGrid(rects, sections["Shapes"], top + kMargin, 5, 40.0f, 150.0f, 24.0f);
    return rects;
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
    Json::Value container = containerEntry(*controls);
    const std::vector<PanelRect> rects = panelSections(patch);
    for (const Parameter& p : patch.parameters)
    {
        // A text's "Text Entry" has no drawing part; its entry only takes part in the GUI pin wiring.
        const PanelRect rect =
            p.hostIndex >= 0 ? rects[static_cast<size_t>(p.hostIndex)] : PanelRect{0, 0, 0, 0};
        const Module* control = findModule(*controls, p.module);
        container["modules"].append(moduleEntry(*control, rect));
    }
    gui["modules"].append(container);
    gui["modules"].append(shapeEditorEntry(patch));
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
