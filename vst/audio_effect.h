#pragma once
// AudioEffect: the processor base with audio and event bus lists, the controller class id and the
// processing setup. Subclasses add their buses in initialize and implement process.

#include "vst/component_base.h"
#include "vst/processor.h"

#include <string>
#include <vector>

namespace vst3
{

// One bus of a component. Audio buses take their channel count from the arrangement.
struct Bus
{
    std::u16string name;
    BusType busType = kMain;
    uint32 flags = BusInfo::kDefaultActive;
    bool active = false;
    SpeakerArrangement arrangement = SpeakerArr::kEmpty; // audio buses
    int32 channelCount = 0;                              // event buses
};

class AudioEffect : public ComponentBase, public IComponent, public IAudioProcessor
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    tresult initialize(FUnknown* context) override;
    // Removes every bus, then releases the host context.
    tresult terminate() override;

    // IComponent
    // kResultFalse while no controller class has been set.
    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(IoMode mode) override;
    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult setActive(TBool state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;

    // IAudioProcessor
    // Sets the arrangements of the first numIns input and numOuts output buses; kResultFalse when
    // more are given than there are buses.
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    // 32-bit samples only.
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    // Stores the setup; refused, keeping the previous one, when its sample size cannot be processed
    // or its sample rate is not a positive finite number.
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    uint32 getTailSamples() override;

    void setControllerClass(const char8* classId);
    const ProcessSetup& processSetup() const { return processSetup_; }

protected:
    AudioEffect() = default;

    void addAudioInput(std::u16string name, SpeakerArrangement arr, BusType type = kMain,
                       uint32 flags = BusInfo::kDefaultActive);
    void addAudioOutput(std::u16string name, SpeakerArrangement arr, BusType type = kMain,
                        uint32 flags = BusInfo::kDefaultActive);
    void addEventInput(std::u16string name, int32 channels = 16, BusType type = kMain,
                       uint32 flags = BusInfo::kDefaultActive);
    void addEventOutput(std::u16string name, int32 channels = 16, BusType type = kMain,
                        uint32 flags = BusInfo::kDefaultActive);

    // The bus list of a media type and direction, or null for an unknown one.
    std::vector<Bus>* busList(MediaType type, BusDirection dir);

private:
    std::vector<Bus> audioInputs_, audioOutputs_, eventInputs_, eventOutputs_;
    Uid controllerClass_{};
    bool hasControllerClass_ = false;
    // Until the host calls setupProcessing: real time, 32-bit, 1024 samples at 44100 Hz.
    ProcessSetup processSetup_{kRealtime, kSample32, 1024, 44100.0};
};

} // namespace vst3
