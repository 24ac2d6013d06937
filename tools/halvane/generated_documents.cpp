/*
 * Builds the patch once and renders each embedded document from it, paired with its file name;
 * only the database document is written without the patch.
 */
#include "tools/halvane/generated_documents.h"

#include "tools/halvane/documents.h"
#include "tools/halvane/halvane_design.h"
#include "tools/halvane/layout_document.h"

namespace halvane
{

std::vector<std::pair<std::string, std::string>> generatedDocuments()
{
    const Patch patch = buildHalvanePatch();
    return {{"dsp.ts.xml", dspDocument(patch)},
            {"parameters.ts.xml", parameterDocument(patch)},
            {"database.ts.xml", databaseDocument()},
            {"factory.ts.xml", factoryDocument(patch)},
            {"gui.ts.json", layoutDocument(patch)}};
}

} // namespace halvane
