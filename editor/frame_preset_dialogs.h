#pragma once
// FramePresetDialogs: the preset commands' file chooser and question box on the editor's drawing
// frame: the platform file chooser (IMpGraphicsHost::newFileDialog: the desktop's portal, zenity or
// kdialog) and the platform OK/Cancel box (newOkCancelBox), each opened without waiting and
// answering later from the host's run loop. A failure is told in an OK/Cancel box whose buttons
// only close it. Destroying it drops every answer still pending, so none reaches a controller whose
// editor has closed. [UI thread]

#include "plugin/controller/i_preset_dialogs.h"

#include "sdk/mp_gui_api.h"

#include <memory>

class FramePresetDialogs final : public IPresetDialogs
{
public:
    // `host` (the editor's frame) must outlive this object.
    explicit FramePresetDialogs(vexa_gui::IMpGraphicsHost& host);
    FramePresetDialogs(const FramePresetDialogs&) = delete;
    FramePresetDialogs& operator=(const FramePresetDialogs&) = delete;
    ~FramePresetDialogs() = default;

    // The extensions become the chooser's types in order; the chosen path is handed on as the
    // chooser gives it. One chooser at a time: while one is open, another asked for is not opened
    // and its answer is none, at once. No chooser: the answer is none, at once.
    void ChooseFile(bool save, const std::vector<FileType>& types, const std::string& startFolder,
                    const std::string& startFileName, FileChosen done) override;
    // No box: kUnavailable, at once.
    void AskOkCancel(const std::string& message, Answered done) override;
    void ReportFailure(const std::string& message) override;

private:
    vexa_gui::IMpGraphicsHost& host_;
    // Answers hold it weakly: once it is gone, an answer that arrives is dropped. It holds whether a
    // file chooser is open.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(false);
};
