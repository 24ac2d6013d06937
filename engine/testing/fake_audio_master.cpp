#include "engine/testing/fake_audio_master.h"

#include "engine/event_processor.h"
#include "engine/shared_tables.h"

void FakeAudioMaster::WakeModule(EventProcessor* object)
{
    ++wakeCalls;
    if (object->runListIndex >= 0)
    {
        runList_[static_cast<size_t>(object->runListIndex)].asleep = false;
    }
    else
    {
        object->runListIndex = static_cast<int32_t>(runList_.size());
        runList_.push_back({object, false});
    }
    // An object whose turn in the running pass is over resumes with the next slice.
    const bool turnOver = running_ && object->runListIndex < running_->runListIndex;
    object->ResumeAt(turnOver ? subBlockEnd : sampleClock);
}

void FakeAudioMaster::SleepModule(EventProcessor* object)
{
    if (object->runListIndex >= 0)
        runList_[static_cast<size_t>(object->runListIndex)].asleep = true;
}

void FakeAudioMaster::WakeIfSleeping(EventProcessor* object)
{
    if (object->sleeping)
        WakeModule(object);
}

void FakeAudioMaster::RegisterHandle(dsp_msg_target* object, int32_t handle)
{
    if (handles_.emplace(handle, object).second)
        object->handle = handle;
}

void FakeAudioMaster::RegisterDynamicModule(dsp_msg_target* object)
{
    RegisterHandle(object, nextDynamicHandle_--);
}

dsp_msg_target* FakeAudioMaster::FindByHandle(int32_t handle)
{
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second;
}

void FakeAudioMaster::AttachSharedTable(const std::u16string& name, LookupTable*& out, int32_t key,
                                        int32_t entryCount, bool integerTable, bool create, bool processWide)
{
    const void* owner = nullptr;
    if (!processWide)
        owner = shell_ ? static_cast<const void*>(shell_) : this;
    out = attachSharedTable(owner, name, key, entryCount, integerTable, create);
}

void FakeAudioMaster::RunSlice(int32_t sampleCount)
{
    const auto position = static_cast<int32_t>(sampleClock - blockStartClock);
    subBlockEnd = sampleClock + sampleCount;
    // Indexing, not iterators: objects woken during the pass are appended and run in it too.
    for (size_t i = 0; i < runList_.size(); ++i)
    {
        if (runList_[i].asleep)
            continue;
        running_ = runList_[i].object;
        running_->ProcessSubBlock(position, sampleCount);
    }
    running_ = nullptr;
    sampleClock = subBlockEnd;
    if (sampleClock - blockStartClock >= blockSize)
        blockStartClock += blockSize;
}

bool FakeAudioMaster::IsAwake(const EventProcessor* object) const
{
    return object->runListIndex >= 0 && !runList_[static_cast<size_t>(object->runListIndex)].asleep;
}
