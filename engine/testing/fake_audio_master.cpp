/*
 * A test audio master: it counts wakes while passing them on, maps handles to message targets,
 * attaches shared tables either per owner or process-wide, and runs the modules one slice of
 * samples at a time. RunSlice advances the sample clock by the slice and moves the block start on
 * by whole blocks.
 */
#include "engine/testing/fake_audio_master.h"

#include "engine/dsp_msg_target.h"
#include "engine/shared_tables.h"

void FakeAudioMaster::WakeModule(EventProcessor* object)
{
    ++wakeCalls;
    AudioMasterBase::WakeModule(object);
}

void FakeAudioMaster::RegisterHandle(dsp_msg_target* object, int32_t handle)
{
    // A handle already taken keeps its first target, and the new object's handle field is left as
    // it was.
    if (handles_.emplace(handle, object).second)
        object->handle = handle;
}

void FakeAudioMaster::RegisterDynamicModule(dsp_msg_target* object)
{
    // Dynamic handles count down: each call uses the current value, then decrements it.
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
    // Process-wide tables get a null owner; otherwise the shell, when set, or else this master is
    // the owner.
    if (!processWide)
        owner = shell_ ? static_cast<const void*>(shell_) : this;
    out = attachSharedTable(owner, name, key, entryCount, integerTable, create);
}

void FakeAudioMaster::RunSlice(int32_t sampleCount)
{
    // The slice ends sampleCount samples after the clock, and the clock moves there only after the
    // modules ran.
    subBlockEnd_ = sampleClock_ + sampleCount;
    RunModules(BlockPosition(), sampleCount);
    running_ = nullptr;
    sampleClock_ = subBlockEnd_;
    // With blockSize 64 and slices of 40, the clock reaches 40 and then 80; at 80 the gap from the
    // start (0) is at least 64, so the start becomes 64. Only one block is added per slice.
    if (sampleClock_ - blockStartClock_ >= blockSize)
        blockStartClock_ += blockSize;
}
