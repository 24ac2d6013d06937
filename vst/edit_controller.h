/*
 * Declares the controller-side interfaces a host talks to (IEditController, IEditController2), the
 * host's callback IComponentHandler, ParameterInfo, the knob modes and the restart flags a
 * controller passes to restartComponent. Parameter values crossing these calls are normalized to
 * 0..1, and each parameter has its own plain-value conversion.
 */
#pragma once
// The edit controller and its host-side partner: IEditController, IEditController2,
// IComponentHandler, ParameterInfo and the restart flags.

#include "vst/parameter_changes.h"
#include "vst/stream.h"

namespace vst3
{

// Only declared here; createView returns a pointer to it.
struct IPlugView;

using UnitID = int32;
using KnobMode = int32;

enum RestartFlags : int32
{
    // Bit flags that can be combined in one restartComponent call: kParamValuesChanged |
    // kParamTitlesChanged gives 4 | 16 = 20.
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
};

// Consecutive values 0 to 2; EditController::setKnobMode rejects anything outside that run.
enum KnobModes : KnobMode
{
    kCircularMode = 0,
    kRelativCircularMode, // the public spelling
    kLinearMode,
};

struct ParameterInfo
{
    enum ParameterFlags : int32
    {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        // The values skip bits 4 to 14; kIsBypass is 1 << 16, which is 65536.
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // A count of 2, for example, gives three positions, normalized 0, 0.5 and 1.
    int32 stepCount; // 0: continuous
    // In 0..1; EditController derives it from the default plain value.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// The host's side of parameter edits. [UI thread]
struct IComponentHandler : FUnknown
{
    virtual tresult PLUGIN_API beginEdit(ParamID id) = 0;
    // Sent between beginEdit and endEdit for the same id.
    virtual tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult PLUGIN_API endEdit(ParamID id) = 0;
    // flags is a combination of RestartFlags.
    virtual tresult PLUGIN_API restartComponent(int32 flags) = 0;

    static constexpr Uid iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

struct IComponentHandler2 : FUnknown
{
    virtual tresult PLUGIN_API setDirty(TBool state) = 0;
    virtual tresult PLUGIN_API requestOpenEditor(FIDString name) = 0;
    // Pairs with finishGroupEdit.
    virtual tresult PLUGIN_API startGroupEdit() = 0;
    virtual tresult PLUGIN_API finishGroupEdit() = 0;

    static constexpr Uid iid = makeUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
};

// [UI thread]
struct IEditController : IPluginBase
{
    virtual tresult PLUGIN_API setComponentState(IBStream* state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    virtual int32 PLUGIN_API getParameterCount() = 0;
    virtual tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    // string is zero-terminated UTF-16 text.
    virtual tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue PLUGIN_API getParamNormalized(ParamID id) = 0;
    virtual tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) = 0;
    // name is a view type such as kEditorViewType; a null result means no view.
    virtual IPlugView* PLUGIN_API createView(FIDString name) = 0;

    static constexpr Uid iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

struct IEditController2 : FUnknown
{
    virtual tresult PLUGIN_API setKnobMode(KnobMode mode) = 0;
    // With onlyCheck set, the call only reports whether help is available.
    virtual tresult PLUGIN_API openHelp(TBool onlyCheck) = 0;
    virtual tresult PLUGIN_API openAboutBox(TBool onlyCheck) = 0;

    static constexpr Uid iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

// The view name a host asks createView for.
inline constexpr const char8* kEditorViewType = "editor";

} // namespace vst3
