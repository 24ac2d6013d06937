/*
 * Builds the plug-in's factory description as XML text from a patch: one vendor record and one
 * plugin record, whose input and output counts come from the patch and whose outputs are named by
 * their numbers.
 */
#include "tools/halvane/documents.h"
#include "tools/halvane/xml_text.h"

namespace halvane
{

std::string factoryDocument(const Patch& patch)
{
    XmlElement root("Factory");
    root.child("Vendor")
        .attribute("Name", "Brindlewood")
        .attribute("Url", "https://brindlewood.example")
        .attribute("Email", "support@brindlewood.example");
    // The output names are the numbers 1 to outputCount joined by commas, so 3 outputs give
    // "1,2,3"; a count of zero or below leaves the text empty.
    std::string outputNames;
    for (int i = 1; i <= patch.outputCount; ++i)
    {
        if (i > 1)
            outputNames += ',';
        outputNames += std::to_string(i);
    }
    root.child("Plugins")
        .child("Plugin")
        .attribute("Name", "Halvane 64X")
        .attribute("Version", "1.0.0.0")
        .attribute("ProcessorId", "{03FDB48F-BE7E-4515-8C03-1A816C9B1DBA}")
        .attribute("ControllerId", "{D37007BA-AF4D-4851-B704-E7FDCDA5972C}")
        .attribute("PluginID", "1846203957")
        .attribute("ManufacturerId", "Brnd")
        .attribute("subCategories", "Fx")
        .attribute("macCategory", "Effect")
        .attribute("inputCount", patch.inputCount)
        .attribute("outputCount", patch.outputCount)
        .attribute("outputNames", outputNames);
    return xmlDocumentText(root, "");
}

} // namespace halvane
