/*
 * Counts wakes before passing them on, files per-instance shared tables under the shell or,
 * without one, this master, and advances the clocks after each slice.
 */
#include "engine/core/testing/fake_audio_master.h"

#include "engine/core/shared_tables.h"

FakeAudioMaster::~FakeAudioMaster()
{
    if (!shell_)
        releaseSharedTables(this);
}

void FakeAudioMaster::WakeModule(EventProcessor* object)
{
    ++wakeCalls;
    AudioMasterBase::WakeModule(object);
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
    subBlockEnd_ = sampleClock_ + sampleCount;
    RunModules(BlockPosition(), sampleCount);
    running_ = nullptr;
    sampleClock_ = subBlockEnd_;
    // With blockSize 96 and slices of 32 from clock 0, blockStartClock moves to 96 only after the
    // third slice.
    if (sampleClock_ - blockStartClock_ >= blockSize)
        blockStartClock_ += blockSize;
}
