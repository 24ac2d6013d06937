/*
 * Checks how ContextItemsSink2 builds and shows a context menu: leading, trailing and repeated
 * separators are dropped, each shown item's id is its position among all entries added, separators
 * included, and choosing a position runs the callback current when that item was added, passing
 * the item's own id and the shown point. Cancelling, an out-of-range choice, or a host without
 * menus runs no callback, and the menu's reference is given back after completion.
 */
#include "editor/menus/context_items_sink.h"
#include "editor/testing/test_gui_modules.h"

#include <gtest/gtest.h>

using namespace VexaGuiHosting;
using namespace editor_testing;

namespace
{

TEST(ContextItemsSink, SeparatorsAreTidiedAndItemIdsArePositions)
{
    ContextItemsSink2 sink;
    std::vector<int32_t> heard;
    sink.AddSeparator();
    sink.SetCurrentCallback(
        [&](int32_t id, MP1_POINT)
        {
            heard.push_back(id);
            return 0;
        });
    sink.addMenuItem("About...", -999, 0);
    sink.AddSeparator();
    sink.AddSeparator();
    sink.addMenuItem("Remove Cable", 17, 0);
    sink.AddSeparator();

    FakeMenu menu;
    // Entries are separator 0, About 1, separators 2 and 3, Remove Cable 4, separator 5; position
    // 4 runs the callback with Remove Cable's own id 17.
    menu.choose = 4;
    sink.ShowMenu(&menu, {3.0f, 4.0f});
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].text, "About...");
    EXPECT_EQ(menu.items[0].id, 1);
    EXPECT_EQ(menu.items[1].flags, kMenuSeparator);
    EXPECT_EQ(menu.items[2].text, "Remove Cable");
    EXPECT_EQ(menu.items[2].id, 4);
    EXPECT_EQ(heard, (std::vector<int32_t>{17}));
    // The sink's own reference to the menu is released once the choice completes.
    EXPECT_EQ(menu.refs, 1); // released after completion
}

TEST(ContextItemsSink, OnlySeparatorsShowAnEmptyMenu)
{
    ContextItemsSink2 sink;
    sink.AddSeparator();
    sink.AddSeparator();
    FakeMenu menu;
    // With only separators, tidying leaves nothing to show.
    sink.ShowMenu(&menu, {});
    EXPECT_TRUE(menu.items.empty());
}

TEST(ContextItemsSink, EachEntryKeepsTheCallbackCurrentWhenAdded)
{
    ContextItemsSink2 sink;
    std::vector<std::string> heard;
    sink.addMenuItem("none", 1, 0);
    sink.SetCurrentCallback(
        [&](int32_t id, MP1_POINT)
        {
            heard.push_back("a" + std::to_string(id));
            return 0;
        });
    sink.addMenuItem("first", 2, 0);
    sink.SetCurrentCallback(
        [&](int32_t id, MP1_POINT p)
        {
            heard.push_back("b" + std::to_string(id) + "@" + std::to_string(static_cast<int>(p.x)));
            return 0;
        });
    sink.addMenuItem("second", 3, 0);
    // Position 0 ("none") was added before any callback, so nothing runs; 1 and 2 run callbacks a
    // and b; 7 and -1 match no entry.
    for (int32_t position : {0, 1, 2, 7, -1})
    {
        FakeMenu menu;
        menu.choose = position;
        sink.ShowMenu(&menu, {9.0f, 0.0f});
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"a2", "b3@9"}));
}

TEST(ContextItemsSink, CancellingCallsNothingAndReleasesTheMenu)
{
    ContextItemsSink2 sink;
    int32_t calls = 0;
    sink.SetCurrentCallback([&](int32_t, MP1_POINT) { return ++calls; });
    sink.addMenuItem("x", 1, 0);
    FakeMenu menu;
    // -1 is a cancelled menu.
    menu.choose = -1;
    sink.ShowMenu(&menu, {});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(menu.refs, 1);
}

TEST(ContextItemsSink, AHostWithoutMenusShowsNothing)
{
    FakeGraphicsHost host;
    // ShowAt returns -1, both for this host and for no host at all.
    host.givesMenus = false;
    ContextItemsSink2 sink;
    int32_t calls = 0;
    sink.SetCurrentCallback([&](int32_t, MP1_POINT) { return ++calls; });
    sink.addMenuItem("x", 1, 0);
    EXPECT_EQ(sink.ShowAt(&host, {}), -1);
    EXPECT_EQ(sink.ShowAt(nullptr, {}), -1);
    EXPECT_EQ(calls, 0);
}

} // namespace
