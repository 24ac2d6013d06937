/*
 * Completes file names through the host's older interface, reached by querying the newer one. Each
 * completion goes through expandFilePath into a fixed 500-character buffer. pluginFolderOf
 * completes a bare probe name the same way and keeps the folder of the result.
 */
#include "packs/shapers/files/shape_file_names.h"

#include "engine/util/utf8.h"
#include "platform/paths.h"

namespace
{
constexpr int32_t kCompletedLength = 500;

// The host's older interface, which completes file names; null when it has none.
vexa::IMpUserInterfaceHost* legacyHostOf(vexa::IMpUserInterfaceHost2* host)
{
    // complete releases the reference this query returns, so each pointer handed back here must go
    // to complete exactly once.
    void* legacy = nullptr;
    if (host == nullptr || host->queryInterface(vexa::IID_IMpUserInterfaceHost, &legacy) != vexa::MP_OK)
        return nullptr;
    return static_cast<vexa::IMpUserInterfaceHost*>(legacy);
}

// Completes `name`; false when the host has the interface but cannot complete the name.
bool complete(vexa::IMpUserInterfaceHost* legacy, const std::u16string& name, std::u16string& out)
{
    char16_t buffer[kCompletedLength] = {};
    const int32_t result = legacy->expandFilePath(name.c_str(), kCompletedLength, buffer);
    legacy->release();
    if (result != vexa::MP_OK)
        return false;
    // Terminates the text even when the host fills all 500 characters.
    buffer[kCompletedLength - 1] = 0;
    out = buffer;
    return true;
}
} // namespace

std::u16string completeFileName(vexa::IMpUserInterfaceHost2* host, const std::u16string& name)
{
    vexa::IMpUserInterfaceHost* legacy = legacyHostOf(host);
    if (legacy == nullptr)
        return name;
    std::u16string completed;
    return complete(legacy, name, completed) ? completed : std::u16string();
}

std::string pluginFolderOf(vexa::IMpUserInterfaceHost2* host)
{
    vexa::IMpUserInterfaceHost* legacy = legacyHostOf(host);
    std::u16string probe;
    // A name without a folder completes into the plug-in's folder, so the folder of the completed
    // "shape" is that folder.
    if (legacy == nullptr || !complete(legacy, u"shape", probe))
        return {};
    const std::string completed = narrowUtf8Path(probe);
    const std::string folder = platform::folderOfPath(completed);
    // A relative answer gives the same empty result as a failed completion.
    if (!platform::isAbsolutePath(completed) || !platform::isAbsolutePath(folder))
        return {};
    return folder;
}
