#pragma once
// MonoBusBlock: what a host prepares once for a processor whose audio buses are all mono: a buffer
// per channel, the bus records pointing at them, the parameter-change and event lists, a transport
// record and the ProcessData that joins them. Nothing moves after construction, so process() can be
// called with `data` block after block without the host allocating.

#include "vst/host_process_data.h"
#include "vst/processor.h"

#include <vector>

namespace host
{

struct MonoBusBlock
{
    struct Capacities
    {
        vst3::int32 inputParameters = 16;
        vst3::int32 outputParameters = 16;
        vst3::int32 pointsPerParameter = 16;
        vst3::int32 events = 16;
    };

    // `channels` mono input buses and as many mono output buses of `blockSize` samples, silent.
    MonoBusBlock(vst3::int32 channels, vst3::int32 blockSize, double sampleRate, Capacities capacities);
    MonoBusBlock(const MonoBusBlock&) = delete;
    MonoBusBlock& operator=(const MonoBusBlock&) = delete;

    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<float*> inPointers;
    std::vector<float*> outPointers;
    std::vector<vst3::AudioBusBuffers> inBuses;
    std::vector<vst3::AudioBusBuffers> outBuses;
    vst3::Ptr<vst3::ParameterChanges> inChanges;
    vst3::Ptr<vst3::ParameterChanges> outChanges;
    vst3::Ptr<vst3::EventList> events;
    vst3::ProcessContext context{};
    vst3::ProcessData data{};
};

} // namespace host
