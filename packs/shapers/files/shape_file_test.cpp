// Shape files read and written by the loaders and savers, made through the pack's factory in a
// GuiTestHost whose plug-in folder is a fresh temporary folder.

#include "packs/shapers/factory/testing/shaper_test_support.h"
#include "packs/shapers/files/shape_file.h"
#include "packs/shapers/legacy_gui/testing/gui_test_host.h"

#include "platform/testing/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace shaper_testing;
namespace fs = std::filesystem;

namespace
{
// Pin ids of the two versions.
enum Loader1Pin : int32_t
{
    kL1Shape = 0,
    kL1Load = 1,
    kL1AutoLoad = 2,
    kL1FileName = 3,
    kL1FileName2 = 4,
};
enum Loader2Pin : int32_t
{
    kL2Shape = 0,
    kL2Interpolation = 1,
    kL2Load = 2,
    kL2AutoLoad = 3,
    kL2FileName = 4,
};
// The savers number their pins as the loaders do.
constexpr int32_t kS1Shape = 0, kS1Save = 1, kS1AutoSave = 2, kS1FileName = 3, kS1FileName2 = 4;
constexpr int32_t kS2Shape = 0, kS2Interpolation = 1, kS2Save = 2, kS2FileName = 4;

std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// What a file holds for a line end, as the system's text files store it.
#ifdef _WIN32
constexpr char kStoredLineEnd[] = "\r\n";
#else
constexpr char kStoredLineEnd[] = "\n";
#endif

class ShapeFiles : public ::testing::Test
{
protected:
    ShapeFiles()
    {
        plugin = root / "plugin";
        elsewhere = root / "elsewhere";
        fs::create_directories(plugin);
        fs::create_directories(elsewhere);
        previous = fs::current_path();
        fs::current_path(elsewhere); // relative names must not land here
    }
    ~ShapeFiles() override { fs::current_path(previous); }

    std::unique_ptr<GuiTestHost> make(const char16_t* id)
    {
        auto host = std::make_unique<GuiTestHost>(packFactoryUnknown(), id, std::set<int32_t>{});
        host->pluginFolder = plugin.string();
        EXPECT_EQ(host->createResult(), vexa::MP_OK);
        return host;
    }

    static void writeFile(const fs::path& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string readFile(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    platform::testing_support::TempFolder temp;
    fs::path root{temp.path()};
    fs::path plugin, elsewhere, previous;
};
} // namespace

TEST_F(ShapeFiles, LoadersReadBothVersionsOfTheFile)
{
    writeFile(plugin / "two.shp", "(-5,0)(5,0)\nITP=2");
    auto loader2 = make(u"KV_ShapeLoader2");
    loader2->setText(kL2FileName, u"two.shp");
    loader2->setBool(kL2Load, true);
    EXPECT_EQ(loader2->lastText(kL2Shape), u"(-5,0)(5,0)");
    EXPECT_EQ(loader2->lastInt(kL2Interpolation), 2);

    auto loader = make(u"KV_ShapeLoader");
    loader->setText(kL1FileName2, u"two.shp");
    loader->setBool(kL1Load, true);
    EXPECT_EQ(loader->lastText(kL1Shape), u"(-5,0)(5,0)");
}

TEST_F(ShapeFiles, LoadedShapesArePrintedAgainAndBadFilesChangeNothing)
{
    auto loader2 = make(u"KV_ShapeLoader2");
    const struct
    {
        std::string content;
        std::u16string shape;  // empty: nothing sent
        int32_t interpolation; // -1: not sent
    } cases[] = {
        {"(-5,9)(0,1.000000001)(5,-7)", u"(-5,5)(0,1)(5,-5)", -1},
        {"(-5,0)(5,0)\nITP=7", u"(-5,0)(5,0)", -1},
        {"(-5,2)(5,2)\nITP=", u"(-5,2)(5,2)", -1},
        {"(-5,0)(1,0)(0,0)(5,0)\nITP=1", u"", -1},
        {"", u"", -1},
        // A carriage return before the line feed: text on Linux, part of the line end on Windows.
        {"(-5,1)(5,1)\r\nITP=3", u"(-5,1)(5,1)", 3},
    };
    int32_t file = 0;
    for (const auto& c : cases)
    {
        const std::string name = "case" + std::to_string(file++);
        writeFile(plugin / name, c.content);
        loader2->sent.clear();
        loader2->setText(kL2FileName, wide(name));
        loader2->setBool(kL2Load, true);
        EXPECT_EQ(loader2->lastText(kL2Shape), c.shape) << c.content;
        EXPECT_EQ(loader2->hasSent(kL2Interpolation), c.interpolation >= 0) << c.content;
    }
    // A missing file, and an empty name, load nothing.
    loader2->sent.clear();
    loader2->setText(kL2FileName, u"missing");
    loader2->setBool(kL2Load, true);
    loader2->setText(kL2FileName, u"");
    loader2->setBool(kL2Load, true);
    EXPECT_TRUE(loader2->sent.empty());
}

TEST_F(ShapeFiles, LoadActsOnEachTrueAndAutoLoadOnlyOnNames)
{
    writeFile(plugin / "a", "(-5,1)(5,1)");
    auto loader = make(u"KV_ShapeLoader");
    loader->setText(kL1FileName, u"a");
    EXPECT_FALSE(loader->hasSent(kL1Shape));
    loader->setBool(kL1AutoLoad, true); // does not load by itself
    EXPECT_FALSE(loader->hasSent(kL1Shape));
    loader->setText(kL1FileName, u"a ");
    loader->setText(kL1FileName, u"a"); // a name change with Auto Load set loads
    EXPECT_EQ(loader->lastText(kL1Shape), u"(-5,1)(5,1)");

    writeFile(plugin / "a", "(-5,2)(5,2)");
    loader->setBool(kL1Load, false);
    EXPECT_EQ(loader->lastText(kL1Shape), u"(-5,1)(5,1)");
    loader->setBool(kL1Load, true);
    EXPECT_EQ(loader->lastText(kL1Shape), u"(-5,2)(5,2)");
    writeFile(plugin / "a", "(-5,3)(5,3)");
    loader->setBool(kL1Load, true); // true again loads again
    EXPECT_EQ(loader->lastText(kL1Shape), u"(-5,3)(5,3)");
}

TEST_F(ShapeFiles, ANameTheHostCannotCompleteIsNotLoaded)
{
    writeFile(plugin / "a", "(-5,1)(5,1)");
    auto loader = make(u"KV_ShapeLoader");
    loader->setText(kL1FileName, u"a");
    loader->pluginFolder = std::string(600, 'x');
    loader->setText(kL1FileName2, u"a");
    loader->setBool(kL1Load, true);
    EXPECT_FALSE(loader->hasSent(kL1Shape));
}

TEST_F(ShapeFiles, SaversWriteTheParsedShapeIntoThePluginFolder)
{
    auto saver = make(u"KV_ShapeSaver");
    saver->setText(kS1Shape, u"(-5,7)(0, 1.5)(5,-5)");
    saver->setText(kS1FileName, u"saved.shp");
    saver->setBool(kS1Save, true);
    // A relative name is completed like the loaders': into the plug-in's folder.
    EXPECT_EQ(readFile(plugin / "saved.shp"), "(-5,5)(0,1.5)(5,-5)");
    EXPECT_FALSE(fs::exists(elsewhere / "saved.shp"));

    // Auto Save with a name already set saves at once; a new name with Auto Save set saves too.
    saver->setText(kS1Shape, u"(-5,1)(5,1)");
    saver->setBool(kS1AutoSave, true);
    EXPECT_EQ(readFile(plugin / "saved.shp"), "(-5,1)(5,1)");
    saver->setText(kS1FileName2, u"second.shp");
    EXPECT_EQ(readFile(plugin / "second.shp"), "(-5,1)(5,1)");

    // A text that is no shape writes nothing and keeps the file.
    saver->setText(kS1Shape, u"(-5,1)(4,1)");
    saver->setBool(kS1Save, true);
    EXPECT_EQ(readFile(plugin / "second.shp"), "(-5,1)(5,1)");
}

TEST_F(ShapeFiles, SecondSaverAddsOnlyAValidInterpolation)
{
    auto saver = make(u"KV_ShapeSaver2");
    saver->setText(kS2Shape, u"(-5,0)(5,0)");
    saver->setText(kS2FileName, u"i.shp");
    const std::string withLine = std::string("(-5,0)(5,0)") + kStoredLineEnd + "ITP=";
    const struct
    {
        int32_t interpolation;
        std::string content;
    } cases[] = {{2, withLine + "2"}, {-1, "(-5,0)(5,0)"}, {4, "(-5,0)(5,0)"}, {0, withLine + "0"}};
    for (const auto& c : cases)
    {
        saver->setInt(kS2Interpolation, c.interpolation);
        saver->setBool(kS2Save, true);
        EXPECT_EQ(readFile(plugin / "i.shp"), c.content) << c.interpolation;
    }
    // What a saver writes, a loader reads back.
    auto loader = make(u"KV_ShapeLoader2");
    loader->setText(kL2FileName, u"i.shp");
    loader->setBool(kL2Load, true);
    EXPECT_EQ(loader->lastText(kL2Shape), u"(-5,0)(5,0)");
    EXPECT_EQ(loader->lastInt(kL2Interpolation), 0);
}

// A relative file name, as patch data and presets hand them over, must not make a saver write
// anywhere but the plug-in's folder.
TEST_F(ShapeFiles, SaversNeverWriteOutsideThePluginFolder)
{
    fs::create_directories(plugin / "sub");
    writeFile(elsewhere / "target", "old");
    std::vector<std::string> names = {"../elsewhere/up.shp", "sub/../../elsewhere/up2.shp", "missing/x.shp",
                                      "sub/", "..\\elsewhere\\up3.shp"};
#ifndef _WIN32
    fs::create_symlink(elsewhere, plugin / "link");
    fs::create_symlink(elsewhere / "target", plugin / "file-link");
    names.insert(names.end(), {"link/through.shp", "file-link"});
#endif
    auto saver = make(u"KV_ShapeSaver");
    saver->setText(kS1Shape, u"(-5,0)(5,0)");
    for (const std::string& name : names)
    {
        saver->setText(kS1FileName, wide(name));
        saver->setBool(kS1Save, true);
    }
    EXPECT_EQ(readFile(elsewhere / "target"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);

    // Subfolders of the plug-in's folder are inside it.
    saver->setText(kS1FileName, u"sub/in.shp");
    saver->setBool(kS1Save, true);
    EXPECT_EQ(readFile(plugin / "sub" / "in.shp"), "(-5,0)(5,0)");
}

// An absolute name by the system's rules is the user's own choice (a file chooser's answer): the
// save goes there, with either separator on Windows, and leaves nothing beside the file.
TEST_F(ShapeFiles, SaversWriteWhereTheUserChose)
{
    writeFile(elsewhere / "old.shp", "old");
    auto saver = make(u"KV_ShapeSaver2");
    saver->setText(kS2Shape, u"(-5,0)(5,0)");
    saver->setInt(kS2Interpolation, 1);
    std::vector<std::string> chosen = {(elsewhere / "new.shp").string(), (elsewhere / "old.shp").string()};
#ifdef _WIN32
    chosen.push_back((elsewhere / "forward.shp").generic_string());
#endif
    for (const std::string& name : chosen)
    {
        ASSERT_TRUE(fs::path(name).is_absolute()) << name;
        saver->setText(kS2FileName, wide(name));
        saver->setBool(kS2Save, true);
        EXPECT_EQ(readFile(name), std::string("(-5,0)(5,0)") + kStoredLineEnd + "ITP=1") << name;
    }

    // What no chooser answers is still refused: a folder, a missing folder, "..".
    fs::create_directories(elsewhere / "folder");
    for (const fs::path& name :
         {elsewhere / "folder", elsewhere / "missing" / "x.shp", elsewhere / ".." / "elsewhere" / "up.shp"})
    {
        saver->setText(kS2FileName, wide(name.string()));
        saver->setBool(kS2Save, true);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(elsewhere))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
#ifdef _WIN32
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "forward.shp", "new.shp", "old.shp"}));
#else
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "new.shp", "old.shp"}));
#endif
    EXPECT_TRUE(fs::is_empty(elsewhere / "folder"));
}

#ifndef _WIN32
// A save to the user's own choice goes there even when the plug-in's folder is read-only, keeps the
// mode of the file it replaces, and writes through a symbolic link into the file it names.
TEST_F(ShapeFiles, SavesToTheUsersChoiceKeepModesAndFollowLinks)
{
    fs::permissions(plugin, fs::perms::owner_read | fs::perms::owner_exec);
    writeFile(elsewhere / "private.shp", "old");
    fs::permissions(elsewhere / "private.shp", fs::perms::owner_read | fs::perms::owner_write);
    writeFile(elsewhere / "linked.shp", "old");
    fs::create_symlink(elsewhere / "linked.shp", elsewhere / "link.shp");
    auto saver = make(u"KV_ShapeSaver2");
    saver->setText(kS2Shape, u"(-5,0)(5,0)");
    saver->setInt(kS2Interpolation, 1);
    for (const char* name : {"new.shp", "private.shp", "link.shp"})
    {
        saver->setText(kS2FileName, wide((elsewhere / name).string()));
        saver->setBool(kS2Save, true);
    }
    EXPECT_EQ(readFile(elsewhere / "new.shp"), "(-5,0)(5,0)\nITP=1");
    EXPECT_EQ(readFile(elsewhere / "private.shp"), "(-5,0)(5,0)\nITP=1");
    EXPECT_EQ(fs::status(elsewhere / "private.shp").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(elsewhere / "link.shp"));
    EXPECT_EQ(readFile(elsewhere / "linked.shp"), "(-5,0)(5,0)\nITP=1");
    fs::permissions(plugin, fs::perms::owner_all);
}
#endif

TEST(ShapeFileText, InterpolationIsTheCharacterAfterTheFirstMarker)
{
    EXPECT_EQ(interpolationOfShapeFile(u"x\nITP=3\nITP=1"), 3);
    EXPECT_EQ(interpolationOfShapeFile(u"x\nITP=31"), 3);
    EXPECT_EQ(interpolationOfShapeFile(u"x\nITP=-1"), -1);
    EXPECT_EQ(interpolationOfShapeFile(u"ITP=2"), -1);
}
