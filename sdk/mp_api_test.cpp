/*
 * Checks the binary contract of the interface ids, of event values and of the SDK's string holder.
 * A table pairs each id constant from the module, GUI and drawing headers with its text form. One
 * test parses every text back into fields and compares them, and another shows that no two ids in
 * the table are equal. Further tests pin the base id, the raw in-memory byte order of an id, that
 * operator== looks at every field, where eventValue finds an event's bytes, and how MpString
 * stores UTF-8 and answers queries.
 */
#include "sdk/mp_api.h"
#include "sdk/mp_gui_api.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Reads an id from its braced text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
vexa::MpGuid idFromText(const std::string& text)
{
    // Reads `digits` hexadecimal digits starting at offset `at`; std::stoul throws if the
    // substring starts with no hex digit.
    auto hex = [&](size_t at, size_t digits) { return std::stoul(text.substr(at, digits), nullptr, 16); };
    vexa::MpGuid id{};
    // Fixed offsets skip the hyphens at 8, 13, 18 and 23: data1 comes from offset 0, data2 from 9,
    // data3 from 14, the first two data4 bytes from 19 and 21, and the last six from 24, 26 and on
    // up to 34.
    id.data1 = static_cast<uint32_t>(hex(0, 8));
    id.data2 = static_cast<uint16_t>(hex(9, 4));
    id.data3 = static_cast<uint16_t>(hex(14, 4));
    id.data4[0] = static_cast<uint8_t>(hex(19, 2));
    id.data4[1] = static_cast<uint8_t>(hex(21, 2));
    for (size_t i = 0; i < 6; ++i)
        id.data4[2 + i] = static_cast<uint8_t>(hex(24 + 2 * i, 2));
    return id;
}

// Compares field by field rather than with operator==, so a mismatch names the field or byte, and
// the parse check does not depend on the operator under test.
void expectSameFields(const vexa::MpGuid& a, const vexa::MpGuid& b)
{
    EXPECT_EQ(a.data1, b.data1);
    EXPECT_EQ(a.data2, b.data2);
    EXPECT_EQ(a.data3, b.data3);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.data4[i], b.data4[i]) << "byte " << i;
}

// name labels failure messages; text is the id's hyphenated form, which idFromText reads.
struct NamedId
{
    const char* name;
    vexa::MpGuid id;
    const char* text;
};

// Covers ids from all four namespaces; the two factory ids share a C++ name in different
// namespaces, so their labels differ by a prefix.
const NamedId kModuleSdkIds[] = {
    {"IMpUnknown", vexa::IID_IMpUnknown, "00000000-0000-C000-0000-000000000046"},
    {"IMpPlugin", vexa::IID_IMpPlugin, "2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4"},
    {"IMpPlugin2", vexa::IID_IMpPlugin2, "1E07E3E8-8118-457F-A63C-D4F282A0F519"},
    {"IMpLegacyInitialization", vexa::IID_IMpLegacyInitialization, "0B471002-5627-4D46-984E-C0DC79D0AD35"},
    {"IMpStartValues", vexa::IID_IMpStartValues, "D20E2F1A-F8F5-4CCE-9E97-4809BDFF6FBB"},
    {"IMpHost", vexa::IID_IMpHost, "4F1B532F-3C46-4927-A498-614867425BE7"},
    {"IVexaHost", vexa::IID_IVexaHost, "87CCD426-71D7-414E-A9A6-5ADCA81C7420"},
    {"IMpPinIterator", vexa::IID_IMpPinIterator, "647969F3-7C78-49B9-B73F-21431FAD751A"},
    {"IMpCloneIterator", vexa::IID_IMpCloneIterator, "D880BA72-8C7E-4D9E-92BA-644231E373C1"},
    {"IMpFactory", vexa::IID_IMpFactory, "9A7904B7-7F7F-4D61-B558-C1A6695BB638"},
    {"IMpFactory2", vexa::IID_IMpFactory2, "91C3D2EE-C701-4F35-91A6-094DC7E05976"},
    {"IString", vexa::IID_IString, "AB8FFB21-44FF-42B7-8885-29431399E7E4"},
    {"IProtectedFile2", vexa::IID_IProtectedFile2, "CEA854B2-E0B9-4858-9231-77F20EB01020"},
    {"IMpUserInterface", vexa::IID_IMpUserInterface, "CACB3203-4A57-4209-9E00-0C4B950457F6"},
    {"IMpUserInterface2", vexa::IID_IMpUserInterface2, "9CD06775-F5C2-4321-812D-0958153294B8"},
    {"IMpUserInterface2B", vexa::IID_IMpUserInterface2B, "21B0EC11-6B66-4B72-928E-77E93A31A628"},
    {"IMpUserInterfaceHost2", vexa::IID_IMpUserInterfaceHost2, "DE009D92-E281-4F92-9996-200F49690028"},
    {"IMpUserInterfaceHost", vexa::IID_IMpUserInterfaceHost, "174F9DDC-1850-40DB-BAF0-E0B41D079645"},
    {"IMpContextItemSink", vexa::IID_IMpContextItemSink, "BC152E7E-7FB8-4921-84EE-BED7CFD9A897"},
    {"IMpParameterObserver", vexa::IID_IMpParameterObserver, "38C033A3-A64C-42CA-A377-14A50816EE02"},
    {"IMpControllerHost", vexa::IID_IMpControllerHost, "8BB0B474-D162-4A21-91A4-0AD2C8600EB2"},
    {"IMpControllerIterator", vexa::IID_IMpControllerIterator, "FA03B47C-1C42-437E-AA4D-8F3AEEFC6BC3"},
    {"IMpModuleController", vexa::IID_IMpModuleController, "2FE42141-0F86-4582-AC4F-04386BD792DE"},
    {"IMpGraphics", vexa_gui_api::IID_IMpGraphics, "4540C6EE-98AB-4C79-B857-66AE64249125"},
    {"IMpGraphics2", vexa_gui_api::IID_IMpGraphics2, "6AEF51B9-C92A-472B-A53E-4A476DF85C85"},
    {"IMpGraphicsHostBase", vexa_gui::IID_IMpGraphicsHostBase, "E4717EA4-CA6D-4FAE-9D35-BA95EBAAEA2B"},
    {"IMpGraphicsHost", vexa_gui::IID_IMpGraphicsHost, "E394AF51-C4D0-4885-84F1-963CA8182964"},
    {"IMpPlatformMenu", vexa_gui::IID_IMpPlatformMenu, "19AE8501-F207-43AC-A139-D0F84E119E4C"},
    {"IMpPlatformText", vexa_gui::IID_IMpPlatformText, "A37A41CB-D731-4557-A717-A1EAD5442BE8"},
    {"IMpFileDialog", vexa_gui::IID_IMpFileDialog, "E795D844-4709-479E-9CDF-71D0516CF353"},
    {"IMpOkCancelDialog", vexa_gui::IID_IMpOkCancelDialog, "4C0D0BFE-CF8E-4C8B-90CC-3025C269285A"},
    {"ICompletionCallback", vexa_gui::IID_ICompletionCallback, "709582BA-AF65-43E6-A24C-AB05F8D6980B"},
    {"Drawing IMpFactory", VexaDrawing_API::IID_IMpFactory, "481D4609-E28B-4698-BB2D-6480475B8F31"},
    {"Drawing IMpFactory2", VexaDrawing_API::IID_IMpFactory2, "61568E7F-5256-49C6-95E6-10327EB33EC4"},
    {"IMpDeviceContext", VexaDrawing_API::IID_IMpDeviceContext, "A1D9751D-0C43-4F57-8958-E0BCE359B2FD"},
    {"IMpBitmapRenderTarget", VexaDrawing_API::IID_IMpBitmapRenderTarget,
     "242DC082-399A-4CAF-8782-878134502F99"},
    {"IMpBitmap", VexaDrawing_API::IID_IMpBitmap, "EDF250B7-29FE-4FEC-8C6A-FBCB1F0A301A"},
    {"IMpBitmapPixels", VexaDrawing_API::IID_IMpBitmapPixels, "CCE4F628-289E-4EAB-9837-1755D9E5F793"},
    {"IMpSolidColorBrush", VexaDrawing_API::IID_IMpSolidColorBrush, "BB3FD251-47A0-4273-90AB-A5CDC88F57B9"},
    {"IMpLinearGradientBrush", VexaDrawing_API::IID_IMpLinearGradientBrush,
     "986C3B9A-9D0A-4BF5-B721-0B9611B2798D"},
    {"IMpRadialGradientBrush", VexaDrawing_API::IID_IMpRadialGradientBrush,
     "A3436B5B-C3F7-4A27-9BD9-710D653EE560"},
    {"IMpBitmapBrush", VexaDrawing_API::IID_IMpBitmapBrush, "10E6068D-75D7-4C36-89AD-1C8878E70988"},
    {"IMpGradientStopCollection", VexaDrawing_API::IID_IMpGradientStopCollection,
     "AEE31225-BFF4-42DE-B8CA-233C5A3441CB"},
    {"IMpStrokeStyle", VexaDrawing_API::IID_IMpStrokeStyle, "27D19BF3-9DB2-49CC-A8EE-28E0716EA8B6"},
    {"IMpTextFormat", VexaDrawing_API::IID_IMpTextFormat, "ED903255-3FE0-4CE4-8CD1-97D72D51B7CB"},
    {"IMpPathGeometry", VexaDrawing_API::IID_IMpPathGeometry, "89C6E868-B8A5-49BF-B771-02FB1EEF38AD"},
    {"IMpGeometrySink", VexaDrawing_API::IID_IMpGeometrySink, "10385F43-03C3-436B-B6B0-74A4EC617A22"},
};

TEST(InterfaceIds, EveryIdHasTheFieldsOfItsTextForm)
{
    for (const NamedId& entry : kModuleSdkIds)
    {
        // Tags each failure inside this loop with the interface name.
        SCOPED_TRACE(entry.name);
        expectSameFields(entry.id, idFromText(entry.text));
    }
}

TEST(InterfaceIds, AllIdsDiffer)
{
    for (const NamedId& a : kModuleSdkIds)
        for (const NamedId& b : kModuleSdkIds)
        {
            // Skips comparing an entry with itself by address; each unequal pair is still checked
            // in both orders.
            if (&a != &b)
            {
                EXPECT_FALSE(a.id == b.id) << a.name << " vs " << b.name;
            }
        }
}

TEST(InterfaceIds, BaseIdCarriesC000InTheThirdGroup)
{
    const vexa::MpGuid& id = vexa::IID_IMpUnknown;
    EXPECT_EQ(id.data1, 0u);
    EXPECT_EQ(id.data2, 0x0000);
    EXPECT_EQ(id.data3, 0xC000);
    const uint8_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(std::memcmp(id.data4, tail, 8), 0);
    // The base id of other component systems has C000 in the fourth group: a different id.
    EXPECT_FALSE(id == idFromText("00000000-0000-0000-C000-000000000046"));
}

TEST(InterfaceIds, IdsAreLaidOutLittleEndianThenBytesInOrder)
{
    const vexa::MpGuid& id = vexa::IID_IMpPlugin2; // 1E07E3E8-8118-457F-A63C-D4F282A0F519
    // Compared against the object's raw bytes, so this checks the stated layout: data1, data2 and
    // data3 stored low byte first, then data4 in order.
    const uint8_t expected[16] = {0xE8, 0xE3, 0x07, 0x1E, 0x18, 0x81, 0x7F, 0x45,
                                  0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19};
    EXPECT_EQ(std::memcmp(&id, expected, 16), 0);
}

TEST(InterfaceIds, AnIdDifferingInAnySingleFieldIsAnotherId)
{
    const vexa::MpGuid base = vexa::IID_IMpPlugin2;
    vexa::MpGuid changed = base;
    // Flipping the lowest bit of one field at a time covers all eleven fields: data1, data2, data3
    // and each of the eight data4 bytes.
    changed.data1 ^= 1;
    EXPECT_FALSE(changed == base);
    changed = base;
    changed.data2 ^= 1;
    EXPECT_FALSE(changed == base);
    changed = base;
    changed.data3 ^= 1;
    EXPECT_FALSE(changed == base);
    for (int i = 0; i < 8; ++i)
    {
        changed = base;
        changed.data4[i] ^= 1;
        EXPECT_FALSE(changed == base) << "byte " << i;
    }
    // A copy compares equal, showing the operator does not simply answer false.
    EXPECT_TRUE(vexa::MpGuid(base) == base);
}

TEST(ModuleEvent, ValueIsInlineUpToFourBytesElseAtExtraData)
{
    // Value-initialised, so extraData is null and eventValue must return inlineValue.
    vexa::ModuleEvent inlineEvent{};
    inlineEvent.size = 4;
    const int32_t four = 0x01020304;
    std::memcpy(inlineEvent.inlineValue, &four, 4);
    int32_t read = 0;
    std::memcpy(&read, vexa::eventValue(inlineEvent), 4);
    EXPECT_EQ(read, four);

    const char16_t text[] = u"abc"; // three UTF-16 characters: six bytes
    vexa::ModuleEvent longEvent{};
    // Six bytes exceed the four-byte inline limit, so the value lives at extraData and eventValue
    // returns that pointer unchanged.
    longEvent.size = 6;
    longEvent.extraData = const_cast<char16_t*>(text);
    EXPECT_EQ(vexa::eventValue(longEvent), static_cast<const void*>(text));
}

TEST(MpString, HoldsUtf8BytesAndAnswersOnlyItsIds)
{
    vexa_sdk::MpString text;
    vexa::IString& face = text;
    // The h, the two escaped bytes and llo make six bytes.
    EXPECT_EQ(face.assignBytes("h\xC3\xA9llo", 6), 0);
    EXPECT_EQ(face.byteCount(), 6);
    EXPECT_STREQ(face.bytes(), "h\xC3\xA9llo");
    // A size of 0 empties the string whatever data is passed, and bytes still gives a
    // zero-terminated empty text.
    EXPECT_EQ(face.assignBytes("ignored", 0), 0);
    EXPECT_EQ(face.byteCount(), 0);
    EXPECT_EQ(face.bytes()[0], '\0');

    // out is preset to a non-null value, so the null seen after an unsupported id shows that
    // queryInterface wrote it.
    void* out = &text;
    EXPECT_EQ(face.queryInterface(vexa::IID_IString, &out), 0);
    EXPECT_EQ(out, static_cast<void*>(&face));
    EXPECT_EQ(face.queryInterface(vexa::IID_IMpHost, &out), vexa::MP_NOSUPPORT);
    EXPECT_EQ(out, nullptr);
    // The string lives on the stack and is not counted, so addRef and release both answer 1.
    EXPECT_EQ(face.addRef(), 1);
    EXPECT_EQ(face.release(), 1);
}

} // namespace
