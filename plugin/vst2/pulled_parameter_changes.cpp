#include "plugin/vst2/pulled_parameter_changes.h"

#include <atomic>

using namespace vst3;

tresult PulledParameterChanges::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IParameterChanges>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void PulledParameterChanges::pull()
{
    if (!armed_)
    {
        return;
    }
    armed_ = false;
    // Pairs with the fence of a thread that queues changes and then posts a state read: either the
    // processor's begun block is seen by that thread (the read waits for a later block), or this
    // read of the transfer sees its changes.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    transfer_.transferChangesTo(changes_);
}

int32 PulledParameterChanges::getParameterCount()
{
    pull();
    return changes_.getParameterCount();
}

IParamValueQueue* PulledParameterChanges::getParameterData(int32 index)
{
    pull();
    return changes_.getParameterData(index);
}

IParamValueQueue* PulledParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    pull();
    return changes_.addParameterData(id, index);
}
