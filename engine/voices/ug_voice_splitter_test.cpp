/*
 * Tests the voice splitter. In voice 3 with four outputs, only output 3 receives the streamed
 * input and its stream state. In a voice with no matching output, the splitter neither wakes nor
 * sends a state.
 */
#include "engine/voices/ug_voice_splitter.h"

#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/test_module.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <gtest/gtest.h>

#include <memory>

TEST(VoiceSplitter, CopyInVoiceThreeWritesOutputThreeOnly)
{
    FakeAudioMaster master;
    master.blockSize = 16;
    TestModule source({{u"Out", DIR_OUT, DT_VOLTS}});
    source.audioMaster = &master;
    source.CreatePlugsFromDescription();
    source.AllocateAudioBuffers();
    for (int32_t i = 0; i < 16; ++i)
        source.plugs[0]->SampleBlock()->samples[i] = 0.01f * static_cast<float>(i + 1);

    ug_voice_splitter splitter;
    splitter.audioMaster = &master;
    splitter.CreatePlugsFromDescription();
    // Only "Input" gets a plug from the description; the four outputs are added by hand.
    ASSERT_EQ(splitter.plugs.size(), 1u) << "outputs come from the document only";
    for (int i = 0; i < 4; ++i)
        splitter.AddPlug(new UPlug(&splitter, DIR_OUT, DT_VOLTS));
    splitter.AllocateAudioBuffers();
    splitter.voice = 3;
    ug_base::ConnectPlugs(&source, source.plugs[0], splitter.plugs[0]);

    TestModule listener({{u"In", DIR_IN, DT_VOLTS}});
    listener.audioMaster = &master;
    listener.CreatePlugsFromDescription();
    listener.AllocateAudioBuffers();
    // The listener on output 3 observes the stream state that the splitter forwards.
    ug_base::ConnectPlugs(&splitter, splitter.plugs[3], listener.plugs[0]);

    splitter.Start();
    splitter.InputStateChanged(0, splitter.plugs[0], stream_state::kStreaming);
    splitter.ProcessSubBlock(0, 16);

    for (int32_t output = 1; output <= 4; ++output)
    {
        const float* samples = splitter.plugs[static_cast<size_t>(output)]->SampleBlock()->samples;
        for (int32_t i = 0; i < 16; ++i)
        {
            // The other outputs must stay zero, which shows the copy writes only the chosen
            // buffer.
            const float expected = output == 3 ? 0.01f * static_cast<float>(i + 1) : 0.0f;
            ASSERT_EQ(samples[i], expected) << "output " << output << " sample " << i;
        }
    }
    EXPECT_EQ(splitter.plugs[3]->streamState, stream_state::kStreaming);
    EXPECT_TRUE(listener.HasQueuedEvents()) << "the chosen output passes the stream state on";
    EXPECT_EQ(splitter.plugs[1]->streamState, stream_state::kStatic);
}

TEST(VoiceSplitter, WithoutAnOutputForItsVoiceItDoesNothing)
{
    FakeAudioMaster master;
    ug_voice_splitter splitter;
    splitter.audioMaster = &master;
    splitter.CreatePlugsFromDescription();
    // There is a single output here, while voice 2 needs plug 2, which does not exist.
    splitter.AddPlug(new UPlug(&splitter, DIR_OUT, DT_VOLTS));
    splitter.AllocateAudioBuffers();
    splitter.voice = 2;
    splitter.Start();
    splitter.InputStateChanged(0, splitter.plugs[0], stream_state::kStreaming);
    // Start's routine remains in place because InputStateChanged returns early.
    EXPECT_EQ(splitter.processRoutine, &ug_base::SleepWhenIdle);
    EXPECT_EQ(splitter.plugs[1]->streamState, stream_state::kStatic);
}
