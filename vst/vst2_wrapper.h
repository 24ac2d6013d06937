#pragma once
// IVst3ToVst2Wrapper: the face by which a component handler says it is the VST 2.4 wrapper that
// hosts a VST3 processor and controller. It has no operations of its own.

#include "vst/unknown.h"

namespace vst3
{

struct IVst3ToVst2Wrapper : FUnknown
{
    static constexpr Uid iid = makeUid(0x29633AEC, 0x1D1C47E2, 0xBB85B97B, 0xD36EAC61);
};

} // namespace vst3
