#pragma once
// How a host asks the plug-in which module types it left out of its patch because their module
// pack is missing beside it, was refused or does not make them (registry/left_out_modules.h): the
// processor's private face on VST3, a vendor-specific call on VST 2.4. ts_host asks, to tell its
// user; other hosts never do.

#include "vst/unknown.h"

#include <cstdint>

struct ILeftOutModules : vst3::FUnknown
{
    // Copies the report, UTF-8 ("PACK\tWHY\tTYPE, TYPE\n" per pack and reason), into `text` of
    // `size` bytes, cut to fit and ended by a 0 when `size` > 0; answers the whole report's length
    // in bytes.
    virtual vst3::int32 PLUGIN_API getLeftOutModules(char* text, vst3::int32 size) = 0;

    static constexpr vst3::Uid iid = vst3::makeUid(0x5C1B7E2A, 0x9D4F4A63, 0xB08E2F71, 0x64D3A9C5);
};

// The VST 2.4 form: effVendorSpecific with this index, `value` the size of the buffer at `ptr`;
// answers as getLeftOutModules.
inline constexpr int32_t kLeftOutModulesQuery = 0x54734C6F; // 'TsLo'

// The face every processor answers with: one object for the process, not counted (the report is
// the process's). [any thread]
ILeftOutModules& leftOutModulesFace();
