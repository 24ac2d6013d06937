/*
 * Builds a fixed processing block. It holds one buffer per channel, the pointer arrays into those
 * buffers, one-channel bus records, parameter-change and event lists sized in advance, and a
 * ProcessData that points at all of these members.
 */
#include "vst/host/mono_bus_block.h"

namespace host
{
using namespace vst3;

MonoBusBlock::MonoBusBlock(int32 channels, int32 blockSize, double sampleRate, Capacities capacities)
    : in(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(blockSize))),
      out(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(blockSize))),
      inChanges(Ptr<ParameterChanges>::adopt(
          new ParameterChanges(capacities.inputParameters, capacities.pointsPerParameter))),
      outChanges(Ptr<ParameterChanges>::adopt(
          new ParameterChanges(capacities.outputParameters, capacities.pointsPerParameter))),
      events(Ptr<EventList>::adopt(new EventList(capacities.events)))
{
    // Every pointer is pushed before any bus record takes an element's address. A later push could
    // reallocate inPointers and leave the earlier records pointing at freed storage.
    for (std::size_t c = 0; c < in.size(); ++c)
    {
        inPointers.push_back(in[c].data());
        outPointers.push_back(out[c].data());
    }
    for (std::size_t c = 0; c < in.size(); ++c)
    {
        // Each bus has one channel, silence flags of 0, and the address of that channel's single
        // buffer pointer.
        inBuses.push_back({1, 0, {&inPointers[c]}});
        outBuses.push_back({1, 0, {&outPointers[c]}});
    }
    // Only the sample rate is set. The rest of the transport record stays zeroed, as `context{}`
    // left it.
    context.sampleRate = sampleRate;

    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = blockSize;
    data.numInputs = channels;
    data.numOutputs = channels;
    data.inputs = inBuses.data();
    data.outputs = outBuses.data();
    data.inputParameterChanges = inChanges.get();
    data.outputParameterChanges = outChanges.get();
    data.inputEvents = events.get();
    data.processContext = &context;
}

} // namespace host
