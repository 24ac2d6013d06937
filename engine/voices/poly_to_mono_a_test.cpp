/*
 * Tests PolyToMonoA's voice index and its state messages against a host that is also its own clone
 * iterator. The iterator walks a list of module pointers that each test fills. The host counts
 * open iterators, lowering the count on release, and records each MIDI output with its pin and
 * sample position for the tests to read back.
 */
#include "engine/voices/poly_to_mono_a.h"

#include "sdk/testing/sdk_test_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A host whose clone iterator walks a fixed list of DSP parts.
class CloneHost : public SdkTestHost, public vexa::IMpCloneIterator
{
public:
    // Each open returns this same object and raises the count that release lowers; the first test
    // checks that the count ends at zero.
    int32_t openCloneIterator(void** out) override
    {
        *out = static_cast<vexa::IMpCloneIterator*>(this);
        ++openIterators;
        return vexa::MP_OK;
    }
    int32_t toFirstClone() override
    {
        next_ = 0;
        return vexa::MP_OK;
    }
    int32_t nextClone(void** out) override
    {
        if (next_ >= clones.size())
        {
            *out = nullptr;
            // Failing past the end, with a null clone, is what ends the module's walk when it
            // never meets itself.
            return vexa::MP_FAIL;
        }
        *out = clones[next_++];
        return vexa::MP_OK;
    }
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        return SdkTestHost::queryInterface(iid, out);
    }
    int32_t addRef() override { return 1; }
    int32_t release() override
    {
        --openIterators;
        return 1;
    }

    std::vector<void*> clones;
    int openIterators = 0;

private:
    size_t next_ = 0;
};

std::vector<uint8_t> message(uint8_t voice, uint8_t active)
{
    return {0xF0, voice, active};
}
} // namespace

TEST(PolyToMonoA, VoiceIndexIsTheNumberOfClonesBeforeIt)
{
    CloneHost host;
    std::vector<PolyToMonoA*> modules;
    for (int i = 0; i < 3; ++i)
    {
        modules.push_back(new PolyToMonoA());
        host.clones.push_back(static_cast<vexa::IMpPlugin2*>(modules.back()));
    }
    for (PolyToMonoA* module : modules)
    {
        module->attachHost(static_cast<vexa::IMpHost*>(&host));
        module->startProcessing();
    }
    EXPECT_EQ(modules[0]->VoiceIndex(), 0);
    EXPECT_EQ(modules[1]->VoiceIndex(), 1);
    EXPECT_EQ(modules[2]->VoiceIndex(), 2);
    EXPECT_EQ(host.openIterators, 0) << "every iterator is released";
    for (PolyToMonoA* module : modules)
        module->release();
}

TEST(PolyToMonoA, SendsOnlyChangesOfItsVoiceState)
{
    CloneHost host;
    auto* other = new PolyToMonoA();
    auto* module = new PolyToMonoA();
    // The module is the second clone, so its index is 1, the middle byte of every message it
    // sends.
    host.clones = {static_cast<vexa::IMpPlugin2*>(other), static_cast<vexa::IMpPlugin2*>(module)};
    module->attachHost(static_cast<vexa::IMpHost*>(&host));
    module->startProcessing();

    EventList events;
    // Pin 2 is "VoiceActive". The 0.0 at sample 0 matches the initial inactive state and the 0.5
    // at sample 5 keeps the voice active, so only samples 3 and 9 produce messages.
    events.add(0, vexa::MP_EVENT_START)
        .value<float>(0, 2, 0.0f)   // inactive as it was: nothing
        .value<float>(3, 2, 1.0f)   // active
        .value<float>(5, 2, 0.5f)   // still active: nothing
        .value<float>(9, 2, -1.0f); // inactive
    module->processBlock(16, events.first());

    ASSERT_EQ(host.values.size(), 2u);
    EXPECT_EQ(host.values[0].pinId, 1);
    EXPECT_EQ(host.values[0].position, 3);
    EXPECT_EQ(host.values[0].bytes, message(1, 1));
    EXPECT_EQ(host.values[1].position, 9);
    EXPECT_EQ(host.values[1].bytes, message(1, 0));
    EXPECT_TRUE(host.streaming.empty()) << "it processes no audio";
    other->release();
    module->release();
}
