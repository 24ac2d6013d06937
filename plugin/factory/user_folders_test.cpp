/*
 * On Linux these tests check the user-dirs parsing and the preset folder layout with fixed inputs.
 * On Windows they check the preset folder layout and the shape of the real known folders.
 */
#include "plugin/factory/user_folders.h"

#include <gtest/gtest.h>

namespace
{

#ifndef _WIN32
TEST(UserFolders, DocumentsFolderComesFromTheUserDirsFile)
{
    // The documents line is indented and comes after a comment and another key, so the scan has to
    // skip both and strip the leading blanks.
    const char* text =
        "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(documentsFolderFromUserDirs(text, "/home/u"), "/home/u/Dokumente/");
    EXPECT_EQ(documentsFolderFromUserDirs("XDG_DOCUMENTS_DIR=\"/srv/docs/\"", "/home/u"), "/srv/docs/");
    // "$HOME" with nothing after it expands to the home folder itself, which then gets its slash.
    EXPECT_EQ(documentsFolderFromUserDirs("XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"), "/home/u/");
}

TEST(UserFolders, DocumentsFolderFallsBackToHome)
{
    EXPECT_EQ(documentsFolderFromUserDirs("", "/home/u"), "/home/u/");
    EXPECT_EQ(documentsFolderFromUserDirs("XDG_DOCUMENTS_DIR=\"relative\"", "/home/u"), "/home/u/");
    // "$HOMEX" is not the "$HOME" prefix, so the value stays relative and the home folder is used.
    EXPECT_EQ(documentsFolderFromUserDirs("XDG_DOCUMENTS_DIR=\"$HOMEX/d\"", "/home/u"), "/home/u/");
}

TEST(UserFolders, UserPresetFolderFollowsTheLinuxHostConvention)
{
    EXPECT_EQ(userPresetFolder("/home/u", "Brindlewood", "Halvane 64X"),
              "/home/u/.vst3/presets/Brindlewood/Halvane 64X/");
    // A separator inside a name becomes "_".
    EXPECT_EQ(userPresetFolder("/home/u", "A/B", "C"), "/home/u/.vst3/presets/A_B/C/");
}
#else
TEST(UserFolders, UserPresetFolderFollowsTheWindowsHostConvention)
{
    EXPECT_EQ(userPresetFolder("C:\\Users\\u\\Documents", "Brindlewood", "Halvane 64X"),
              "C:\\Users\\u\\Documents\\VST3 Presets\\Brindlewood\\Halvane 64X\\");
    EXPECT_EQ(userPresetFolder("D:\\Docs", "A/B", "C\\D"), "D:\\Docs\\VST3 Presets\\A_B\\C_D\\");
}

TEST(UserFolders, FoldersAreTheUsersKnownFoldersEndingInABackslash)
{
    const std::string documents = documentsFolder();
    ASSERT_GE(documents.size(), 4u);
    EXPECT_EQ(documents.back(), '\\');
    // The preset root is the documents folder without its last backslash.
    EXPECT_EQ(presetRootFolder() + "\\", documents);
    EXPECT_EQ(documents[1], ':'); // a drive letter's path
    EXPECT_NE(homeFolder().back(), '\\');
}
#endif

} // namespace
