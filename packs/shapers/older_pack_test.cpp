// What the older pack build does differently: its shape-string reader, the shape envelope's start
// and its module set. (The skin readers' differences are in the skin and font cache tests, which
// legacy_gui/ compiles against the older build too.) The plug-in never names the older pack.

#include "packs/shapers/factory/testing/shaper_test_support.h"
#include "packs/shapers/shapes/shape_string.h"

#include <gtest/gtest.h>

#include <string>

TEST(OlderPack, ReadsShapeStringsLoosely)
{
    const struct
    {
        std::u16string text;
        int32_t count;
    } cases[] = {
        {u"(-5,0) (5,0)", 2},          // text between nodes is skipped
        {u" (-5,0)(5,0)", 2},          // and before the first
        {u"(-5,0)(5,0) ", 0},          // text after the last node is one more node
        {u"(-5,0)(5,0)\n", 0},         //
        {u"(-5,0)(5,0)\nITP=2", 0},    // so the older build has no interpolation line
        {u"(-5,)(5,0)", 2},            // an empty field reads 0
        {u")(-5,0)(5,0)", 0},          // a ")" first ends it all
        {u"(-5,0)", 0},                // one node alone
        {u"(-5,0)(1,0)(0,0)(5,0)", 0}, // x must rise
        {u"(-5,0)(5,0", 0},            // a node without ")"
    };
    ShapeNodes nodes;
    for (const auto& c : cases)
        EXPECT_EQ(parseShapeNodes(c.text, -5, 5, -5, 5, nodes), c.count)
            << std::string(c.text.begin(), c.text.end());

    ASSERT_EQ(parseShapeNodes(u"(-5,)(5,0)", -5, 5, -5, 5, nodes), 2);
    EXPECT_EQ(nodes[0].y, 0.0f);
    // A node without "," takes its x up to the next ",", in a later node, and its y after that.
    ASSERT_EQ(parseShapeNodes(u"(-5)(5,3)", -5, 5, -5, 5, nodes), 2);
    EXPECT_EQ(nodes[0].x, -5.0f);
    EXPECT_EQ(nodes[0].y, 3.0f);
    EXPECT_EQ(nodes[1].x, 5.0f);
    EXPECT_EQ(nodes[1].y, 3.0f);
}

// The older envelope keeps the SDK's start: its output starts as streaming and turns to not
// streaming when the envelope first finds itself idle.
TEST(OlderPack, ShapeEnvelopeOutputStartsStreaming)
{
    constexpr auto in = vexa::MP_IN;
    SdkTestHost host(packFactoryUnknown(), u"KV_ShapeEnv",
                     {{0, in, vexa::MP_DT_TEXT},
                      {1, in, vexa::MP_DT_FLOAT},
                      {2, in, vexa::MP_DT_AUDIO},
                      {3, in, vexa::MP_DT_ENUM},
                      {4, in, vexa::MP_DT_INT},
                      {5, in, vexa::MP_DT_AUDIO},
                      {6, vexa::MP_OUT, vexa::MP_DT_AUDIO}},
                     16);
    ASSERT_EQ(host.createResult(), vexa::MP_OK);
    host.sendText(0, u"(-5,0)(5,5)");
    host.runBlock();
    ASSERT_FALSE(host.streaming.empty());
    EXPECT_EQ(host.streaming.front().pinId, 6);
    EXPECT_TRUE(host.streaming.front().isStreaming);
    EXPECT_EQ(lastAnnounced(host, 6), std::optional<bool>(false));
}

TEST(OlderPack, LacksTheSecondLoaderAndSaver)
{
    void* factory = packFactoryUnknown();
    void* found = nullptr;
    static_cast<vexa::IMpUnknown*>(factory)->queryInterface(vexa::IID_IMpFactory2, &found);
    auto* factory2 = static_cast<vexa::IMpFactory2*>(found);
    for (const char16_t* id : {u"KV_ShapeLoader2", u"KV_ShapeSaver2"})
    {
        void* object = &object;
        EXPECT_EQ(factory2->createModule(id, vexa::MP_SUBTYPE_GUI, &object), vexa::MP_NOSUPPORT);
        EXPECT_EQ(object, nullptr);
    }
    void* loader = nullptr;
    ASSERT_EQ(factory2->createModule(u"KV_ShapeLoader", vexa::MP_SUBTYPE_GUI, &loader), vexa::MP_OK);
    static_cast<vexa::IMpUnknown*>(loader)->release();
}
