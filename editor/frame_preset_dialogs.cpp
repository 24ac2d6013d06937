#include "editor/frame_preset_dialogs.h"

#include "drawing/counted.h"
#include "sdk/mp_string.h"

#include <functional>
#include <utility>

namespace
{

// The completion of one dialog: holds the dialog until it answers (the host holds this callback
// meanwhile) and runs `routine` with the result while its owner is alive.
class DialogAnswer final : public vexa::drawing::RefCounted<vexa_gui::ICompletionCallback>
{
public:
    DialogAnswer(vexa::IMpUnknown* dialog, std::weak_ptr<bool> owner, std::function<void(int32_t)> routine)
        : dialog_(dialog), owner_(std::move(owner)), routine_(std::move(routine))
    {
    }

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        return vexa::drawing::answerQuery(this, iid, {vexa_gui::IID_ICompletionCallback}, out);
    }
    int32_t completed(int32_t result) override
    {
        // Once; the routine reads the dialog, which goes after it.
        const std::function<void(int32_t)> routine = std::exchange(routine_, nullptr);
        if (routine && !owner_.expired())
            routine(result);
        dropDialog();
        return vexa::MP_OK;
    }

private:
    ~DialogAnswer() override { dropDialog(); }
    void dropDialog()
    {
        if (dialog_ != nullptr)
            std::exchange(dialog_, nullptr)->release();
    }

    vexa::IMpUnknown* dialog_;
    std::weak_ptr<bool> owner_;
    std::function<void(int32_t)> routine_;
};

// Pops `dialog` up with a completion running `routine`; our own reference goes to the completion.
template <class Dialog>
void popUpWith(Dialog* dialog, const std::shared_ptr<bool>& alive, std::function<void(int32_t)> routine)
{
    auto* answer = new DialogAnswer(dialog, alive, std::move(routine));
    dialog->popUp(answer);
    answer->release(); // the dialog holds the completion until it answers
}

} // namespace

FramePresetDialogs::FramePresetDialogs(vexa_gui::IMpGraphicsHost& host) : host_(host) {}

void FramePresetDialogs::ChooseFile(bool save, const std::vector<FileType>& types,
                                    const std::string& startFolder, const std::string& startFileName,
                                    FileChosen done)
{
    void* made = nullptr;
    if (*alive_ || host_.newFileDialog(save ? 1 : 0, &made) != vexa::MP_OK || made == nullptr)
    {
        done(std::nullopt);
        return;
    }
    // Open until the routine below goes: answered, or dropped with the chooser.
    *alive_ = true;
    struct ChooserOpen
    {
        explicit ChooserOpen(std::weak_ptr<bool> open) : owner(std::move(open)) {}
        ChooserOpen(const ChooserOpen&) = delete;
        ChooserOpen& operator=(const ChooserOpen&) = delete;
        std::weak_ptr<bool> owner;
        ~ChooserOpen()
        {
            if (const std::shared_ptr<bool> open = owner.lock())
                *open = false;
        }
    };
    auto* dialog = static_cast<vexa_gui::IMpFileDialog*>(made);
    for (const FileType& type : types)
        dialog->appendFileType(type.extension.c_str(), type.description.c_str());
    dialog->setStartFolder(startFolder.c_str());
    dialog->setStartFileName(startFileName.c_str());
    popUpWith(dialog, alive_,
              [dialog, done = std::move(done), open = std::make_shared<ChooserOpen>(alive_)](int32_t result)
              {
                  vexa_sdk::MpString path;
                  if (result != vexa::MP_OK || dialog->chosenPath(&path) != vexa::MP_OK || path.str().empty())
                      done(std::nullopt);
                  else
                      done(path.str());
              });
}

void FramePresetDialogs::AskOkCancel(const std::string& message, Answered done)
{
    void* made = nullptr;
    if (host_.newOkCancelBox(0, &made) != vexa::MP_OK || made == nullptr)
    {
        done(Answer::kUnavailable);
        return;
    }
    auto* box = static_cast<vexa_gui::IMpOkCancelDialog*>(made);
    box->setMessage(message.c_str());
    popUpWith(box, alive_,
              [done = std::move(done)](int32_t result)
              { done(result == vexa::MP_OK ? Answer::kOk : Answer::kCancel); });
}

void FramePresetDialogs::ReportFailure(const std::string& message)
{
    void* made = nullptr;
    if (host_.newOkCancelBox(0, &made) != vexa::MP_OK || made == nullptr)
        return;
    auto* box = static_cast<vexa_gui::IMpOkCancelDialog*>(made);
    box->setMessage(message.c_str());
    popUpWith(box, alive_, [](int32_t) {}); // either button only closes the box
}
