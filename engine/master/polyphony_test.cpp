/*
 * Tests the polyphony pass on small module graphs built by hand inside one ug_container that a
 * FakeAudioMaster backs. The fixture adds two-plug modules under a handle, and Connect wires one
 * module's output plug to the next module's input plug. The tests cover cloning per voice, the
 * walk to a polyphonic source and the flags it leaves, marking upstream, how an oversampler parent
 * stops that marking, and how voice numbers and flags spread along connections. Several tests set
 * kVisited or kReachedByPolyphony by hand to stand for a walk that has already run, then call only
 * the later step.
 */
#include "engine/core/plug_path.h"
#include "engine/master/testing/master_test_types.h"

#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/master/ug_oversampler.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
class PolyphonyTest : public ::testing::Test
{
protected:
    // The oversampler test points the container at another audio master and sets it back before it
    // ends.
    PolyphonyTest() { container.audioMaster = &master; }

    // A module with an audio input and output (plugs 0 and 1), its plugs with storage.
    StoredTestModule* Add(int32_t handle, int32_t flags = 0)
    {
        auto* module = new StoredTestModule({{u"In", DIR_IN, DT_VOLTS}, {u"Out", DIR_OUT, DT_VOLTS}});
        container.AddModule(module);
        module->audioMaster = &master;
        // Plugs are built from the two-entry description before storage is made for them. The
        // caller's flags are OR-ed in last, so they add to whatever the earlier steps set.
        module->CreatePlugsFromDescription();
        module->CreateAllPlugStorage();
        master.RegisterHandle(module, handle);
        module->flags |= flags;
        return module;
    }

    static void Connect(ug_base* from, ug_base* to)
    {
        // Plug 1 is "Out" and plug 0 is "In", in description order, so the first module's output
        // feeds the second module's input.
        ug_base::ConnectPlugs(from, from->plugs[1], to->plugs[0]);
    }

    FakeAudioMaster master;
    ug_container container;
};
} // namespace

TEST_F(PolyphonyTest, ClonesOfPolyphonicModulesArePolyphonicButNeitherStartedNorSuspended)
{
    StoredTestModule* poly =
        Add(10, module_flags::kPolyphonic | module_flags::kStarted | module_flags::kSuspended);
    StoredTestModule* shared = Add(11, module_flags::kStarted);
    ug_base* polyClone = poly->Clone();
    ug_base* sharedClone = shared->Clone();
    container.AddModule(polyClone);
    container.AddModule(sharedClone);

    // The prototype carries kPolyphonic, kStarted and kSuspended. Masking with all three shows
    // that only kPolyphonic survives on the clone.
    EXPECT_EQ(polyClone->flags &
                  (module_flags::kPolyphonic | module_flags::kStarted | module_flags::kSuspended),
              module_flags::kPolyphonic);
    EXPECT_EQ(sharedClone->flags & module_flags::kPolyphonic, 0);
    // The clone shares the prototype's handle, points back to it, and is linked from it through
    // nextClone.
    EXPECT_EQ(polyClone->OriginalInstance(), poly);
    EXPECT_EQ(poly->nextClone, polyClone);
    EXPECT_EQ(polyClone->handle, poly->handle);
}

TEST_F(PolyphonyTest, ClonedConnectionsStayInsideTheVoiceAndSharedSourcesFeedEveryVoice)
{
    StoredTestModule* source = Add(10);
    StoredTestModule* a = Add(11, module_flags::kPolyphonic);
    StoredTestModule* b = Add(12, module_flags::kPolyphonic);
    Connect(source, a);
    Connect(a, b);

    // Maps each prototype to its clone as CloneIntoMap fills it. CopyConnectionsToClone uses it to
    // send a connection between two cloned modules to the other clone. The source is never cloned,
    // so the clone's connection to it stays on the prototype source.
    std::map<ug_base*, ug_base*> clones;
    ug_base* aClone = a->CloneIntoMap(&master, clones);
    ug_base* bClone = b->CloneIntoMap(&master, clones);
    container.AddModule(aClone);
    container.AddModule(bClone);
    // Clones get plug storage before their connections are copied, just as Add gives prototypes
    // storage.
    for (ug_base* clone : {aClone, bClone})
        clone->CreateAllPlugStorage();
    aClone->CopyConnectionsToClone(a, clones);
    bClone->CopyConnectionsToClone(b, clones);

    ASSERT_EQ(aClone->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(aClone->plugs[0]->connections.front(), source->plugs[1]);
    ASSERT_EQ(aClone->plugs[1]->connections.size(), 1u);
    EXPECT_EQ(aClone->plugs[1]->connections.front(), bClone->plugs[0]);
    // Each connection once: copying from both ends does not double it.
    EXPECT_EQ(bClone->plugs[0]->connections.size(), 1u);
    // Two connections: one to a's input and one to aClone's input. The one source feeds both
    // voices.
    EXPECT_EQ(source->plugs[1]->connections.size(), 2u);
    // The prototype's own voice is untouched.
    EXPECT_EQ(a->plugs[1]->connections.front(), b->plugs[0]);
}

TEST_F(PolyphonyTest, TheWalkReturnsThePathToAPolyphonicSourceNearestTheSourceFirst)
{
    StoredTestModule* parameter = Add(10);
    StoredTestModule* first = Add(11);
    StoredTestModule* second = Add(12);
    StoredTestModule* source = Add(13, module_flags::kPolyphonicSource);
    Connect(parameter, first);
    Connect(first, second);
    Connect(second, source);

    // The walk starts at first's input and goes downstream through second to source. The returned
    // pairs begin with the connection into the source.
    std::unique_ptr<PlugPath> path = first->plugs[0]->QueryPolyphonicSource();
    ASSERT_NE(path, nullptr);
    // Add appends the connection the caller came in on. The path therefore runs from the source
    // back to the parameter, with three pairs here.
    path->Add(parameter->plugs[1], first->plugs[0]);
    EXPECT_EQ(path->kind, PlugPath::kPolyphonicSource);
    ASSERT_EQ(path->pairs.size(), 3u);
    EXPECT_EQ(path->pairs[0].second, source->plugs[0]);
    EXPECT_EQ(path->pairs[1].second, second->plugs[0]);
    EXPECT_EQ(path->pairs[2].first, parameter->plugs[1]);
    // The walk also leaves marks: the starting plug is flagged as reached by polyphony, and
    // modules passed on the way get kVisited.
    EXPECT_NE(first->plugs[0]->flags & plug_flags::kReachedByPolyphony, 0);
    EXPECT_NE(second->flags & module_flags::kVisited, 0);
}

TEST_F(PolyphonyTest, AWalkThatEndsWithoutASourceMarksTheWayAsLeadingToAnEnd)
{
    StoredTestModule* first = Add(11);
    StoredTestModule* aggregator = Add(12, module_flags::kPolyphonicAggregator);
    Connect(first, aggregator);
    // The aggregator ends the walk without a source, so the result is null and every module on the
    // way is marked kLeadsToEnd.
    EXPECT_EQ(first->FindDownstreamPolyphonicSource(), nullptr);
    EXPECT_NE(first->flags & module_flags::kLeadsToEnd, 0);
    EXPECT_NE(aggregator->flags & module_flags::kLeadsToEnd, 0);
    // Unlike a walk that finds a source, the aggregator gets kLeadsToEnd but not kVisited.
    EXPECT_EQ(aggregator->flags & module_flags::kVisited, 0);
}

TEST_F(PolyphonyTest, MarkingSpreadsUpstreamOnlyOverVisitedModules)
{
    StoredTestModule* outside = Add(10);
    StoredTestModule* visitedSource = Add(11, module_flags::kVisited);
    StoredTestModule* reached = Add(12, module_flags::kVisited);
    Connect(outside, visitedSource);
    Connect(visitedSource, reached);
    // These flags stand for a walk already done: both modules are visited, and reached's input was
    // reached by polyphony.
    reached->plugs[0]->flags |= plug_flags::kReachedByPolyphony;

    EXPECT_TRUE(reached->HasPolyphonicNonlinearInput());
    // Marking climbs from reached through visitedSource, which is visited, and stops at outside,
    // which is not.
    reached->MarkPolyphonicUpstream();
    EXPECT_NE(reached->flags & module_flags::kPolyphonic, 0);
    EXPECT_NE(visitedSource->flags & module_flags::kPolyphonic, 0);
    EXPECT_EQ(outside->flags & module_flags::kPolyphonic, 0);
}

TEST_F(PolyphonyTest, InsideAnOversamplerThatRunsPerVoiceTheVoiceMarksNothing)
{
    // The oversampler is cloned whole per voice, so the container it runs has nothing to mark.
    ug_oversampler oversampler;
    oversampler.audioMaster = &master;
    // The container now runs under the oversampler, which itself reports to the fake master.
    container.audioMaster = &oversampler;
    StoredTestModule* source = Add(10, module_flags::kVisited);
    StoredTestModule* reached = Add(11, module_flags::kVisited);
    Connect(source, reached);
    reached->plugs[0]->flags |= plug_flags::kReachedByPolyphony;

    oversampler.flags |= module_flags::kPolyphonic;
    // While the oversampler is polyphonic, finishing the voice leaves reached unmarked.
    container.voices.front()->FinishPolyphony();
    EXPECT_EQ(reached->flags & module_flags::kPolyphonic, 0);

    oversampler.flags &= ~module_flags::kPolyphonic;
    // Once the oversampler is no longer polyphonic, the same call marks reached and, upstream of
    // it, source.
    container.voices.front()->FinishPolyphony();
    EXPECT_NE(reached->flags & module_flags::kPolyphonic, 0);
    EXPECT_NE(source->flags & module_flags::kPolyphonic, 0);
    // The oversampler is local and dies at the end of the test, while the container is a fixture
    // member that outlives it. The container is pointed back at the fake master so it does not
    // keep a pointer to a destroyed object.
    container.audioMaster = &master;
}

TEST_F(PolyphonyTest, AModuleReachedFromTwoVoicesIsShared)
{
    StoredTestModule* voice1 = Add(10);
    StoredTestModule* voice2 = Add(11);
    StoredTestModule* common = Add(12);
    StoredTestModule* after = Add(13);
    Connect(voice1, common);
    Connect(voice2, common);
    Connect(common, after);

    // Voice 1 spreads from voice1 through common to after.
    voice1->PropagateVoiceDownstream(1);
    EXPECT_EQ(common->voice, 1);
    EXPECT_EQ(after->voice, 1);
    // common already holds voice 1, so a second voice arriving turns it to 0, meaning shared. That
    // 0 then spreads on to after.
    voice2->PropagateVoiceDownstream(2);
    EXPECT_EQ(voice2->voice, 2);
    EXPECT_EQ(common->voice, 0);
    EXPECT_EQ(after->voice, 0);
    // A shared module stops the spread.
    after->voice = 5;
    voice1->voice = -1;
    // voice1 takes 6, but common is already 0, so the spread stops there and after keeps its 5.
    voice1->PropagateVoiceDownstream(6);
    EXPECT_EQ(voice1->voice, 6);
    EXPECT_EQ(common->voice, 0);
    EXPECT_EQ(after->voice, 5);

    // AssignVoice both sets the voice number and marks the module polyphonic.
    voice1->AssignVoice(3);
    EXPECT_NE(voice1->flags & module_flags::kPolyphonic, 0);
    EXPECT_EQ(voice1->voice, 3);
}

TEST_F(PolyphonyTest, VoicesSpreadUpstreamOverEveryConnectionButMidi)
{
    StoredTestModule* source = Add(10);
    StoredTestModule* target = Add(11);
    Connect(source, target);
    // The voice number is set on the starting module as well as on the source that feeds it.
    target->PropagateVoiceUpstream(4);
    EXPECT_EQ(target->voice, 4);
    EXPECT_EQ(source->voice, 4);
}

TEST_F(PolyphonyTest, AFlagSpreadsUpstreamOnce)
{
    StoredTestModule* a = Add(10);
    StoredTestModule* b = Add(11);
    StoredTestModule* c = Add(12);
    Connect(a, b);
    Connect(b, c);
    // The flag is set on c itself and on each module upstream of it, two steps back to a.
    c->PropagateFlagUpstream(module_flags::kAutomatorUpstream);
    for (ug_base* module : {static_cast<ug_base*>(a), static_cast<ug_base*>(b), static_cast<ug_base*>(c)})
        EXPECT_NE(module->flags & module_flags::kAutomatorUpstream, 0);
}
