// The font cache: style sheets located through the host, formats cached per factory, category and
// sheet, clients counted, and formats of a factory released when its last client goes.

#include "packs/shapers/legacy_gui/font_cache.h"
#include "packs/shapers/legacy_gui/testing/gui_test_host.h"

#ifndef _WIN32
#include "drawing/cairo/testing/drawing_test_setup.h"
#endif
#include "sdk/testing/fake_drawing.h"

#include <gtest/gtest.h>

#include <memory>

using namespace shaper_testing;

namespace
{
constexpr char kSheet[] = "FONT_CATEGORY Title\nfont-family Segoe Arial\nfont-size 18\nfont-weight bold\n"
                          "font-style italic\ntext-align center\nlegacy-vertical-offset 0\n"
                          "FONT_CATEGORY plain\nfont-family Tahoma\nfont-size 11";

class FontCacheTest : public ::testing::Test
{
protected:
#ifndef _WIN32
    static void SetUpTestSuite()
    {
        drawing_testing::useTestFonts();
    }
#endif

    // Each test reads its own style sheet path: sheets are read once per path and process.
    FontCacheTest() : host(nullptr, u"", {})
    {
        host.styleSheetPath =
            std::string("skin/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        host.resources[host.styleSheetPath] = kSheet;
        host.factoryOverride = &fake;
    }

    std::unique_ptr<FontCacheClient> client(GuiTestHost& on)
    {
        return std::make_unique<FontCacheClient>(
            [&on] { return static_cast<vexa::IMpUserInterfaceHost2*>(&on); },
            [&on] { return static_cast<vexa_gui::IMpGraphicsHost*>(&on); });
    }

    fake_drawing::Factory fake;
    GuiTestHost host;
};
} // namespace

TEST_F(FontCacheTest, MakesAndKeepsAStyledFormat)
{
    auto user = client(host);
    auto format = user->getTextFormat("TITLE");
    ASSERT_TRUE(format);
    EXPECT_EQ(format.get(), &fake.format);
    // Fitted mode: the first listed family the factory knows, else Arial (none is listed here).
    EXPECT_EQ(fake.family, "Arial");
    EXPECT_EQ(fake.weight, 700);
#ifdef TS_OLDER_SHAPER_PACK
    EXPECT_EQ(fake.style, 0); // the older sheet reader does not know font-style
#else
    EXPECT_EQ(fake.style, 2);
#endif
    fake.family.clear();
    auto again = user->getTextFormat("title");
    EXPECT_EQ(again.get(), &fake.format);
    EXPECT_TRUE(fake.family.empty()); // from the cache
    EXPECT_EQ(host.filesOpened, 1);

    // The legacy mode takes the plain size of the first family.
    auto plain = user->getTextFormat("plain");
    EXPECT_EQ(fake.family, "Tahoma");
    EXPECT_EQ(fake.size, 11.0f);
    const FontCategory* category = user->getFontMetadata("Plain");
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->size, 11);
}

TEST_F(FontCacheTest, UnknownNamesShareTheBuiltInCategory)
{
    auto user = client(host);
    const size_t before = FontCache::instance().formatCount();
    auto first = user->getTextFormat("nothing");
    auto second = user->getTextFormat("else");
    EXPECT_EQ(fake.family, "Arial");
    EXPECT_EQ(fake.size, 12.0f);
    EXPECT_EQ(FontCache::instance().formatCount(), before + 1);
    const FontCategory* category = user->getFontMetadata("else");
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->name, "default");
}

TEST_F(FontCacheTest, AMissingSheetIsTriedOnce)
{
    host.resources.clear();
    auto user = client(host);
    EXPECT_TRUE(user->getTextFormat("title"));
    EXPECT_TRUE(user->getTextFormat("plain"));
    EXPECT_EQ(fake.family, "Arial");
    EXPECT_EQ(host.filesOpened, 0);
    EXPECT_EQ(FontCache::instance().getStyleSheet(&host).categories.size(), 0u);
}

// A factory that makes no format leaves nothing in the cache and answers an empty handle.
TEST_F(FontCacheTest, AFormatTheFactoryRefusesIsNotCached)
{
    fake.textFormatFails = true;
    auto user = client(host);
    const size_t before = FontCache::instance().formatCount();
    EXPECT_FALSE(user->getTextFormat("title"));
    EXPECT_FALSE(user->getTextFormat("plain"));
    EXPECT_EQ(user->getFontMetadata("plain"), nullptr);
    EXPECT_EQ(FontCache::instance().formatCount(), before);
}

TEST_F(FontCacheTest, CustomFormatsAreStoredUnderTheirName)
{
    auto user = client(host);
    FontCategory record = builtInCategory();
    record.size = 30;
    auto custom = FontCache::instance().createCustomTextFormat(&host, &host, "big", record);
    EXPECT_EQ(fake.size, 30.0f);
    fake.size = 0;
    const FontCategory* stored = nullptr;
    auto found = FontCache::instance().getCustomTextFormat(
        &host, &host, "big", "plain", [](FontCategory&) {}, &stored);
    EXPECT_EQ(fake.size, 0.0f); // cached
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->size, 30);
    auto made = FontCache::instance().getCustomTextFormat(
        &host, &host, "small", "plain", [](FontCategory& c) { c.size = 5; }, &stored);
    EXPECT_EQ(fake.family, "Tahoma");
    EXPECT_EQ(fake.size, 5.0f);
    EXPECT_THROW(FontCache::instance().getCustomTextFormat(&host, &host, "empty", "plain", {}),
                 std::bad_function_call);
}

// Formats belong to the factory that made them: when the last client using a factory goes, its
// formats are released, so a factory made later (perhaps at the same address) never gets them.
TEST_F(FontCacheTest, ClientsAreCountedAndAFactorysFormatsLeaveWithItsLastClient)
{
    fake_drawing::Factory otherFake;
    GuiTestHost otherHost(nullptr, u"", {});
    otherHost.styleSheetPath = host.styleSheetPath;
    otherHost.factoryOverride = &otherFake;

    FontCache& cache = FontCache::instance();
    const int32_t clientsBefore = cache.clientCount();
    auto first = client(host);
    auto second = client(otherHost);
    EXPECT_EQ(cache.clientCount(), clientsBefore + 2);
    // "plain" is made at its plain size, without a probe format, so the fakes' counts are the cache's.
    first->getTextFormat("plain");
    second->getTextFormat("plain");
    EXPECT_EQ(fake.format.refs, 1); // the cache's reference
    EXPECT_EQ(otherFake.format.refs, 1);

    first.reset();
    EXPECT_EQ(fake.format.refs, 0);      // released with its last client
    EXPECT_EQ(otherFake.format.refs, 1); // the other factory's stays
    EXPECT_EQ(cache.clientCount(), clientsBefore + 1);

    // A new client of the same factory object gets a format made anew.
    fake.format.refs = 1;
    auto third = client(host);
    fake.family.clear();
    third->getTextFormat("plain");
    EXPECT_EQ(fake.family, "Tahoma");
    third.reset();
    second.reset();
    EXPECT_EQ(otherFake.format.refs, 0);
    EXPECT_EQ(cache.clientCount(), clientsBefore);
}

TEST_F(FontCacheTest, FittedFormatsUseTheDrawingLayersFamilies)
{
    host.factoryOverride = nullptr; // the real drawing factory: the tests' fonts, or Windows' own
    auto user = client(host);
    auto format = user->getTextFormat("title");
    ASSERT_TRUE(format);
    MP1_FONT_METRICS metrics{};
    ASSERT_EQ(format->queryFontMetrics(&metrics), 0);
    // Fitted to 18 pixels of line height (ascent plus descent), whatever family stood in for Arial.
    EXPECT_NEAR(metrics.ascent + metrics.descent, 18.0f, 0.5f);
}
