#include "editor/testing/test_gui_modules.h"

#include <gtest/gtest.h>

using namespace Tessorin2;
using namespace editor_testing;

namespace
{

// The values a GUI received before it started, as (pin, bytes).
std::vector<std::pair<int32_t, Bytes>> receivedBeforeStart(const TestGui& gui)
{
    std::vector<std::pair<int32_t, Bytes>> received;
    for (const GuiEvent& e : gui.events)
    {
        if (e.what == "start")
            break;
        if (e.what == "receive")
            received.emplace_back(e.pin, e.bytes);
    }
    return received;
}

std::string knob(int32_t handle, const std::string& pins)
{
    return R"({"type":"Test Knob","handle":)" + std::to_string(handle) +
           R"(,"pl":0,"pt":0,"pr":10,"pb":10,"Pins":)" + pins + "}";
}

TEST(ViewWiring, PinEntriesAddressPinsByIdOrByTheRunningId)
{
    // Ids 0, 1, then 3 (no value), then 4; the "Idx" entry neither counts nor delivers.
    TestEditor editor(R"({"gui":{"modules":[)" +
                      knob(1, R"([{"default":"0.5"},{"default":"abc"},{"Idx":1,"default":"9"},{"Id":3},)"
                              R"({"default":"1"}])") +
                      "]}}");
    const auto received = receivedBeforeStart(*editor.Gui(1));
    // Document values first (pins 0, 1, 4), then description defaults of inputs with none (pin 2).
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].first, 0);
    EXPECT_FLOAT_EQ(floatOf(received[0].second), 0.5f);
    EXPECT_EQ(received[1].first, 1);
    EXPECT_EQ(received[1].second, (Bytes{'a', 0, 'b', 0, 'c', 0}));
    EXPECT_EQ(received[2].first, 4);
    EXPECT_EQ(received[2].second, (Bytes{1}));
    EXPECT_EQ(received[3].first, 2);
    EXPECT_EQ(received[3].second, bytesOf<int32_t>(2)); // the enum default as a 4-byte integer
}

TEST(ViewWiring, AnEnumPinsTextIsConvertedAsAnInteger)
{
    TestEditor editor(R"({"gui":{"modules":[)" + knob(1, R"([{"Id":2,"default":"7"}])") + "]}}");
    const auto received = receivedBeforeStart(*editor.Gui(1));
    const auto mode =
        std::find_if(received.begin(), received.end(), [](const auto& r) { return r.first == 2; });
    ASSERT_NE(mode, received.end());
    EXPECT_EQ(mode->second, bytesOf<int32_t>(7));
    // Pin 0 had no document value: its description default.
    const auto value =
        std::find_if(received.begin(), received.end(), [](const auto& r) { return r.first == 0; });
    ASSERT_NE(value, received.end());
    EXPECT_FLOAT_EQ(floatOf(value->second), 0.25f);
}

TEST(ViewWiring, ADrivenInputGetsNoDescriptionDefault)
{
    TestEditor editor(R"({"gui":{"modules":[)" + knob(1, "[]") + "," + knob(2, "[]") +
                      R"(],"connections":[{"fMod":1,"fPin":3,"tMod":2,"tPin":0}]}})");
    const auto received = receivedBeforeStart(*editor.Gui(2));
    // Pin 0 is fed by the link: no 0.25, but a zero value because knob 1's pin 3 never sent one.
    const auto pin0 =
        std::count_if(received.begin(), received.end(), [](const auto& r) { return r.first == 0; });
    EXPECT_EQ(pin0, 1);
    for (const auto& r : received)
    {
        if (r.first == 0)
        {
            EXPECT_EQ(r.second, bytesOf(0.0f));
        }
    }
}

TEST(ViewWiring, ZeroValuesOfUnfedLinksTakeTheDatatypeOfThePinWithThatId)
{
    // The relay's pins are 0, 1, 3 (bool) and 4 (text): pin 3 sits at index 2. Its zero value is
    // one byte (the bool of id 3), not the text's none (index 3).
    TestEditor editor(R"({"gui":{"modules":[)" + knob(1, "[]") +
                      R"(,{"type":"Test Relay","handle":2},{"type":"Test Relay","handle":3}],
                      "connections":[{"fMod":1,"fPin":3,"tMod":2,"tPin":3},{"fMod":1,"fPin":3,"tMod":3,"tPin":2}]}})");
    const auto received = receivedBeforeStart(*editor.Gui(2));
    const auto gate =
        std::find_if(received.begin(), received.end(), [](const auto& r) { return r.first == 3; });
    ASSERT_NE(gate, received.end());
    EXPECT_EQ(gate->second, (Bytes{0}));
    // A link to a pin the type does not have gets nothing.
    for (const auto& r : receivedBeforeStart(*editor.Gui(3)))
        EXPECT_NE(r.first, 2);
}

TEST(ViewWiring, ALinkWhoseSourceAlreadyHasAValueGetsNoZero)
{
    TestEditor editor(R"({"gui":{"modules":[)" + knob(1, R"([{"Id":0,"default":"0.75"}])") + "," +
                      knob(2, "[]") + R"(],"connections":[{"fMod":1,"fPin":0,"tMod":2,"tPin":0}]}})");
    const auto received = receivedBeforeStart(*editor.Gui(2));
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].first, 0);
    EXPECT_FLOAT_EQ(floatOf(received[0].second), 0.75f); // passed along the link
    for (const auto& r : received)
    {
        if (r.first == 0)
        {
            EXPECT_FLOAT_EQ(floatOf(r.second), 0.75f);
        }
    }
}

TEST(ViewWiring, ConnectionsToModulesWithoutViewsAreIgnored)
{
    TestEditor editor(R"({"gui":{"modules":[)" + knob(1, "[]") +
                      R"(,{"type":"No Such Module","handle":5}],
                      "connections":[{"fMod":1,"fPin":3,"tMod":99,"tPin":0},{"fMod":1,"fPin":3,"tMod":5}]}})");
    ASSERT_NE(editor.Gui(1), nullptr);
    EXPECT_EQ(editor.Gui(1)->Send(3, bytesOf(1.0f)), 0);
    ASSERT_NE(editor.View(5), nullptr); // an unknown type still has a view, without a GUI object
    EXPECT_EQ(editor.View(5)->GuiInterface(), nullptr);
}

TEST(ViewWiring, ConnectionsInsideContainersUseTheWholeHandleMap)
{
    TestEditor editor(R"({"gui":{"modules":[)" + knob(1, "[]") + R"(,
      {"type":"Container","handle":10,"pl":0,"pt":0,"pr":50,"pb":50,"Pins":[{"Id":0,"default":"1"}],
       "modules":[)" + knob(11, "[]") +
                      R"(],"connections":[{"fMod":1,"fPin":3,"tMod":11,"tPin":0}]}]}})");
    editor.Gui(1)->Send(3, bytesOf(0.125f));
    const auto received = editor.Gui(11)->EventsOf("receive");
    ASSERT_FALSE(received.empty());
    EXPECT_FLOAT_EQ(floatOf(received.back().bytes), 0.125f);
}

TEST(ViewWiring, HostControlsBindWithTheContainerHandleOnlyWhenPerVoice)
{
    TestEditor editor(
        R"({"gui":{"handle":77,"modules":[{"type":"Test Slider","handle":4,"pl":0,"pt":0,"pr":9,"pb":9}]}})");
    const auto& lookups = editor.controller.lookups;
    EXPECT_NE(std::find(lookups.begin(), lookups.end(), std::make_pair(4, 0)),
              lookups.end()); // its parameter 0
    EXPECT_NE(std::find(lookups.begin(), lookups.end(), std::make_pair(-1, ~3)), lookups.end()); // "Program"
    EXPECT_NE(std::find(lookups.begin(), lookups.end(), std::make_pair(77, ~7)),
              lookups.end()); // "Voice/Pitch"
}

} // namespace
