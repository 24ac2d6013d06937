/*
 * Checks the external file chooser in three ways. It tests the argument vectors built for zenity
 * and kdialog, and it runs a script named zenity found through PATH. It also tests
 * withDefaultExtension, both on plain strings and on real folder entries.
 */
#include "hosting/x11/external_file_chooser.h"

#include "platform/testing/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

using namespace VexaGuiHosting;

namespace
{
// This save request has a start name full of shell syntax, and that name must reach each program
// unchanged inside one argument.
FileChooserRequest presetSave()
{
    FileChooserRequest r;
    r.save = true;
    r.types = {{{"vstpreset", "fxp"}, "Presets (*.vstpreset,*.fxp)"}, {{"*"}, "All Files (*.*)"}};
    r.defaultExtension = "vstpreset";
    r.startFolder = "/home/u";
    r.startFileName = "My; $(rm -rf x) preset";
    return r;
}

} // namespace

TEST(ExternalFileChooser, NamesTravelAsSingleArguments)
{
    const auto commands = fileChooserCommands(presetSave(), 0);
    // runExternalFileChooser tries the vectors in this order, so zenity must come first and
    // kdialog second.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0],
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=/home/u/My; $(rm -rf x) preset",
                                        "--file-filter=Presets (*.vstpreset,*.fxp) | *.vstpreset *.fxp",
                                        "--file-filter=All Files (*.*) | *"}));
    EXPECT_EQ(commands[1],
              (std::vector<std::string>{"kdialog", "--getsavefilename", "/home/u/My; $(rm -rf x) preset",
                                        "*.vstpreset *.fxp|Presets (*.vstpreset,*.fxp)\n*|All Files (*.*)"}));
    FileChooserRequest option;
    option.startFileName = "-rf";
    // With no start folder, kdialog gets the bare name prefixed with "./", so a name starting with
    // "-" is read as a path.
    EXPECT_EQ(fileChooserCommands(option, 0)[1][2], "./-rf"); // never read as an option
    // 0x2a00001 is 44040193 in decimal. Zenity takes it joined with "=", while kdialog takes it as
    // a separate argument before the mode.
    const auto attached = fileChooserCommands(option, 0x2a00001);
    EXPECT_EQ(attached[0][2], "--attach=44040193");
    EXPECT_EQ(attached[1],
              (std::vector<std::string>{"kdialog", "--attach", "44040193", "--getopenfilename", "./-rf"}));
}

TEST(ExternalFileChooser, RunsTheProgramAndReadsItsAnswer)
{
    platform::testing_support::TempFolder folder;
    const std::string script = folder.path() + "/zenity";
    {
        std::ofstream out(script);
        // The script answers only a save, where its second argument is "--save". An open request
        // makes it exit 1 with nothing printed, which reads as Cancelled.
        out << "#!/bin/sh\nif [ \"$2\" = --save ]; then echo /tmp/chosen; else exit 1; fi\n";
    }
    chmod(script.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath != nullptr ? oldPath : "";
    const std::atomic<bool> stop{false};
    setenv("PATH", folder.path().c_str(), 1);
    const auto chosen = runExternalFileChooser(presetSave(), 0, stop);
    FileChooserRequest open = presetSave();
    open.save = false;
    const auto cancelled = runExternalFileChooser(open, 0, stop);
    // Neither program can be found in a folder that does not exist, so nothing starts and the
    // outcome is Unavailable.
    setenv("PATH", (folder.path() + "/none").c_str(), 1);
    const auto missing = runExternalFileChooser(presetSave(), 0, stop);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(chosen.kind, ChooserOutcome::Kind::Chosen);
    EXPECT_EQ(chosen.path, "/tmp/chosen"); // as printed: the default extension is added later
    EXPECT_EQ(cancelled.kind, ChooserOutcome::Kind::Cancelled);
    EXPECT_EQ(missing.kind, ChooserOutcome::Kind::Unavailable);
}

TEST(ExternalFileChooser, TheDefaultExtensionGoesOnASavedNameWithoutOne)
{
    FileChooserRequest save = presetSave();
    FileChooserRequest open = presetSave();
    open.save = false;
    // Nothing exists at "/a/name", so lstat fails and only the extension test decides.
    EXPECT_EQ(withDefaultExtension(save, "/a/name"), "/a/name.vstpreset");
    EXPECT_EQ(withDefaultExtension(save, "/a/name.fxp"), "/a/name.fxp");
    // Here the slash is at 4 and the dot at 5, and 5 is not greater than 5. A dot right after the
    // slash starts a hidden name, not an extension, so ".vstpreset" is added.
    EXPECT_EQ(withDefaultExtension(save, "/a.b/.hidden"), "/a.b/.hidden.vstpreset");
    // An open request never gets the extension.
    EXPECT_EQ(withDefaultExtension(open, "/a/name"), "/a/name");

    // A folder or a link the user chose keeps its name: the save then says what is there rather
    // than writing a file beside it. A regular file without an extension gets one, as any new name.
    platform::testing_support::TempFolder folder;
    const std::string sub = folder.path() + "/Sub";
    const std::string nowhere = folder.path() + "/Nowhere";
    const std::string plain = folder.path() + "/Plain";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    // lstat looks at the link itself, so even a link to a missing file is not a regular file and
    // keeps its name.
    ASSERT_EQ(symlink((folder.path() + "/missing").c_str(), nowhere.c_str()), 0);
    std::ofstream(plain) << "x";
    EXPECT_EQ(withDefaultExtension(save, sub), sub);
    EXPECT_EQ(withDefaultExtension(save, nowhere), nowhere);
    EXPECT_EQ(withDefaultExtension(save, plain), plain + ".vstpreset");
}
