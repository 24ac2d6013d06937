#pragma once
// MyVstPluginFactory: the plug-in factory hosts reach through GetPluginFactory (and the VST 2.4
// entry through the same object). It describes the processor and controller classes from the
// factory document and creates them through creation functions that the plug-in registers.

#include "plugin/factory/factory_document.h"
#include "vst/factory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class MyVstPluginFactory final : public vst3::IPluginFactory3
{
public:
    // Makes a processor told the controller class id (16 bytes) and the latency mode; the result
    // carries its creation reference, or is null.
    using ProcessorCreator = vst3::FUnknown* (*)(const vst3::char8* controllerClassId, int32_t latencyMode);
    // Makes an edit controller; the result carries its creation reference, or is null.
    using ControllerCreator = vst3::FUnknown* (*)();

    // `loadDocument` answers the factory document's text; it runs once, at the first operation.
    explicit MyVstPluginFactory(std::function<std::string()> loadDocument);
    ~MyVstPluginFactory();
    MyVstPluginFactory(const MyVstPluginFactory&) = delete;
    MyVstPluginFactory& operator=(const MyVstPluginFactory&) = delete;

    // FUnknown: the factory counts no references (addRef and release answer 1).
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }

    // IPluginFactory, IPluginFactory2, IPluginFactory3. [any host thread]
    vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override;
    vst3::int32 countClasses() override;
    // Index 0 is the processor, 1 the controller; other indexes answer kInvalidArgument and leave
    // the record untouched.
    vst3::tresult getClassInfo(vst3::int32 index, vst3::PClassInfo* info) override;
    vst3::tresult getClassInfo2(vst3::int32 index, vst3::PClassInfo2* info) override;
    vst3::tresult getClassInfoUnicode(vst3::int32 index, vst3::PClassInfoW* info) override;
    // A processor when `iid` is IComponent's or `cid` is the processor's class id, otherwise an
    // edit controller, whatever the class id; then its `iid` face. kNoInterface and null when the
    // object is not made or lacks that face.
    vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid, void** obj) override;
    // Keeps the host's context (where a Linux plug-in finds the host's run loop).
    vst3::tresult setHostContext(vst3::FUnknown* context) override;

    // The seam through which the plug-in's processor and controller classes join the factory:
    // the plug-in binary registers them when it loads. Without a registration the creation fails.
    // [any thread]
    void RegisterProcessor(ProcessorCreator create) { processorCreator_.store(create); }
    void RegisterController(ControllerCreator create) { controllerCreator_.store(create); }

    // The VST 2.4 unique id of the processor class id (see Vst2UniqueIdOf).
    int32_t GetVst2UniqueId();
    // From the id's 16 bytes in the Windows field order (first field and the two 16-bit fields
    // little-endian, then the last eight bytes): four bytes starting at 0x41 each, byte i of the
    // id added to byte i mod 4 modulo 256, read as a little-endian 32-bit value. Ids, and so VST
    // 2.4 presets, agree with builds for other systems.
    static int32_t Vst2UniqueIdOf(const vst3::char8* classId);

    int32_t GetPluginId();
    std::string GetVendorName();
    std::string GetPluginName();
    // The name of output bus `busIndex`: that item of the outputNames list, else "AudioOutput".
    std::u16string GetOutputBusName(int32_t busIndex);
    // Every setting of the factory document (read on first use, then unchanged).
    const FactorySettings& Settings();

    // True when the plug-in was entered through its VST 2.4 entry, which marks it so.
    bool IsVst2Wrapped() const { return vst2Wrapped_.load(); }
    void MarkVst2Wrapped() { vst2Wrapped_.store(true); }

    // The context given to setHostContext (one reference for the caller), or null. [any thread]
    vst3::Ptr<vst3::FUnknown> HostContext();
    // Lets go of the host's context; the module's exit calls it while the host still lives.
    void DropHostContext();

private:
    // Reads the factory document once per object (thread-safe).
    void LoadSettings();
    // Fills the fields shared by the three class-info records; false for an index out of range.
    bool ClassBasics(vst3::int32 index, vst3::char8* cid, vst3::int32& cardinality, vst3::char8* category);

    std::function<std::string()> loadDocument_;
    std::once_flag loaded_;
    FactorySettings settings_;
    std::atomic<ProcessorCreator> processorCreator_{nullptr};
    std::atomic<ControllerCreator> controllerCreator_{nullptr};
    std::atomic<bool> vst2Wrapped_{false};
    std::mutex contextMutex_;
    vst3::Ptr<vst3::FUnknown> hostContext_;
};

// The process-wide factory, built on first use (thread-safe) from the embedded "factory.ts.xml"
// and kept past static destruction (platform/process_wide.h).
MyVstPluginFactory& pluginFactory();
