#pragma once
// Vexa_Win_FileDialog: the open or save file chooser behind IMpGraphicsHost::newFileDialog. File
// types are offered in the order appended; the default extension is the first extension of the
// first type that names one (the type the chooser shows first). Names and paths of any length (no
// fixed buffer). Counted. [UI thread]

#include "hosting/drawing_frame.h"
#include "hosting/i_window_backend.h"

#include "drawing/counted.h"
#include "sdk/mp_gui_api.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VexaGuiHosting
{

class Vexa_Win_FileDialog final : public vexa::drawing::RefCounted<vexa_gui::IMpFileDialog>
{
public:
    // `kind` 0 opens a file, any other value saves one.
    Vexa_Win_FileDialog(std::shared_ptr<FrameLink> owner, int32_t kind);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    // `extensions` is a comma-separated list ("xmlpreset,fxp"; "*" every file). An empty
    // description becomes "All Files" for "*", else the extension text and " Files".
    int32_t appendFileType(const char* extensions, const char* description) override;
    int32_t setStartFileName(const char* name) override;
    int32_t setStartFolder(const char* path) override;
    // Opens the chooser and returns 0 at once, without waiting for it; the callback hears later (on
    // the UI thread) 0 with the chosen path, or -3 (the path keeps its previous value) when the
    // chooser was cancelled or could not run. The dialog and the callback are kept alive until then.
    int32_t popUp(vexa_gui::ICompletionCallback* callback) override;
    // Queries `out` for vexa::IString and assigns the path to it; -2 when it is none (or null).
    int32_t chosenPath(vexa::IString* out) override;

    // What popUp asks the window backend for: each type's description as offered
    // ("Presets (*.xmlpreset,*.fxp)") with its extensions, and the default extension.
    FileChooserRequest request() const;

private:
    std::shared_ptr<FrameLink> owner_;
    int32_t kind_;
    std::u16string startFileName_;
    std::u16string startFolder_;
    std::string chosenPath_;
    std::vector<std::pair<std::string, std::string>> types_; // extension text, description
};

} // namespace VexaGuiHosting
