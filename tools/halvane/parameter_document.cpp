/*
 * Writes the controller-side parameter XML: one "Parameter" element per patch parameter, in the
 * patch's order, under Controller/PatchManager/Parameters, then an empty "ChildControllers". Text
 * parameters carry only their identity attributes and default text; every other parameter also
 * carries its range, any enum list, former handle and unit, and a numeric default.
 */
#include "tools/halvane/documents.h"
#include "tools/halvane/xml_text.h"

namespace halvane
{
namespace
{
constexpr int kFloatValue = 6;
constexpr int kIntValue = 8; // an int with an enum list: the host sees one step per entry
constexpr int kTextValue = 1;

// Lists map to the int type and texts to the text type; sliders, and any kind not listed, fall
// through to float.
int valueType(ParameterKind kind)
{
    switch (kind)
    {
    case ParameterKind::List:
        return kIntValue;
    case ParameterKind::Text:
        return kTextValue;
    default:
        return kFloatValue;
    }
}
} // namespace

std::string parameterDocument(const Patch& patch)
{
    XmlElement root("Controller");
    XmlElement& list = root.child("PatchManager").child("Parameters");
    for (const Parameter& p : patch.parameters)
    {
        XmlElement& e = list.child("Parameter");
        e.attribute("Handle", p.handle)
            .attribute("Module", p.module)
            .attribute("ModuleParamId", 0)
            .attribute("Name", p.name)
            .attribute("ValueType", valueType(p.kind))
            .attribute("Index", p.hostIndex);
        // A text has no range, enum list or unit, so its default text is written and the numeric
        // attributes are skipped.
        if (p.kind == ParameterKind::Text)
        {
            e.child("patch-list").text = p.defaultText;
            continue;
        }
        e.number("RangeMinimum", p.minimum).number("RangeMaximum", p.maximum);
        if (!p.enumList.empty())
            e.attribute("MetaData", p.enumList);
        // -1 marks a parameter that replaced no slider, so the attribute appears only on lists
        // that took over a slider's saved values.
        if (p.formerHandle != -1)
            e.attribute("FormerHandle", p.formerHandle);
        if (!p.unit.empty())
            e.attribute("Unit", p.unit);
        e.child("patch-list").text = numberText(p.defaultValue);
    }
    root.child("ChildControllers");
    return xmlDocumentText(root, "The controller side of the parameters of \"dsp.ts.xml\", written by "
                                 "ts_halvane_documents (tools/halvane).");
}

} // namespace halvane
