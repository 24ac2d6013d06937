// Loads a module pack built apart from this test and uses it only through the SDK's interfaces.

#include "platform/library.h"
#include "sdk/mp_gui_api.h"
#include "sdk/testing/fake_view_host.h"
#include "sdk/testing/sdk_test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

class PackLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp ends the test before its body runs, so every test can rely
        // on the pack and on a factory answering IMpFactory2.
        ASSERT_TRUE(pack.open(TS_SDK_TEST_PACK_PATH)) << pack.error();
        auto getFactory = reinterpret_cast<vexa::MP_GetFactoryFunction>(pack.symbol("MP_GetFactory"));
        ASSERT_NE(getFactory, nullptr);
        void* unknown = nullptr;
        // The export's own result must be 0, and it must give an object.
        ASSERT_EQ(getFactory(&unknown), 0);
        ASSERT_NE(unknown, nullptr);
        void* found = nullptr;
        ASSERT_EQ(static_cast<vexa::IMpUnknown*>(unknown)->queryInterface(vexa::IID_IMpFactory2, &found), 0);
        factory = static_cast<vexa::IMpFactory2*>(found);
    }

    platform::Library pack;
    vexa::IMpFactory2* factory = nullptr;
};

TEST_F(PackLoading, PackExportsOnlyItsEntryAndKeepsItsSdkCopyPrivate)
{
    // Only the factory entry resolves; the other two internal symbol names must resolve to null.
    EXPECT_NE(pack.symbol("MP_GetFactory"), nullptr);
    EXPECT_EQ(pack.symbol("_ZN12MpPluginBase7releaseEv"), nullptr);
    EXPECT_EQ(pack.symbol("_ZN15VexaDrawing_API16buildGammaTablesEv"), nullptr);
}

TEST_F(PackLoading, FactoryAnswersItsIdsAndUnknownModules)
{
    void* asFactory = nullptr;
    ASSERT_EQ(factory->queryInterface(vexa::IID_IMpFactory, &asFactory), 0);
    EXPECT_EQ(asFactory, static_cast<void*>(factory));
    // Presetting the out-pointers to a non-null value checks that a refused query or creation
    // writes null back.
    void* none = factory;
    EXPECT_EQ(factory->queryInterface(vexa::IID_IMpPlugin2, &none), vexa::MP_NOSUPPORT);
    EXPECT_EQ(none, nullptr);
    // The test expects both addRef and release on the factory to answer 1.
    EXPECT_EQ(factory->addRef(), 1);
    EXPECT_EQ(factory->release(), 1);

    void* module = factory;
    // Asking for a GUI part of a type the factory makes only as DSP is answered with MP_NOSUPPORT.
    EXPECT_EQ(factory->createModule(u"Test Gain", vexa::MP_SUBTYPE_GUI, &module), vexa::MP_NOSUPPORT);
    EXPECT_EQ(module, nullptr);
    int32_t version = 0;
    char16_t text[8];
    EXPECT_EQ(factory->describeSdk(&version, 8, text), 0);
    // The test expects this exact number; the text buffer is only given room for 8 characters.
    EXPECT_EQ(version, 30800);
}

TEST_F(PackLoading, DspModuleCountsAnswersQueriesAndProcessesThroughTheInterfaces)
{
    void* created = nullptr;
    ASSERT_EQ(factory->createModule(u"Test Gain", vexa::MP_SUBTYPE_DSP, &created), 0);
    auto* unknown = static_cast<vexa::IMpUnknown*>(created);
    void* found = nullptr;
    ASSERT_EQ(unknown->queryInterface(vexa::IID_IMpPlugin2, &found), 0);
    auto* plugin = static_cast<vexa::IMpPlugin2*>(found);
    // Creation holds one reference and the query adds one, so addRef answers 3 and release brings
    // it back to 2.
    EXPECT_EQ(plugin->addRef(), 3);
    EXPECT_EQ(plugin->release(), 2);
    found = plugin;
    EXPECT_EQ(plugin->queryInterface(vexa::IID_IMpUserInterface2, &found), vexa::MP_NOSUPPORT);
    EXPECT_EQ(found, nullptr);

    SdkTestHost host;
    ASSERT_EQ(plugin->attachHost(host.asUnknown()), 0);
    ASSERT_EQ(plugin->startProcessing(), 0);
    std::vector<float> in(8, 0.5f);
    std::vector<float> out(8, 0.0f);
    ASSERT_EQ(plugin->bindPinBuffer(0, in.data()), 0);
    ASSERT_EQ(plugin->bindPinBuffer(2, out.data()), 0);
    // Pin 9 does not exist, so binding it fails.
    EXPECT_EQ(plugin->bindPinBuffer(9, out.data()), vexa::MP_FAIL);

    EventList events;
    events.add(0, vexa::MP_EVENT_START).add(0, vexa::MP_EVENT_STREAMING_START, 0).value(4, 1, 3.0f);
    plugin->processBlock(8, events.first());
    // The gain starts at 0 and is set to 3 at position 4, so samples 0 to 3 give 0 and samples 4
    // to 7 give 0.5 × 3 = 1.5.
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0, 1.5f, 1.5f, 1.5f, 1.5f}));
    ASSERT_FALSE(host.streaming.empty());
    EXPECT_EQ(host.streaming[0].pinId, 2);
    EXPECT_TRUE(host.streaming[0].isStreaming);
    ASSERT_EQ(host.values.size(), 2u); // the echo's initial value, then the new gain at 4
    EXPECT_EQ(host.values[1].position, 4);
    float echoed = 0;
    std::memcpy(&echoed, host.values[1].bytes.data(), 4);
    EXPECT_EQ(echoed, 3.0f);

    // Each reference is released once: 2 becomes 1, then 0.
    EXPECT_EQ(unknown->release(), 1);
    EXPECT_EQ(plugin->release(), 0);
}

TEST_F(PackLoading, GuiModulePassesRecordsByValueAndSendsPinValuesToItsHost)
{
    void* created = nullptr;
    ASSERT_EQ(factory->createModule(u"Test Panel", vexa::MP_SUBTYPE_GUI, &created), 0);
    auto* gui = static_cast<vexa::IMpUserInterface2B*>(created);
    void* found = nullptr;
    ASSERT_EQ(gui->queryInterface(vexa_gui_api::IID_IMpGraphics, &found), 0);
    auto* graphics = static_cast<vexa_gui_api::IMpGraphics2*>(found);
    // The graphics interface is a separate object from the GUI object, not the same pointer.
    EXPECT_NE(static_cast<void*>(graphics), static_cast<void*>(gui));

    FakeViewHost host;
    ASSERT_EQ(gui->attachHost(host.asUnknown()), 0);
    // Attaching gives the host one reference to the graphics side, which must drop back to 0 once
    // both objects are released.
    EXPECT_EQ(host.graphicsRefs, 1);

    MP1_SIZE desired{};
    ASSERT_EQ(graphics->computeDesiredSize(MP1_SIZE{10.0f, 20.5f}, &desired), 0);
    // Each dimension doubles: 10 becomes 20 and 20.5 becomes 41.
    EXPECT_EQ(desired.width, 20.0f);
    EXPECT_EQ(desired.height, 41.0f);
    const MP1_RECT rect{0, 0, 100, 50};
    ASSERT_EQ(graphics->placeInRect(&rect), 0);
    EXPECT_EQ(host.repaints, 1);
    // In the 100-wide rect, x = 49 hits and a press at x = 51 is refused, on either side of the
    // middle.
    EXPECT_EQ(graphics->testHit(MP1_POINT{49.0f, 10.0f}), 0);
    EXPECT_EQ(graphics->pointerPressed(0, MP1_POINT{51.0f, 10.0f}), vexa::MP_FAIL);

    const int32_t seven = 7;
    ASSERT_EQ(gui->receivePinValue(0, 0, 4, &seven), 0);
    ASSERT_EQ(gui->pinValueChanged(0, 0), 0);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].pinId, 1);
    // A value of 7 received on pin 0 is expected to send 8 on pin 1, as four bytes with 8 in the
    // first.
    EXPECT_EQ(host.sent[0].bytes, (std::vector<uint8_t>{8, 0, 0, 0}));

    EXPECT_EQ(graphics->release(), 1);
    EXPECT_EQ(gui->release(), 0);
    EXPECT_EQ(host.graphicsRefs, 0);
}

} // namespace
