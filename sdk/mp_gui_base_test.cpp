/*
 * Tests the GUI bases through Panel, a drawing module with five pins, attached to a FakeViewHost.
 * Each test gets a fresh panel that SetUp attaches. TearDown expects the last release to delete
 * it, unless the test has already done so and cleared the pointer. The tests cover change
 * detection per pin type, the editor's two delivery paths, outgoing values, duplicate
 * registration, interface queries, placement, graphics defaults, the drawing factory and
 * destruction.
 */
#include "sdk/mp_gui_base.h"
#include "sdk/testing/fake_view_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

class Panel : public vexa_gui::MpGuiGfxBase
{
public:
    // The ids in these comments come from registration order: registerPin without an id takes one
    // more than the largest id so far.
    MpGuiPin<int32_t> number; // pin 0
    MpGuiPin<bool> flag;      // pin 1
    StringGuiPin text;        // pin 2
    MpGuiPin<MpBlob> blob;    // pin 3
    MpGuiPin<float> level;    // pin 4, no callback
    std::vector<std::string> callbacks;
    bool* destroyed = nullptr;

    // Reordering these calls would renumber the pins that the tests address by id.
    Panel()
    {
        registerPin(number, &Panel::onNumber);
        registerPin(flag, &Panel::onFlag);
        registerPin(text, &Panel::onText);
        registerPin(blob, &Panel::onBlob);
        registerPin(level);
    }
    ~Panel() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }
    int32_t renderTo(VexaDrawing_API::IMpDeviceContext*) override { return vexa::MP_OK; }

    void onNumber(int32_t voice) { callbacks.push_back("number " + std::to_string(voice)); }
    void onFlag(int32_t) { callbacks.push_back("flag"); }
    void onText(int32_t) { callbacks.push_back("text"); }
    void onBlob(int32_t) { callbacks.push_back("blob"); }
};

class GuiBaseTest : public ::testing::Test
{
protected:
    // 0 means the fake host answered IMpUserInterfaceHost2.
    void SetUp() override { ASSERT_EQ(panel->attachHost(host.asUnknown()), 0); }
    void TearDown() override
    {
        if (panel != nullptr)
        {
            // The panel is created with a count of 1, so this release should reach 0 and delete
            // it.
            EXPECT_EQ(panel->release(), 0);
        }
    }

    FakeViewHost host;
    Panel* panel = new Panel;
};

// receivePinValue followed by pinValueChanged calls back each time, even for the same value.
// deliverPinValue calls back only when the bytes differ.
TEST_F(GuiBaseTest, EditorSequenceRunsTheCallbackEveryTimeDeliverOnlyOnChange)
{
    const int32_t five = 5;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(panel->receivePinValue(0, 2, 4, &five), 0);
        EXPECT_EQ(panel->pinValueChanged(0, 2), 0);
    }
    EXPECT_EQ(panel->callbacks, (std::vector<std::string>{"number 2", "number 2"}));

    panel->callbacks.clear();
    // Pin 0 already holds 5 from the loop above, so this stores nothing new.
    EXPECT_EQ(panel->deliverPinValue(0, 1, 4, &five), 0); // the same bytes: no callback
    const int32_t six = 6;
    EXPECT_EQ(panel->deliverPinValue(0, 1, 4, &six), 0);
    EXPECT_EQ(panel->deliverPinValue(0, 1, 4, &six), 0);
    EXPECT_EQ(panel->callbacks, (std::vector<std::string>{"number 1"}));
    EXPECT_EQ(panel->number.getValue(), 6);
}

TEST_F(GuiBaseTest, UnknownPinsAnswerMinusOne)
{
    const int32_t value = 1;
    EXPECT_EQ(panel->receivePinValue(9, 0, 4, &value), vexa::MP_FAIL);
    EXPECT_EQ(panel->pinValueChanged(9, 0), vexa::MP_FAIL);
    EXPECT_EQ(panel->deliverPinValue(9, 0, 4, &value), vexa::MP_FAIL);
    EXPECT_EQ(panel->pinValueChanged(4, 0), 0); // a known pin without a callback
}

// The cases run in order on shared pins, so each compares its bytes against the value the previous
// case left.
TEST_F(GuiBaseTest, ChangeRulesFollowThePinType)
{
    struct Case
    {
        const char* what;
        MpGuiPinBase& pin;
        std::vector<uint8_t> bytes;
        bool changed;
    };
    // A size that differs from the stored value counts as a change, as with two bytes for an int.
    // Three text bytes keep only 'a'; the bool's one byte {1} matches the true left by the
    // non-zero case.
    const std::vector<Case> cases = {
        {"int, 4 equal bytes", panel->number, {0, 0, 0, 0}, false},
        {"int, 2 bytes", panel->number, {0, 0}, true},
        {"float, 4 equal bytes", panel->level, {0, 0, 0, 0}, false},
        {"bool, 1 equal byte", panel->flag, {0}, false},
        {"bool, 4 bytes of zero", panel->flag, {0, 0, 0, 0}, true}, // 4 bytes always report a change
        {"bool, 4 bytes again", panel->flag, {0, 0, 0, 0}, true},
        {"bool, 4 bytes non-zero", panel->flag, {0, 1, 0, 0}, true},
        {"bool, 1 byte equal to true", panel->flag, {1}, false},
        {"text, 3 bytes", panel->text, {'a', 0, 'b'}, true},
        {"text, same character", panel->text, {'a', 0}, false},
        {"text, other character", panel->text, {'c', 0}, true},
        {"blob, 2 bytes", panel->blob, {7, 8}, true},
        {"blob, same bytes", panel->blob, {7, 8}, false},
        {"blob, other bytes", panel->blob, {7, 9}, true},
        {"blob, empty", panel->blob, {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pin.receiveRaw(0, static_cast<int32_t>(c.bytes.size()), c.bytes.data()), c.changed)
            << c.what;

    // The final state comes from the last case for each pin: an empty blob, the text "c" and the
    // flag true, stored in one byte.
    EXPECT_EQ(panel->blob.getValue().byteCount(), 0);
    EXPECT_EQ(panel->text.getValue(), u"c");
    EXPECT_TRUE(panel->flag.getValue());
    EXPECT_EQ(panel->flag.rawSize(), 1);
}

// Five bytes hold two whole char16_t values; the fifth byte is dropped, so only "xy" remains.
TEST_F(GuiBaseTest, TextGivenAnOddSizeDropsTheLastByte)
{
    const char16_t chars[] = u"xyz";
    EXPECT_EQ(panel->receivePinValue(2, 0, 5, chars), 0);
    EXPECT_EQ(panel->text.getValue(), u"xy");
}

// setValue sends every time, even when the value has not changed, and never runs the module's own
// callback.
TEST_F(GuiBaseTest, ModuleSettingAPinSendsItsRawValueEveryTime)
{
    // Choosing the same item again must reach the patch too.
    panel->number.setValue(0x01020304);
    panel->number.setValue(0x01020304);
    panel->text.setValue(u"hi");
    panel->flag.setValue(true);
    ASSERT_EQ(host.sent.size(), 4u);
    EXPECT_EQ(host.sent[0].pinId, 0);
    // The expected bytes assume a little-endian platform, with the int's low byte first.
    EXPECT_EQ(host.sent[0].bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(host.sent[0].voice, 0);
    EXPECT_EQ(host.sent[1].pinId, 0);
    EXPECT_EQ(host.sent[1].bytes, host.sent[0].bytes);
    EXPECT_EQ(host.sent[2].pinId, 2);
    // The text goes out as UTF-16 without a terminator: two characters of two bytes each.
    EXPECT_EQ(host.sent[2].bytes, (std::vector<uint8_t>{'h', 0, 'i', 0}));
    EXPECT_EQ(host.sent[3].bytes, (std::vector<uint8_t>{1}));
    EXPECT_TRUE(panel->callbacks.empty());
}

// The duplicate registration still sets late's id and owner, but delivery reaches the pin already
// mapped under id 0.
TEST_F(GuiBaseTest, SecondPinUnderAnIdKeepsTheFirst)
{
    MpGuiPin<int32_t> late;
    panel->registerPin(0, late);
    const int32_t value = 9;
    panel->deliverPinValue(0, 0, 4, &value);
    EXPECT_EQ(panel->number.getValue(), 9);
    EXPECT_EQ(late.getValue(), 0);
}

// Each successful query adds a count, which the loops release again.
TEST_F(GuiBaseTest, GraphicsIdsGiveTheGraphicsFaceOthersTheFirstFace)
{
    void* out = nullptr;
    for (const vexa::MpGuid& id : {vexa_gui_api::IID_IMpGraphics, vexa_gui_api::IID_IMpGraphics2})
    {
        ASSERT_EQ(panel->queryInterface(id, &out), 0);
        EXPECT_EQ(out, static_cast<vexa_gui_api::IMpGraphics2*>(panel));
        // The graphics face is a different subobject, so its pointer differs from the first
        // face's.
        EXPECT_NE(out, static_cast<void*>(static_cast<vexa::IMpUserInterface2B*>(panel)));
        static_cast<vexa_gui_api::IMpGraphics2*>(out)->release();
    }
    for (const vexa::MpGuid& id :
         {vexa::IID_IMpUserInterface2B, vexa::IID_IMpUserInterface2, vexa::IID_IMpUnknown})
    {
        ASSERT_EQ(panel->queryInterface(id, &out), 0);
        EXPECT_EQ(out, static_cast<vexa::IMpUserInterface2B*>(panel));
        static_cast<vexa::IMpUserInterface2B*>(out)->release();
    }
    // out is preset to show that a failed query clears it.
    out = panel;
    EXPECT_EQ(panel->queryInterface(vexa::IID_IMpPlugin2, &out), vexa::MP_NOSUPPORT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(panel->addRef(), 2);
    EXPECT_EQ(panel->release(), 1);
}

// The first call differs from the zeroed starting rectangle, so it repaints; the identical second
// call does not.
TEST_F(GuiBaseTest, PlaceInRectRepaintsOnlyWhenTheRectangleChanges)
{
    const MP1_RECT rect{0, 0, 10, 20};
    panel->placeInRect(&rect);
    panel->placeInRect(&rect);
    EXPECT_EQ(host.repaints, 1);
    const MP1_RECT moved{0, 0, 10, 21};
    panel->placeInRect(&moved);
    EXPECT_EQ(host.repaints, 2);
    EXPECT_EQ(panel->getRect().bottom, 21.0f);
}

TEST_F(GuiBaseTest, GraphicsDefaults)
{
    MP1_SIZE desired{};
    EXPECT_EQ(panel->computeDesiredSize(MP1_SIZE{0.5f, 30.0f}, &desired), 0);
    EXPECT_EQ(desired.width, 1.0f);
    EXPECT_EQ(desired.height, 30.0f);
    // The pointer handlers return testHit, which defaults to 0, inside the part.
    EXPECT_EQ(panel->pointerPressed(1, MP1_POINT{3, 4}), 0);
    EXPECT_EQ(panel->tooltipAt(MP1_POINT{3, 4}, nullptr), vexa::MP_FAIL);
    EXPECT_EQ(panel->handleAudioMessage(1, 0, nullptr), vexa::MP_FAIL);
    EXPECT_EQ(panel->startGui(), 0);
}

// The handle lives in its own scope, so its release happens before the counts are compared.
TEST_F(GuiBaseTest, FactoryHandleComesFromTheGraphicsHostAndBalancesItsReference)
{
    {
        VexaDrawing_API::FactoryHandle factory = panel->obtainFactoryHandle();
        ASSERT_TRUE(factory);
        EXPECT_EQ(factory.get(), static_cast<VexaDrawing_API::IMpFactory*>(&host.factory));
    }
    EXPECT_EQ(host.factory.addRefs, host.factory.releases);
}

// One count was taken on the graphics host by attachHost in SetUp.
TEST_F(GuiBaseTest, DestructionReleasesTheGraphicsHost)
{
    EXPECT_EQ(host.graphicsRefs, 1);
    bool destroyed = false;
    panel->destroyed = &destroyed;
    EXPECT_EQ(panel->release(), 0);
    // Cleared so that TearDown does not release a deleted panel.
    panel = nullptr;
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(host.graphicsRefs, 0);
}

// Bare answers no interface and keeps no count. The invisible base never asks for a graphics host,
// so only the IMpUserInterfaceHost2 query decides the result.
TEST(GuiBaseAttach, HostWithoutGuiHostFaceAnswersMinusTwo)
{
    struct Bare : vexa::IMpUnknown
    {
        int32_t queryInterface(const vexa::MpGuid&, void** out) override
        {
            *out = nullptr;
            return vexa::MP_NOSUPPORT;
        }
        int32_t addRef() override { return 1; }
        int32_t release() override { return 1; }
    } bare;
    auto* relay = new TsGuiInvisibleBase;
    EXPECT_EQ(relay->attachHost(&bare), vexa::MP_NOSUPPORT);
    EXPECT_EQ(relay->getHost(), nullptr);
    // With no host attached, sending fails with -1.
    EXPECT_EQ(relay->sendPinValue(0, 0, nullptr, 0), vexa::MP_FAIL);
    EXPECT_EQ(relay->addRef(), 2);
    EXPECT_EQ(relay->release(), 1);
    // The second release brings the starting count of 1 to 0 and deletes the relay.
    EXPECT_EQ(relay->release(), 0);
}

} // namespace
