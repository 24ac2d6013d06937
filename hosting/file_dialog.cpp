/*
 * Gathers file types, a start name and a start folder, then hands them as one FileChooserRequest
 * to the window backend of the frame that made the dialog. Types stay as raw UTF-8 text until
 * request() splits each extension list and builds the offered descriptions. popUp returns before
 * the answer, and the backend's completion writes chosenPath_ only when a path came.
 */
#include "hosting/file_dialog.h"

#include "hosting/modal_owner.h"

#include "engine/util/enum_list.h"
#include "engine/util/utf8.h"

#include <memory>

namespace VexaGuiHosting
{

Vexa_Win_FileDialog::Vexa_Win_FileDialog(std::shared_ptr<FrameLink> owner, int32_t kind)
    : owner_(std::move(owner)), kind_(kind)
{
}

int32_t Vexa_Win_FileDialog::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return vexa::drawing::answerQuery(this, iid, {vexa_gui::IID_IMpFileDialog}, out);
}

int32_t Vexa_Win_FileDialog::appendFileType(const char* extensions, const char* description)
{
    // Null arguments count as empty text, so a null description also gets a generated one.
    std::string ext = extensions != nullptr ? extensions : "";
    std::string desc = description != nullptr ? description : "";
    if (desc.empty())
        desc = (ext == "*" ? std::string("All") : ext) + " Files";
    types_.emplace_back(std::move(ext), std::move(desc));
    return 0;
}

int32_t Vexa_Win_FileDialog::setStartFileName(const char* name)
{
    startFileName_ = decodeUtf8(name);
    return 0;
}

int32_t Vexa_Win_FileDialog::setStartFolder(const char* path)
{
    startFolder_ = decodeUtf8(path);
    return 0;
}

FileChooserRequest Vexa_Win_FileDialog::request() const
{
    FileChooserRequest r;
    r.save = kind_ != 0;
    for (const auto& [extensionText, description] : types_)
    {
        FileType type;
        const std::u16string extensions = decodeUtf8(extensionText);
        EnumListIterator it(extensions);
        for (it.First(); !it.IsDone(); it.Next())
            type.extensions.push_back(encodeUtf8(it.CurrentText()));
        std::string patterns;
        for (const std::string& e : type.extensions)
            patterns += (patterns.empty() ? "*." : ",*.") + e;
        type.description = description + " (" + patterns + ")";
        r.types.push_back(std::move(type));
    }
    // The first type's first extension, the type the chooser shows first, passing over "every file"
    // types: "*" is no extension.
    for (auto type = r.types.begin(); type != r.types.end() && r.defaultExtension.empty(); ++type)
    {
        // Only the front extension is checked, so a type listed as "*,fxp" is passed over whole.
        if (!type->extensions.empty() && type->extensions.front() != "*")
            r.defaultExtension = type->extensions.front();
    }
    r.startFileName = encodeUtf8(startFileName_);
    r.startFolder = encodeUtf8(startFolder_);
    return r;
}

int32_t Vexa_Win_FileDialog::popUp(vexa_gui::ICompletionCallback* callback)
{
    // The guard keeps this dialog and the callback alive until the chooser answers.
    auto guard = std::make_shared<PopUpGuard>(this, callback);
    // With no frame left, the callback hears a cancel at once and no chooser is asked for; a frame
    // without a window still gets a chooser, with a null owner.
    auto owner = modalOwner(owner_);
    if (!owner)
    {
        guard->complete(vexa::MP_CANCEL);
        return 0;
    }
    owner->backend->startFileChooser(owner->window, request(),
                                     [this, guard](std::optional<std::string> path)
                                     {
                                         if (path)
                                             chosenPath_ = std::move(*path);
                                         guard->complete(path ? vexa::MP_OK : vexa::MP_CANCEL);
                                     });
    return 0;
}

int32_t Vexa_Win_FileDialog::chosenPath(vexa::IString* out)
{
    return assignToString(out, chosenPath_);
}

} // namespace VexaGuiHosting
