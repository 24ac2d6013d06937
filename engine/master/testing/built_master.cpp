/*
 * Builds and starts one TsAudioMaster over the fixture's fake shell, then gives handle lookup and
 * host-block processing on it. The constructor's order matters: types are registered first, then
 * the shell is prepared, and only then is the master made, sized, built and started.
 */
#include "engine/master/testing/built_master.h"

BuiltMaster::BuiltMaster(std::string_view document, const MasterSettings& settings,
                         const std::function<void(FakeShellDsp&)>& prepare)
{
    // Runs before BuildPatch so that the document's test type ids resolve.
    RegisterMasterTestTypes();
    // Runs before the master exists, so values placed on the shell are already there when the
    // master is made and the patch is built.
    if (prepare)
        prepare(shell);
    master_ = std::make_unique<TsAudioMaster>(settings.sampleRate, &shell, settings.latencyMode);
    master_->SetBlockSize(settings.blockSize);
    master_->BuildPatch(document);
    master_->Start();
}

ug_base* BuiltMaster::Module(int32_t handle)
{
    // Null when no object has that handle or when the object found is not a ug_base.
    return dynamic_cast<ug_base*>(master_->FindByHandle(handle));
}

StoredTestModule* BuiltMaster::Test(int32_t handle)
{
    return dynamic_cast<StoredTestModule*>(Module(handle));
}

void BuiltMaster::Process(int32_t frames, const std::vector<const float*>& inputs,
                          const std::vector<float*>& outputs)
{
    // The channel counts are taken from the vector sizes, so each vector must hold one buffer per
    // host channel.
    master_->ProcessHostBlock(frames, inputs.data(), outputs.data(), static_cast<int32_t>(inputs.size()),
                              static_cast<int32_t>(outputs.size()));
}
