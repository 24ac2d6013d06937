/*
 * Tests for the external file chooser. Checks the argument vectors built for zenity and kdialog,
 * then runs a fake zenity script found through PATH. PATH is changed for the run and restored
 * before the expectations.
 */
#include "hosting/external_file_chooser.h"

#include "platform/testing/temp_folder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

using namespace VexaGuiHosting;

namespace
{
FileChooserRequest presetSave()
{
    FileChooserRequest r;
    r.save = true;
    r.types = {{{"xmlpreset", "fxp"}, "Presets (*.xmlpreset,*.fxp)"}, {{"*"}, "All Files (*.*)"}};
    r.defaultExtension = "xmlpreset";
    r.startFolder = "/home/u";
    // Shell characters in the name test that it stays one argument.
    r.startFileName = "My; $(rm -rf x) preset";
    return r;
}

// Polls the chooser's descriptor in 50 ms steps until `done` reports the output complete.
void waitAll(int descriptor, const std::function<bool()>& done)
{
    while (!done())
    {
        pollfd p{descriptor, POLLIN, 0};
        poll(&p, 1, 50);
    }
}
} // namespace

TEST(ExternalFileChooser, NamesTravelAsSingleArguments)
{
    const auto commands = fileChooserCommands(presetSave());
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0],
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=/home/u/My; $(rm -rf x) preset",
                                        "--file-filter=Presets (*.xmlpreset,*.fxp) | *.xmlpreset *.fxp",
                                        "--file-filter=All Files (*.*) | *"}));
    EXPECT_EQ(commands[1],
              (std::vector<std::string>{"kdialog", "--getsavefilename", "/home/u/My; $(rm -rf x) preset",
                                        "*.xmlpreset *.fxp|Presets (*.xmlpreset,*.fxp)\n*|All Files (*.*)"}));
    FileChooserRequest option;
    option.startFileName = "-rf";
    // Without a start folder, kdialog's name argument gets a "./" prefix, so a leading dash is not
    // read as an option.
    EXPECT_EQ(fileChooserCommands(option)[1][2], "./-rf"); // never read as an option
}

TEST(ExternalFileChooser, RunsTheProgramAndAddsTheDefaultExtension)
{
    platform::testing_support::TempFolder folder;
    const std::string script = folder.path() + "/zenity";
    {
        std::ofstream out(script);
        // The script succeeds, printing a path without an extension, only when argument 2 is
        // --save, which is the save command's second argument. An open exits 1.
        out << "#!/bin/sh\nif [ \"$2\" = --save ]; then echo /tmp/chosen; else exit 1; fi\n";
    }
    chmod(script.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath != nullptr ? oldPath : "";
    setenv("PATH", folder.path().c_str(), 1);
    const auto chosen = runExternalFileChooser(presetSave(), waitAll);
    FileChooserRequest open = presetSave();
    open.save = false;
    // zenity started and exited 1, which reads as cancelled.
    const auto cancelled = runExternalFileChooser(open, waitAll);
    setenv("PATH", (folder.path() + "/none").c_str(), 1);
    // A PATH with a folder that does not exist, so neither program can start.
    const auto missing = runExternalFileChooser(presetSave(), waitAll);
    setenv("PATH", saved.c_str(), 1);
    // The save got the request's default extension appended.
    EXPECT_EQ(chosen, std::optional<std::string>("/tmp/chosen.xmlpreset"));
    EXPECT_FALSE(cancelled.has_value());
    EXPECT_FALSE(missing.has_value());
}
