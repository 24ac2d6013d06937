/*
 * Writes a Patch as the DSP document, with a Document root whose DSP element holds the patch's top
 * module, written recursively by addModule. Each module gets its Type and Id plus an optional
 * Title and Plugs; a container then adds a PatchManager if it owns one, its child modules and its
 * Lines. Parameters are written only under the container whose id equals patch.parameterContainer,
 * and any other patch manager gets an empty Parameters list.
 */
#include "tools/halvane/documents.h"
#include "tools/halvane/xml_text.h"

namespace halvane
{
namespace
{
// The DataType codes written for each parameter, with dataType choosing one per kind.
constexpr int kFloatParameter = 22;
constexpr int kEnumParameter = 21;
constexpr int kTextParameter = 30;

// List and Text have codes of their own, and every other kind falls to the float code.
int dataType(ParameterKind kind)
{
    switch (kind)
    {
    case ParameterKind::List:
        return kEnumParameter;
    case ParameterKind::Text:
        return kTextParameter;
    default:
        return kFloatParameter;
    }
}

void addParameters(XmlElement& manager, const std::vector<Parameter>& parameters)
{
    XmlElement& list = manager.child("Parameters");
    for (const Parameter& p : parameters)
    {
        XmlElement& e = list.child("Parameter");
        e.attribute("DataType", dataType(p.kind))
            .attribute("Handle", p.handle)
            .attribute("Module", p.module)
            .attribute("ModuleParamId", 0)
            .attribute("Index", p.hostIndex);
        // A Text parameter carries only its default text, with no range, MetaData or FormerHandle.
        if (p.kind == ParameterKind::Text)
        {
            e.child("patch-list").text = p.defaultText;
            continue;
        }
        e.number("RangeMinimum", p.minimum).number("RangeMaximum", p.maximum);
        if (!p.enumList.empty())
            e.attribute("MetaData", p.enumList);
        // A formerHandle of -1 means none, so the attribute is left out.
        if (p.formerHandle != -1)
            e.attribute("FormerHandle", p.formerHandle);
        e.child("patch-list").text = numberText(p.defaultValue);
    }
}

void addModule(XmlElement& parent, const Module& m, const Patch& patch)
{
    XmlElement& e = parent.child("Module");
    e.attribute("Type", m.type).attribute("Id", m.id);
    // ExpandInline is written only on containers that turn it off, as 0; leaving it out covers the
    // default.
    if (m.isContainer && !m.expandInline)
        e.attribute("ExpandInline", 0);
    if (!m.title.empty())
        e.attribute("Title", m.title);
    if (!m.plugs.empty())
    {
        XmlElement& plugs = e.child("Plugs");
        for (const PlugElement& plug : m.plugs)
        {
            XmlElement& p = plugs.child("Plug");
            for (const auto& [key, value] : plug.attributes)
                p.attribute(key, value);
        }
    }
    // A plain module ends after its plugs, with no manager, children or lines.
    if (!m.isContainer)
        return;
    if (m.ownsPatchManager)
    {
        XmlElement& manager = e.child("PatchManager");
        // For example, if parameterContainer is 3, only the manager of the container with id 3
        // lists the parameters.
        addParameters(manager,
                      m.id == patch.parameterContainer ? patch.parameters : std::vector<Parameter>{});
    }
    // Every container gets a Modules element, even when it has no children.
    XmlElement& modules = e.child("Modules");
    for (const Module& child : m.modules)
        addModule(modules, child, patch);
    if (!m.lines.empty())
    {
        XmlElement& lines = e.child("Lines");
        for (const Line& line : m.lines)
            lines.child("Line")
                .attribute("From", line.from)
                .attribute("FromPin", line.fromPin)
                .attribute("To", line.to)
                .attribute("ToPin", line.toPin);
    }
}
} // namespace

std::string dspDocument(const Patch& patch)
{
    XmlElement root("Document");
    addModule(root.child("DSP"), patch.top, patch);
    return xmlDocumentText(root, "The DSP patch of \"Halvane 64X\", written by ts_halvane_documents "
                                 "(tools/halvane): edit the design there, not this file.");
}

} // namespace halvane
