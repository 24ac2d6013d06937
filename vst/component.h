/*
 * Declares the host-facing processor interface IComponent and the integer codes its calls take:
 * media types, bus directions, bus types and I/O modes, plus the BusInfo and RoutingInfo records
 * it fills.
 */
#pragma once
// IComponent: the processing part of a plug-in as the host sees it (buses, activation, state).

#include "vst/stream.h"

namespace vst3
{

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;

enum MediaTypes : MediaType
{
    kAudio = 0,
    kEvent,
    // This is a count of the media types, not a type; AudioEffect keeps no bus list for it.
    kNumMediaTypes,
};

enum BusDirections : BusDirection
{
    kInput = 0,
    kOutput,
};

enum BusTypes : BusType
{
    kMain = 0,
    kAux,
};

enum IoModes : IoMode
{
    kSimple = 0,
    kAdvanced,
    kOfflineProcessing,
};

struct BusInfo
{
    enum BusFlags : uint32
    {
        // These are bit flags, combined with OR in BusInfo::flags.
        kDefaultActive = 1 << 0,
        kIsControlVoltage = 1 << 1,
    };

    MediaType mediaType;
    BusDirection direction;
    // For audio buses AudioEffect fills this from the speaker arrangement.
    int32 channelCount;
    // A fixed UTF-16 buffer that receives a copy of the bus name.
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

struct IComponent : IPluginBase
{
    virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
    virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
    virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult PLUGIN_API setActive(TBool state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;

    // A host passes this id to queryInterface to reach this interface.
    static constexpr Uid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

} // namespace vst3
