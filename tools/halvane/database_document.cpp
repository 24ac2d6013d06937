/*
 * Builds the module database document as an XML tree and returns its text: a PluginList with two
 * Plugin entries that name the same module pack file, one holding an Audio section of pins and the
 * other a GUI section. addPlugin creates each Plugin element and hands it back so the caller can
 * hang its section under it, and addPins then appends one Pin element per PinRow, writing only the
 * attributes that row sets. It takes no input, so every call builds the same tree.
 */
#include "tools/halvane/documents.h"
#include "tools/halvane/xml_text.h"

namespace halvane
{
namespace
{
// The pack file name that addPlugin writes into the imbeddedFilename attribute of every Plugin
// entry.
constexpr const char* kShaperPack = "KV_DideduvIdozuvi_x64.tsm";
// Eleven nodes on the diagonal from (-5,-5) to (5,5); the GUI section uses it as the default of
// both the Shape pin and the Reset Value pin.
constexpr const char* kDefaultEditorShape =
    "(-5,-5)(-4,-4)(-3,-3)(-2,-2)(-1,-1)(0,0)(1,1)(2,2)(3,3)(4,4)(5,5)";

// One pin's description, where a field left at its default adds no attribute, so a row giving only
// name and datatype becomes a Pin with just those two attributes.
struct PinRow
{
    const char* name;
    const char* datatype;
    // Callers name these fields in their designated initializers in this declaration order, as C++
    // requires, so reordering the members breaks every row below.
    const char* defaultText = nullptr;
    const char* metadata = nullptr;
    // Only output pins get a direction attribute ("out"); input pins carry none.
    bool out = false;
    bool audio = false;
    bool minimised = false;
};

// Pins are appended in the order of rows, so the document's pin order is the list order, and rows
// with the same name stay separate pins.
void addPins(XmlElement& section, std::initializer_list<PinRow> rows)
{
    for (const PinRow& row : rows)
    {
        XmlElement& pin = section.child("Pin");
        pin.attribute("name", row.name).attribute("datatype", row.datatype);
        if (row.audio)
            pin.attribute("rate", "audio");
        if (row.defaultText)
            pin.attribute("default", row.defaultText);
        if (row.metadata)
            pin.attribute("metadata", row.metadata);
        if (row.out)
            pin.attribute("direction", "out");
        if (row.minimised)
            pin.attribute("isMinimised", "true");
    }
}

// Returns the new Plugin element rather than the list, so the caller can add its Audio or GUI
// section to it.
XmlElement& addPlugin(XmlElement& list, const char* id, const char* name, const char* category)
{
    return list.child("Plugin")
        .attribute("id", id)
        .attribute("name", name)
        .attribute("category", category)
        .attribute("imbeddedFilename", kShaperPack);
}
} // namespace

std::string databaseDocument()
{
    XmlElement root("Document");
    XmlElement& list = root.child("PluginList");

    // The shaper's Audio section: a string Shape whose default is a two-node line, two audio
    // inputs, an enum Interpolation whose choices sit in metadata, and two audio outputs.
    addPins(
        addPlugin(list, "KV_Waveshaper", "KV Waveshaper", "Waveshapers").child("Audio"),
        {
            {.name = "Shape", .datatype = "string", .defaultText = "(-5,-5)(5,5)"},
            {.name = "Signal In 1", .datatype = "float", .audio = true},
            {.name = "Signal In 2", .datatype = "float", .audio = true},
            {.name = "Interpolation", .datatype = "enum", .metadata = "Linear,Spline,Lagrange,UNSUPPORTED"},
            {.name = "Signal Out 1", .datatype = "float", .out = true, .audio = true},
            {.name = "Signal Out 2", .datatype = "float", .out = true, .audio = true},
        });

    // The graphicsApi attribute is set on the GUI section element itself, not on the Plugin entry.
    XmlElement& gui = addPlugin(list, "KV_ShapeEditor4", "KV Shape Editor 4", "Waveshapers").child("GUI");
    gui.attribute("graphicsApi", "VexaGui");
    // Edit X and Edit Y appear twice, first as inputs and again with out set, and the last two
    // rows are marked minimised.
    addPins(
        gui,
        {
            {.name = "Shape", .datatype = "string", .defaultText = kDefaultEditorShape},
            {.name = "Active Node", .datatype = "int", .defaultText = "-1"},
            {.name = "Node Size", .datatype = "int", .defaultText = "8"},
            {.name = "BG Top ARGB", .datatype = "string"},
            {.name = "BG Bottom ARGB", .datatype = "string"},
            {.name = "Cross ARGB", .datatype = "string"},
            {.name = "Grid ARGB", .datatype = "string"},
            {.name = "Diag ARGB", .datatype = "string"},
            {.name = "Shape ARGB", .datatype = "string"},
            {.name = "Fill Gradient Top ARGB", .datatype = "string"},
            {.name = "Fill Gradient Bottom ARGB", .datatype = "string"},
            {.name = "Nodes ARGB", .datatype = "string"},
            {.name = "Active Node ARGB", .datatype = "string"},
            {.name = "Base Line", .datatype = "float", .defaultText = "0"},
            {.name = "Editable", .datatype = "bool", .defaultText = "1"},
            {.name = "Lock X Pos", .datatype = "bool", .defaultText = "0"},
            {.name = "Lock Add/Rem Nodes", .datatype = "bool", .defaultText = "0"},
            {.name = "Circular Nodes", .datatype = "bool", .defaultText = "1"},
            {.name = "Fill Nodes", .datatype = "bool", .defaultText = "1"},
            {.name = "Shape Thickness (1/4)", .datatype = "int", .defaultText = "2"},
            {.name = "Nodes Thickness (1/4)", .datatype = "int", .defaultText = "1"},
            {.name = "Interpolation Choice", .datatype = "int", .defaultText = "0"},
            {.name = "Interpolation Item List",
             .datatype = "string",
             .defaultText = "Linear,Spline,Lagrange,None"},
            {.name = "Edit X", .datatype = "float", .defaultText = "0", .metadata = ",,5,-5"},
            {.name = "Edit Y", .datatype = "float", .defaultText = "0", .metadata = ",,5,-5"},
            {.name = "LIM Y Min", .datatype = "float", .defaultText = "-5"},
            {.name = "LIM Y Max", .datatype = "float", .defaultText = "5"},
            {.name = "Reset Value", .datatype = "string", .defaultText = kDefaultEditorShape},
            {.name = "Mouse Down", .datatype = "bool", .defaultText = "0"},
            {.name = "Hint", .datatype = "string"},
            {.name = "Edit X", .datatype = "float", .defaultText = "0", .metadata = ",,5,-5", .out = true},
            {.name = "Edit Y", .datatype = "float", .defaultText = "0", .metadata = ",,5,-5", .out = true},
            {.name = "Flip Horiz", .datatype = "bool", .defaultText = "0", .out = true},
            {.name = "Flip Vert", .datatype = "bool", .defaultText = "0", .out = true},
            {.name = "Reset", .datatype = "bool", .defaultText = "0", .out = true},
            {.name = "Border %", .datatype = "float", .defaultText = "3.5", .minimised = true},
            {.name = "Border Clip", .datatype = "bool", .defaultText = "0", .minimised = true},
        });

    // The tree and a line naming the generator go to xmlDocumentText, whose result is the
    // document's whole text.
    return xmlDocumentText(root, "The module database: the module types of module packs that \"Halvane 64X\" "
                                 "uses, written by ts_halvane_documents (tools/halvane).");
}

} // namespace halvane
