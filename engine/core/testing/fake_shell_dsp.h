#pragma once
// A small runtime shell for unit tests: a DSP-to-controller queue the test provides, persistent
// values and a latency table kept in memory, and counters for the requests the real shell acts on.

#include "engine/core/i_ts_shell_dsp.h"

#include <map>
#include <utility>
#include <vector>

class FakeShellDsp : public ITsShellDsp
{
public:
    IWriteableQue* GuiQueue() override { return guiQueue; }
    void ServiceGuiToDspQueue() override { ++guiToDspServices; }
    void ServiceDspToGui(int32_t sampleFrames, int32_t interval) override { ++dspToGuiServices; }
    void QueueClientForSend(QueClient* client) override;
    void EnableTransportUpdates() override { transportWanted = true; }
    // The name with "." and the default extension when it has no extension, behind the plug-in
    // folder when it is not absolute.
    void ResolveFileName(std::u16string& out, const std::u16string& name,
                         const std::u16string& defaultExtension) override;
    void PluginFolder(std::u16string& out) override { out = pluginFolder; }
    void ShellText(std::u16string& out) override { out.clear(); }
    void RequestReload() override { ++reloadRequests; }
    void GetPersistentValue(ByteView& out, int32_t containerHandle, int32_t hostControl,
                            ByteView defaultValue) override;
    bool SetPersistentValue(int32_t containerHandle, int32_t hostControl, ByteView value) override;
    void Reserved11() override {}
    int32_t Reserved12() override { return 0; }
    std::unordered_map<int32_t, int32_t>& LatencyTable() override { return latencies; }
    void Reserved14() override {}

    IWriteableQue* guiQueue = nullptr;
    std::u16string pluginFolder = u"/plugins/";
    int guiToDspServices = 0;
    int dspToGuiServices = 0;
    int reloadRequests = 0;
    bool transportWanted = false;
    std::vector<QueClient*> queuedClients; // each once, in queuing order
    std::unordered_map<int32_t, int32_t> latencies;

private:
    std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> persistent_;
};
