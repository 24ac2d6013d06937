/*
 * Answers shell requests from memory: a queue list without duplicates, file names resolved against
 * pluginFolder, and persistent values kept per (container handle, host control).
 */
#include "engine/core/testing/fake_shell_dsp.h"

#include <algorithm>

void FakeShellDsp::QueueClientForSend(QueClient* client)
{
    if (std::find(queuedClients.begin(), queuedClients.end(), client) == queuedClients.end())
        queuedClients.push_back(client);
}

void FakeShellDsp::ResolveFileName(std::u16string& out, const std::u16string& name,
                                   const std::u16string& defaultExtension)
{
    out = name;
    const auto slash = out.rfind(u'/');
    const auto dot = out.rfind(u'.');
    // A dot counts as an extension only after the last slash, so "a.b/c" gets the default
    // extension added.
    const bool hasExtension = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    if (!hasExtension && !defaultExtension.empty())
        out += u"." + defaultExtension;
    // Relative names go behind pluginFolder: "x" with extension "wav" becomes "/plugins/x.wav"
    // with the default folder.
    if (out.empty() || out.front() != u'/')
        out = pluginFolder + out;
}

void FakeShellDsp::GetPersistentValue(ByteView& out, int32_t containerHandle, int32_t hostControl,
                                      ByteView defaultValue)
{
    auto [it, added] =
        persistent_.try_emplace({containerHandle, hostControl}, defaultValue.begin(), defaultValue.end());
    // A first read stores the default and answers it.
    out = added ? defaultValue : ByteView(it->second);
}

bool FakeShellDsp::SetPersistentValue(int32_t containerHandle, int32_t hostControl, ByteView value)
{
    auto [it, added] = persistent_.try_emplace({containerHandle, hostControl});
    // A new key counts as a change even when the value written is empty.
    const bool changed =
        added || !std::equal(it->second.begin(), it->second.end(), value.begin(), value.end());
    it->second.assign(value.begin(), value.end());
    return changed;
}
