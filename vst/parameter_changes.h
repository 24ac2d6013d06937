#pragma once
// Parameter changes of one process call: one queue of (sample offset, normalised value) points
// per changed parameter.

#include "vst/unknown.h"

namespace vst3
{

using ParamID = uint32;
using ParamValue = double; // normalised, 0 to 1

struct IParamValueQueue : FUnknown
{
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

    static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

struct IParameterChanges : FUnknown
{
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // Answers the queue of `id`, adding one when there is none; null when there is no room.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;

    static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

} // namespace vst3
