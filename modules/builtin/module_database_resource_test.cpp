// The process-wide registry reads the module database embedded in the binary.

#include <gtest/gtest.h>

#include "engine/util/datatypes.h"
#include "registry/module_factory.h"

TEST(EmbeddedModuleDatabase, AddsPackTypesBesideTheBuiltinOnes)
{
    moduleFactory().LoadModuleDatabase();

    const Module_Info* waveshaper = moduleFactory().FindModuleInfo(u"KV_Waveshaper");
    ASSERT_NE(waveshaper, nullptr);
    ASSERT_NE(dynamic_cast<const Module_Info3*>(waveshaper), nullptr);
    EXPECT_EQ(waveshaper->FileName(), u"KV_DideduvIdozuvi_x64.tsm");
    EXPECT_EQ(waveshaper->Name(), u"KV Waveshaper");
    ASSERT_EQ(waveshaper->DspPins().size(), 6u);
    EXPECT_EQ(waveshaper->DspPinDescriptionById(0)->Datatype(), DT_TEXT);
    EXPECT_EQ(waveshaper->DspPinDescriptionById(5)->Direction(), DIR_OUT);

    // A built-in SDK type is completed, not replaced, and the walk goes on after it.
    const Module_Info* voiceMute = moduleFactory().FindModuleInfo(u"TS Voice Mute");
    ASSERT_NE(dynamic_cast<const Module_Info3_internal*>(voiceMute), nullptr);
    EXPECT_EQ(voiceMute->DspPins().size(), 4u);
    EXPECT_NE(moduleFactory().FindModuleInfo(u"Test Pack Type"), nullptr);
}
