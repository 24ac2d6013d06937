#include "hosting/win32/win32_popup.h"
#include "hosting/win32/win32_window_backend.h"

#include "platform/windows/wide_text.h"

#include <objbase.h>
#include <shobjidl.h>

namespace VexaGuiHosting
{
using platform::windows::toUtf8;
using platform::windows::toWide;

namespace
{
// COM on this thread for as long as the chooser runs: a host that set it up already keeps its
// own apartment (a multi-threaded one too: the dialog still runs there).
class ComUse
{
public:
    ComUse() : owned_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    {
    }
    ~ComUse()
    {
        if (owned_)
            CoUninitialize();
    }
    ComUse(const ComUse&) = delete;
    ComUse& operator=(const ComUse&) = delete;

private:
    bool owned_;
};

template <class T> struct Released
{
    T* object = nullptr;
    ~Released()
    {
        if (object != nullptr)
            object->Release();
    }
};

// "Presets (*.xmlpreset;*.fxp)" with the pattern "*.xmlpreset;*.fxp"; "*" is every file.
std::wstring patternOf(const FileType& type)
{
    std::wstring pattern;
    for (const std::string& extension : type.extensions)
    {
        if (!pattern.empty())
            pattern += L';';
        pattern += extension == "*" ? std::wstring(L"*.*") : L"*." + toWide(extension);
    }
    return pattern.empty() ? std::wstring(L"*.*") : pattern;
}

// Runs the dialog; the chosen path, or none when it was cancelled or failed (`failed` then tells
// which).
std::optional<std::string> runDialog(const FileChooserRequest& request, HWND owner, ModalState& state,
                                     bool& failed)
{
    failed = true;
    Released<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(request.save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                reinterpret_cast<void**>(&dialog.object))))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog.object->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
    // A save names an existing file only once the user confirmed it, the default extension added
    // to a name that had none first, as the dialog does.
    options |= request.save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    dialog.object->SetOptions(options);

    std::vector<std::wstring> names, patterns;
    for (const FileType& type : request.types)
    {
        names.push_back(toWide(type.description));
        patterns.push_back(patternOf(type));
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    for (size_t i = 0; i < names.size(); ++i)
        specs.push_back({names[i].c_str(), patterns[i].c_str()});
    if (!specs.empty())
        dialog.object->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    if (!request.defaultExtension.empty())
        dialog.object->SetDefaultExtension(toWide(request.defaultExtension).c_str());
    if (!request.startFileName.empty())
        dialog.object->SetFileName(toWide(request.startFileName).c_str());
    if (!request.startFolder.empty())
    {
        Released<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(toWide(request.startFolder).c_str(), nullptr,
                                                  IID_IShellItem, reinterpret_cast<void**>(&folder.object))))
            dialog.object->SetFolder(folder.object);
    }
    failed = false;
    state.running = true;
    state.close = [d = dialog.object] { d->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED)); };
    const HRESULT shown = dialog.object->Show(owner);
    state.running = false;
    state.close = nullptr;
    if (FAILED(shown) || state.closed)
        return std::nullopt;
    Released<IShellItem> result;
    if (FAILED(dialog.object->GetResult(&result.object)))
        return std::nullopt;
    wchar_t* path = nullptr;
    if (FAILED(result.object->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return std::nullopt;
    std::string chosen = toUtf8(path);
    CoTaskMemFree(path);
    return chosen;
}
} // namespace

void Win32WindowBackend::startFileChooser(IChildWindow* owner, const FileChooserRequest& request,
                                          FileChooserDone done)
{
    const HWND ownerWindow = owner != nullptr ? reinterpret_cast<HWND>(owner->nativeHandle()) : nullptr;
    // Nothing holds it to close it: it ends when the user answers, as Windows' own dialogs do.
    auto state = std::make_shared<ModalState>();
    post(
        [state, ownerWindow, request, done = std::move(done)]
        {
            ComUse com;
            bool failed = false;
            std::optional<std::string> chosen = runDialog(request, topLevelOf(ownerWindow), *state, failed);
            if (failed)
                tellUser(ownerWindow, L"Files", L"No file chooser could be opened.");
            done(std::move(chosen));
        });
}

} // namespace VexaGuiHosting
