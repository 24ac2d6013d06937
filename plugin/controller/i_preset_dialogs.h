#pragma once
// The file chooser and the question box that the preset commands use. The editor offers them while
// it is open (MpController::SetPresetDialogs); without them the commands that need one do nothing.
// Neither blocks the UI thread: each call returns at once and its answer runs later, on the UI
// thread, from the host's run loop (an implementation that knows the answer at once may run it
// before the call returns). An answer never runs after the object that was asked is gone: closing
// the editor drops the answers still pending. [UI thread]

#include <functional>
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
    // The chosen path (UTF-8), or nothing when the user cancelled or no chooser could run.
    using FileChosen = std::function<void(std::optional<std::string> path)>;
    using Answered = std::function<void(Answer answer)>;

    // A file to open (`save` false) or to save to, starting at `startFolder` / `startFileName`
    // (UTF-8).
    virtual void ChooseFile(bool save, const std::vector<FileType>& types, const std::string& startFolder,
                            const std::string& startFileName, FileChosen done) = 0;
    // An OK / Cancel question.
    virtual void AskOkCancel(const std::string& message, Answered done) = 0;
    // Tells the user that something they asked for failed (a preset or bank that was not written).
    virtual void ReportFailure(const std::string& message) = 0;

protected:
    ~IPresetDialogs() = default;
};
