// Our VST 2.4 layer against an independent definition of the same binary interface: every field
// they both name sits at the same offset, and the opcodes they both name have the same values.

#include "vst/vst2/aeffect.h"

#include <gtest/gtest.h>

#include <cstddef>

// The other definition marks its function types with the Windows calling convention, which the
// Linux compiler does not know (and which x86-64 Windows ignores).
#if !defined(_WIN32)
#define __cdecl
#endif
#include <xaymar-vst2/vst.h>

namespace
{

#define EXPECT_SAME_OFFSET(ours, theirs)                                                                     \
    EXPECT_EQ(offsetof(vst2::AEffect, ours), offsetof(vst_effect, theirs))

// Size is compared first; with equal total sizes and equal offsets for every named field, the two
// records can differ only in padding or in what the trailing reserved area holds.
TEST(Vst2Abi, EffectRecordMatchesFieldByField)
{
    EXPECT_EQ(sizeof(vst2::AEffect), sizeof(vst_effect));
    // Checked by value as well as by position, because equal offsets alone do not show that the
    // constant stored in that first field agrees.
    EXPECT_EQ(vst2::kEffectMagic, VST_MAGICNUMBER);
    EXPECT_SAME_OFFSET(magic, magic_number);
    EXPECT_SAME_OFFSET(dispatcher, control);
    EXPECT_SAME_OFFSET(process, process);
    EXPECT_SAME_OFFSET(setParameter, set_parameter);
    EXPECT_SAME_OFFSET(getParameter, get_parameter);
    EXPECT_SAME_OFFSET(numPrograms, num_programs);
    EXPECT_SAME_OFFSET(numParams, num_params);
    EXPECT_SAME_OFFSET(numInputs, num_inputs);
    EXPECT_SAME_OFFSET(numOutputs, num_outputs);
    EXPECT_SAME_OFFSET(flags, flags);
    // Reserved members are paired with the other definition's placeholder names; they are checked
    // like any other field because a shift in any of them would move every field after it.
    EXPECT_SAME_OFFSET(resvd1, _unknown_ptr_00);
    EXPECT_SAME_OFFSET(initialDelay, delay);
    EXPECT_SAME_OFFSET(realQualities, _unknown_int32_00);
    EXPECT_SAME_OFFSET(ioRatio, _unknown_float_00);
    EXPECT_SAME_OFFSET(object, effect_internal);
    EXPECT_SAME_OFFSET(user, host_internal);
    EXPECT_SAME_OFFSET(uniqueID, unique_id);
    EXPECT_SAME_OFFSET(version, version);
    EXPECT_SAME_OFFSET(processReplacing, process_float);
    EXPECT_SAME_OFFSET(processDoubleReplacing, process_double);
    // The last field: together with the size check above, an equal offset here means both
    // definitions give the trailing reserved area the same length.
    EXPECT_SAME_OFFSET(future, _unknown);
}

// All four corner offsets and the size are checked, so a record that swapped, say, left and bottom
// would fail even though its size stays the same.
TEST(Vst2Abi, EditorRectangleMatches)
{
    EXPECT_EQ(sizeof(vst2::ERect), sizeof(vst_rect));
    EXPECT_EQ(offsetof(vst2::ERect, top), offsetof(vst_rect, top));
    EXPECT_EQ(offsetof(vst2::ERect, left), offsetof(vst_rect, left));
    EXPECT_EQ(offsetof(vst2::ERect, bottom), offsetof(vst_rect, bottom));
    EXPECT_EQ(offsetof(vst2::ERect, right), offsetof(vst_rect, right));
}

TEST(Vst2Abi, OpcodesBothDefinitionsNameAgree)
{
    // Both sides are held as int32_t, so the comparison does not depend on whether either
    // definition writes its opcodes as enumerators or macros.
    const struct
    {
        int32_t ours;
        int32_t theirs;
    } cases[] = {
        {vst2::effOpen, VST_EFFECT_OPCODE_CREATE},
        {vst2::effClose, VST_EFFECT_OPCODE_DESTROY},
        {vst2::effGetParamLabel, VST_EFFECT_OPCODE_PARAM_GETLABEL},
        {vst2::effGetParamDisplay, VST_EFFECT_OPCODE_PARAM_GETVALUE},
        {vst2::effGetParamName, VST_EFFECT_OPCODE_PARAM_GETNAME},
        {vst2::effSetSampleRate, VST_EFFECT_OPCODE_SETSAMPLERATE},
        {vst2::effSetBlockSize, VST_EFFECT_OPCODE_SETBLOCKSIZE},
        {vst2::effMainsChanged, VST_EFFECT_OPCODE_SUSPEND},
        {vst2::effEditGetRect, VST_EFFECT_OPCODE_WINDOW_GETRECT},
        {vst2::effEditOpen, VST_EFFECT_OPCODE_WINDOW_CREATE},
        {vst2::effEditClose, VST_EFFECT_OPCODE_WINDOW_DESTROY},
        {vst2::effCanBeAutomated, VST_EFFECT_OPCODE_PARAM_ISAUTOMATABLE},
        {vst2::effGetInputProperties, VST_EFFECT_OPCODE_INPUT_GETCHANNELNAME},
        {vst2::effGetOutputProperties, VST_EFFECT_OPCODE_OUTPUT_GETCHANNELNAME},
        {vst2::effGetPlugCategory, VST_EFFECT_OPCODE_EFFECT_CATEGORY},
        {vst2::effSetSpeakerArrangement, VST_EFFECT_OPCODE_SET_SPEAKER_ARRANGEMENT},
        {vst2::effSetBypass, VST_EFFECT_OPCODE_BYPASS},
        {vst2::effGetEffectName, VST_EFFECT_OPCODE_EFFECT_NAME},
        {vst2::effGetVendorString, VST_EFFECT_OPCODE_VENDOR_NAME},
        {vst2::effGetProductString, VST_EFFECT_OPCODE_PRODUCT_NAME},
        {vst2::effGetVendorVersion, VST_EFFECT_OPCODE_VENDOR_VERSION},
        {vst2::effVendorSpecific, VST_EFFECT_OPCODE_CUSTOM},
        {vst2::effCanDo, VST_EFFECT_OPCODE_SUPPORTS},
        {vst2::effGetTailSize, VST_EFFECT_OPCODE_TAIL_SAMPLES},
        {vst2::effGetVstVersion, VST_EFFECT_OPCODE_VST_VERSION},
        {vst2::effGetSpeakerArrangement, VST_EFFECT_OPCODE_GET_SPEAKER_ARRANGEMENT},
        {vst2::effStartProcess, VST_EFFECT_OPCODE_PROCESS_BEGIN},
        {vst2::effStopProcess, VST_EFFECT_OPCODE_PROCESS_END},
    };
    // EXPECT_EQ goes on after a failure, so every mismatched pair in the table is reported, not
    // just the first.
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.ours, c.theirs);
    }
    // Compared with a literal rather than with one of our constants, so this checks the other
    // definition's number for 2.4 on its own.
    EXPECT_EQ(2400, VST_VERSION_2_4_0_0);
}

} // namespace
