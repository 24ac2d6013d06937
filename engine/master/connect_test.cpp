/*
 * Checks how building a patch document wires plugs together. Lines between differing datatypes get
 * converter modules, several audio sources into one input get a single summing adder, and MIDI
 * inputs keep every source while other inputs keep only their first. A line into an input replaces
 * that input's document default. The tests query the built master by document handle and inspect
 * each plug's connection list. A fixture then drives ug_adder2 directly on a fake audio master: it
 * fills source blocks, sends stream states, runs slices and reads the adder's output block.
 */
#include "engine/master/testing/built_master.h"

#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_adder2.h"
#include "engine/voices/ug_container.h"
#include "registry/module_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Wraps module and line elements into a complete document with zero as the first two container
// arguments, so every line here joins two modules by their document handles.
std::string documentWith(std::string_view modules, std::string_view lines)
{
    return PatchDocument(FirstContainer(0, 0, false, false, modules, lines));
}

bool isType(const ug_base* module, std::u16string_view id)
{
    // A null module, or one without module info, counts as no type, so callers can pass whatever a
    // connection's owner is.
    return module && module->moduleInfo && module->moduleInfo->Id() == id;
}

int countOfType(const ug_container& container, std::u16string_view id)
{
    // Counts matching modules in one container. The tests use it to show that a single converter
    // or adder was created, not one per line.
    return static_cast<int>(std::count_if(container.Modules().begin(), container.Modules().end(),
                                          [id](const ug_base* m) { return isType(m, id); }));
}

bool feeds(const UPlug* output, const UPlug* input)
{
    // Looks only in the output's connection list, so it checks the direction output to input.
    return std::find(output->connections.begin(), output->connections.end(), input) !=
           output->connections.end();
}
} // namespace

TEST(Connections, AnIntOutputIntoFloatInputsGetsOneConverterForAllOfThem)
{
    BuiltMaster built(documentWith(ModuleElement("Test Int Out", 10) + ModuleElement("Test Float 1x1", 11) +
                                       ModuleElement("Test Float 1x1", 12),
                                   LineElement(10, 0, 11, 0) + LineElement(10, 0, 12, 0)));
    // Plug 0 is the only plug of the Int source. After building, its sole connection is the
    // converter's input rather than either Float input.
    UPlug* intOut = built.Module(10)->plugs[0];
    ASSERT_EQ(intOut->connections.size(), 1u);
    ug_base* converter = intOut->connections.front()->owner;
    EXPECT_TRUE(isType(converter, u"TS IntToFloat"));
    // Modules created while connecting get a handle of -20 or lower, which keeps them apart from
    // the document's positive handles 10 to 12.
    EXPECT_LE(converter->handle, -20);
    // The converter lives in the same container as the modules it feeds.
    EXPECT_EQ(converter->ParentContainer(), built.Module(11)->ParentContainer());
    // Plug 1 is the converter's output, and it fans out to both Float inputs.
    EXPECT_TRUE(feeds(converter->plugs[1], built.Module(11)->plugs[0]));
    EXPECT_TRUE(feeds(converter->plugs[1], built.Module(12)->plugs[0]));
    EXPECT_EQ(countOfType(*built.Module(11)->ParentContainer(), u"TS IntToFloat"), 1);
}

TEST(Connections, AudioAndFloatMeetThroughTheBuiltInConverters)
{
    BuiltMaster built(documentWith(ModuleElement("Test Audio 1x1", 10) + ModuleElement("Test Float 1x1", 11) +
                                       ModuleElement("Test Float 1x1", 12) +
                                       ModuleElement("Test Audio 1x1", 13),
                                   LineElement(10, 1, 11, 0) + LineElement(12, 1, 13, 0)));
    // Plug 1 of an Audio 1x1 module is its output, and plug 0 of a Float 1x1 module is its input.
    ASSERT_EQ(built.Module(10)->plugs[1]->connections.size(), 1u);
    UPlug* toFloat = built.Module(10)->plugs[1]->connections.front();
    EXPECT_TRUE(isType(toFloat->owner, u"VoltsToFloat2"));
    EXPECT_EQ(toFloat->index, 0);
    // VoltsToFloat2 takes the volts on its plug 0 and delivers the float on its plug 3.
    EXPECT_TRUE(feeds(toFloat->owner->plugs[3], built.Module(11)->plugs[0]));

    ASSERT_EQ(built.Module(12)->plugs[1]->connections.size(), 1u);
    UPlug* toVolts = built.Module(12)->plugs[1]->connections.front();
    EXPECT_TRUE(isType(toVolts->owner, u"FloatToVolts"));
    // FloatToVolts takes the float on its plug 1 and drives the audio input from its plug 2.
    EXPECT_EQ(toVolts->index, 1);
    EXPECT_TRUE(feeds(toVolts->owner->plugs[2], built.Module(13)->plugs[0]));
}

TEST(Connections, PairsWithoutAConverterStayUnconnected)
{
    // Int into Enum is never connected; Float into Int has no registered converter.
    BuiltMaster built(documentWith(ModuleElement("Test Int Out", 10) + ModuleElement("Test Enum In", 11) +
                                       ModuleElement("Test Float 1x1", 12) + ModuleElement("Test Int In", 13),
                                   LineElement(10, 0, 11, 0) + LineElement(12, 1, 13, 0)));
    // Neither rejected line leaves any connection on its source, not even a partial converter.
    EXPECT_TRUE(built.Module(10)->plugs[0]->connections.empty());
    EXPECT_TRUE(built.Module(12)->plugs[1]->connections.empty());
}

TEST(Connections, SecondAndThirdAudioSourcesAreSummedByOneAdder)
{
    const std::string modules = ModuleElement("Test Audio 1x1", 20) + ModuleElement("Test Audio 1x1", 21) +
                                ModuleElement("Test Audio 1x1", 22) + ModuleElement("Test Audio 1x1", 23);
    const std::string lines =
        LineElement(20, 1, 23, 0) + LineElement(21, 1, 23, 0) + LineElement(22, 1, 23, 0);
    BuiltMaster built(documentWith(modules, lines));

    UPlug* input = built.Module(23)->plugs[0];
    // The three lines collapse into one connection from the adder, and the input's redirect points
    // at the adder's plug 1.
    ASSERT_EQ(input->connections.size(), 1u);
    auto* adder = dynamic_cast<ug_adder2*>(input->connections.front()->owner);
    ASSERT_NE(adder, nullptr);
    EXPECT_TRUE(isType(adder, u"Float Adder2"));
    EXPECT_EQ(input->redirect, adder->plugs[1]);
    // Plug 0 is the adder's output and plugs 1 to 3 are its inputs.
    ASSERT_EQ(adder->plugs.size(), 4u);
    // The order is the second line's source (21) on plug 1, the first line's source (20) on plug 2
    // and the third line's source (22) on plug 3.
    EXPECT_TRUE(feeds(built.Module(21)->plugs[1], adder->plugs[1]));
    EXPECT_TRUE(feeds(built.Module(20)->plugs[1], adder->plugs[2]));
    EXPECT_TRUE(feeds(built.Module(22)->plugs[1], adder->plugs[3]));
    EXPECT_EQ(countOfType(*adder->ParentContainer(), u"Float Adder2"), 1);
}

TEST(Connections, MidiInputsTakeEverySourceAndOtherDatatypesKeepTheirFirst)
{
    const std::string modules = ModuleElement("Test MIDI 1x1", 10) + ModuleElement("Test MIDI 1x1", 11) +
                                ModuleElement("Test MIDI 1x1", 12) + ModuleElement("Test Float 1x1", 20) +
                                ModuleElement("Test Float 1x1", 21) + ModuleElement("Test Float 1x1", 22);
    const std::string lines = LineElement(10, 1, 12, 0) + LineElement(11, 1, 12, 0) +
                              LineElement(20, 1, 22, 0) + LineElement(21, 1, 22, 0);
    BuiltMaster built(documentWith(modules, lines));
    // The MIDI input keeps both sources.
    EXPECT_EQ(built.Module(12)->plugs[0]->connections.size(), 2u);
    ASSERT_EQ(built.Module(22)->plugs[0]->connections.size(), 1u);
    // The Float input keeps only the first line's source, and the second source (21) ends up with
    // no connection at all.
    EXPECT_EQ(built.Module(22)->plugs[0]->connections.front(), built.Module(20)->plugs[1]);
    EXPECT_TRUE(built.Module(21)->plugs[1]->connections.empty());
}

// ---- The adder at work.

class AdderTest : public ::testing::Test
{
protected:
    AdderTest()
    {
        // Sixteen samples per block. Output() reads exactly this many.
        master.blockSize = 16;
        container.audioMaster = &master;
        adder = new ug_adder2();
        container.AddModule(adder);
        // The adder joins the container before it attaches its helper module.
        adder->AttachHelperModule(&container);
    }

    // A source whose output block holds `value`, feeding the adder.
    StoredTestModule* AddSource(float value)
    {
        // Storage is created before Fill, so the constant lands in the block the adder will read.
        auto* source = new StoredTestModule({{u"Out", DIR_OUT, DT_VOLTS}});
        container.AddModule(source);
        source->audioMaster = &master;
        source->CreatePlugsFromDescription();
        source->CreateAllPlugStorage();
        source->plugs[0]->SampleBlock()->Fill(value);
        // Each call adds one input plug to the adder, after the output at plug 0.
        adder->AddInput(source->plugs[0]);
        return source;
    }

    std::vector<float> Output() const
    {
        // Plug 0 is the adder's output, whose block holds the sum.
        const float* samples = adder->plugs[0]->SampleBlock()->samples;
        return std::vector<float>(samples, samples + master.blockSize);
    }

    FakeAudioMaster master;
    ug_container container;
    ug_adder2* adder;
};

TEST_F(AdderTest, EverySourceGetsAnInputPlugOfItsOwn)
{
    AddSource(0.0f);
    // One source gives two plugs (output plus one input). Three sources give four.
    EXPECT_EQ(adder->plugs.size(), 2u);
    AddSource(0.0f);
    AddSource(0.0f);
    ASSERT_EQ(adder->plugs.size(), 4u);
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ(adder->plugs[i]->connections.size(), 1u);
        EXPECT_TRUE(adder->plugs[i]->IsAdderInput());
    }
}

TEST_F(AdderTest, ConstantInputsGiveOneBlockOfTheirSumAndThenSleep)
{
    StoredTestModule* a = AddSource(0.2f);
    StoredTestModule* b = AddSource(0.3f);
    auto* listener = new StoredTestModule({{u"In", DIR_IN, DT_VOLTS}});
    container.AddModule(listener);
    listener->audioMaster = &master;
    listener->CreatePlugsFromDescription();
    listener->CreateAllPlugStorage();
    ug_base::ConnectPlugs(adder, adder->plugs[0], listener->plugs[0]);
    adder->Start();
    listener->Start();

    // Stream state 1 is used for constant sources and 2 for streaming ones.
    a->plugs[0]->SendStreamState(0, 1);
    b->plugs[0]->SendStreamState(0, 1);
    master.RunSlice(16);
    // The whole block is the constant sum, 0.2 + 0.3 = 0.5 in each of the 16 samples.
    EXPECT_EQ(Output(), std::vector<float>(16, 0.5f));
    ASSERT_FALSE(listener->inputChanges.empty());
    // The listener's last input change carries state 1, so the adder passes constancy on
    // downstream.
    EXPECT_EQ(listener->inputChanges.back().state, 1);

    master.RunSlice(16);
    // After the one block of sum, a further slice leaves the adder asleep.
    EXPECT_FALSE(master.IsAwake(adder));
}

TEST_F(AdderTest, AStreamingInputIsAddedToTheConstantOfTheOthers)
{
    StoredTestModule* constant = AddSource(0.1f);
    StoredTestModule* streaming = AddSource(0.0f);
    float* samples = streaming->plugs[0]->SampleBlock()->samples;
    for (int i = 0; i < 16; ++i)
        samples[i] = 0.01f * static_cast<float>(i);
    adder->Start();
    constant->plugs[0]->SendStreamState(0, 1);
    streaming->plugs[0]->SendStreamState(0, 2);
    // The block is processed as 5 + 11 samples, so the sum must be right across a slice boundary.
    master.RunSlice(5);
    master.RunSlice(11);

    const std::vector<float> out = Output();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(out[static_cast<size_t>(i)], 0.1f + 0.01f * static_cast<float>(i)) << i;
    // A streaming input keeps the adder awake.
    EXPECT_TRUE(master.IsAwake(adder));
}

TEST_F(AdderTest, SeveralStreamingInputsAreSummedSampleBySample)
{
    std::vector<StoredTestModule*> sources;
    for (int s = 0; s < 3; ++s)
    {
        sources.push_back(AddSource(0.0f));
        float* samples = sources.back()->plugs[0]->SampleBlock()->samples;
        for (int i = 0; i < 16; ++i)
            samples[i] = static_cast<float>((s + 1) * 100 + i);
    }
    adder->Start();
    for (StoredTestModule* source : sources)
        source->plugs[0]->SendStreamState(0, 2);
    // A 3 + 13 split of the 16-sample block.
    master.RunSlice(3);
    master.RunSlice(13);
    const std::vector<float> out = Output();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], static_cast<float>(600 + 3 * i)) << i;
}

// ---- Document defaults on inputs that lines feed.

TEST(Connections, ALineReplacesTheDefaultOfTheInputItFeeds)
{
    // 30: one source and a default; 31: two sources and a default; 32: the same default, no line.
    const std::string withDefault = "<Plug Idx=\"0\" Default=\"10\"/>";
    const std::string modules = ModuleElement("Test Audio 1x1", 20) + ModuleElement("Test Audio 1x1", 21) +
                                ModuleElement("Test Audio 1x1", 30, withDefault) +
                                ModuleElement("Test Audio 1x1", 31, withDefault) +
                                ModuleElement("Test Audio 1x1", 32, withDefault);
    const std::string lines =
        LineElement(20, 1, 30, 0) + LineElement(20, 1, 31, 0) + LineElement(21, 1, 31, 0);
    BuiltMaster built(documentWith(modules, lines));
    UPlug* first = built.Module(20)->plugs[1];
    UPlug* second = built.Module(21)->plugs[1];

    // Module 30 sees only the line's source, and its default adds no second connection.
    EXPECT_EQ(built.Module(30)->plugs[0]->connections.ToVector(), std::vector<UPlug*>{first});

    UPlug* summed = built.Module(31)->plugs[0];
    ASSERT_EQ(summed->connections.size(), 1u);
    auto* adder = dynamic_cast<ug_adder2*>(summed->connections.front()->owner);
    ASSERT_NE(adder, nullptr);
    // Three plugs means the output plus one input for each line, with the default adding none.
    ASSERT_EQ(adder->plugs.size(), 3u) << "the adder sums the two lines and no default";
    // As with plain audio summing, the second line's source takes plug 1 and the first line's
    // source takes plug 2.
    EXPECT_EQ(adder->plugs[1]->connections.ToVector(), std::vector<UPlug*>{second});
    EXPECT_EQ(adder->plugs[2]->connections.ToVector(), std::vector<UPlug*>{first});
    EXPECT_EQ(countOfType(*adder->ParentContainer(), u"Float Adder2"), 1);

    // The default-setter output that the replaced defaults shared still serves the unconnected input.
    UPlug* unconnected = built.Module(32)->plugs[0];
    // Module 32 has no line, so its one connection comes from a default-setter module.
    ASSERT_EQ(unconnected->connections.size(), 1u);
    EXPECT_TRUE(unconnected->connections.front()->owner->flags & module_flags::kDefaultSetter);
    // The document default 10 on a volts input appears as 1.0 in the sample block.
    EXPECT_EQ(unconnected->SampleBlock()->samples[0], 1.0f);
}

TEST(Connections, ALineIntoANonAudioInputWithADefaultIsMadeAndCarriesTheSourcesValue)
{
    BuiltMaster built(
        documentWith(ModuleElement("Test Float 1x1", 20) +
                         ModuleElement("Test Float 1x1", 30, "<Plug Idx=\"0\" Default=\"2.5\"/>"),
                     LineElement(20, 1, 30, 0)));
    UPlug* input = built.Module(30)->plugs[0];
    EXPECT_EQ(input->connections.ToVector(), std::vector<UPlug*>{built.Module(20)->plugs[1]});
    // The value read is 0.0, not the default 2.5.
    EXPECT_EQ(*static_cast<const float*>(input->valuePointer), 0.0f);
}
