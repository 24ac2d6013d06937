/*
 * Checks that ReadPluginIoLayout, a light read of a patch document, gives the same input count,
 * output count and MIDI-input flag as a full BuiltMaster build of the same text. The helpers edit
 * the text that FirstContainer makes: they add plugs, swap the ExpandInline attribute, or write
 * the container's type with a character reference. A table of cases, from well-formed patches to
 * broken and empty text, runs through both paths. Each result is compared with the table and with
 * the other path.
 */
#include "engine/master/plugin_io_layout.h"

#include "engine/master/testing/built_master.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string withPlugs(std::string first, const std::string& extraPlugs)
{
    // Adds the plugs just before the first "</Plugs>", so they join the first container's plug
    // list. The text must contain that tag.
    first.insert(first.find("</Plugs>"), extraPlugs);
    return first;
}

std::string withAttribute(std::string first, const std::string& attribute)
{
    // Replaces exactly the 16 characters of ExpandInline="0", so the text must carry that
    // attribute with value 0. The new attribute may be any length.
    first.replace(first.find("ExpandInline=\"0\""), 16, attribute);
    return first;
}
// The container's type written with a character reference, which both parsers decode.
std::string withReferencedType(std::string first)
{
    const std::string type = "Type=\"Container\"";
    // Only the first occurrence is rewritten, so a later container keeps its plain type.
    first.replace(first.find(type), type.size(), "Type=\"Cont&#97;iner\"");
    return first;
}
} // namespace

// The light read must agree with what a build reports, or the host's buses would not match the
// engine's channels.
TEST(PluginIoLayout, ReadsWhatABuildOfTheSameDocumentReports)
{
    struct Case
    {
        const char* what;
        std::string document;
        PluginIoLayout expected;
    };
    // Three inputs and five outputs. The last two flags set MIDI output but not MIDI input, which
    // is why the MIDI-out-only case expects midiInput false.
    const std::string plain = FirstContainer(3, 5, false, true, {}, {});
    const std::vector<Case> cases = {
        {"64 in, 64 out, MIDI both ways",
         PatchDocument(FirstContainer(64, 64, true, true, {}, {})),
         {64, 64, true}},
        {"MIDI out only", PatchDocument(plain), {3, 5, false}},
        {"oversampled",
         PatchDocument(withAttribute(FirstContainer(1, 2, true, false, {}, {}), "Oversample=\"2\"")),
         {1, 2, true}},
        {"expanded inline", PatchDocument(withAttribute(plain, "ExpandInline=\"1\"")), {3, 5, false}},
        {"modules before and a container after",
         PatchDocument(ModuleElement("Test Float 1x1", 40) + FirstContainer(2, 1, false, false, {}, {}) +
                       "<Module Type=\"Container\" Id=\"50\"><Plugs><Plug Direction=\"0\" Datatype=\"5\"/>"
                       "</Plugs></Module>"),
         {2, 1, false}},
        {"a copied description pin, a plug of no direction, a datatype beyond a byte",
         PatchDocument(withPlugs(plain, "<Plug AutoCopy=\"0\"/><Plug Direction=\"2\" Datatype=\"5\"/>"
                                        "<Plug Direction=\"1\" Datatype=\"261\"/>")),
         {4, 6, false}},
        {"a character reference in the type", PatchDocument(withReferencedType(plain)), {3, 5, false}},
        // Documents the build's lenient parser reads and a strict one refuses.
        {"text after the document", PatchDocument(plain) + "trailing", {3, 5, false}},
        {"an attribute without quotes",
         PatchDocument(withPlugs(plain, "<Plug Direction=0 Datatype=\"5\"/>")),
         {4, 5, false}},
        {"no container", PatchDocument(ModuleElement("Test Float 1x1", 10)), {0, 0, false}},
        {"not a document", "not xml <", {0, 0, false}},
        {"no DSP", "<Document/>", {0, 0, false}},
    };
    // Each case is checked against the table first and then against a real build, so a failure
    // shows which side disagrees. Broken text must give zero channels and no MIDI on both sides.
    for (const Case& c : cases)
    {
        const PluginIoLayout layout = ReadPluginIoLayout(c.document);
        EXPECT_EQ(layout.inputs, c.expected.inputs) << c.what;
        EXPECT_EQ(layout.outputs, c.expected.outputs) << c.what;
        EXPECT_EQ(layout.midiInput, c.expected.midiInput) << c.what;

        BuiltMaster built(c.document);
        EXPECT_EQ(built.Master().PluginInputChannelCount(), layout.inputs) << c.what;
        EXPECT_EQ(built.Master().PluginOutputChannelCount(), layout.outputs) << c.what;
        EXPECT_EQ(built.Master().WantsMidiInput(), layout.midiInput) << c.what;
    }
}
