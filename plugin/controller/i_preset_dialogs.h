#pragma once
// The file dialog and the question box that the preset commands use. The editor offers them while
// it is open (MpController::SetPresetDialogs); without them the commands that need one do nothing.
// Both are modal: each call returns once the user has answered. [UI thread]

#include <optional>
#include <string>
#include <vector>

class IPresetDialogs
{
public:
    struct FileType
    {
        std::string extension; // without the dot; "*" for every file
        std::string description;
    };
    enum class Answer
    {
        kOk,
        kCancel,
        kUnavailable, // no box could be shown
    };

    // A file to open (`save` false) or to save to, starting at `startFolder` / `startFileName`
    // (UTF-8). The chosen path, or nothing when the user cancelled or no dialog could be shown.
    virtual std::optional<std::string> ChooseFile(bool save, const std::vector<FileType>& types,
                                                  const std::string& startFolder,
                                                  const std::string& startFileName) = 0;
    // An OK / Cancel question.
    virtual Answer AskOkCancel(const std::string& message) = 0;
    // Tells the user that something they asked for failed (a preset or bank that was not written).
    virtual void ReportFailure(const std::string& message) = 0;

protected:
    ~IPresetDialogs() = default;
};
