#pragma once
// The handles by which queue messages reach modules, parameters and the master. A handle already
// taken keeps its first object; dynamic handles, for objects the engine makes, count down from
// the first one. Not locked: its owner calls it from one thread at a time.

#include "engine/events/dsp_msg_target.h"

#include <cstdint>
#include <map>

class HandleTable
{
public:
    explicit HandleTable(int32_t firstDynamicHandle) : nextDynamicHandle_(firstDynamicHandle) {}

    // Stamps `object` with `handle` unless the handle is taken.
    void Register(dsp_msg_target* object, int32_t handle)
    {
        if (handles_.emplace(handle, object).second)
            object->handle = handle;
    }
    void RegisterDynamic(dsp_msg_target* object) { Register(object, nextDynamicHandle_--); }
    void Unregister(int32_t handle) { handles_.erase(handle); }
    // Null for a handle nobody holds.
    dsp_msg_target* Find(int32_t handle) const
    {
        const auto it = handles_.find(handle);
        return it == handles_.end() ? nullptr : it->second;
    }

private:
    std::map<int32_t, dsp_msg_target*> handles_;
    int32_t nextDynamicHandle_;
};
