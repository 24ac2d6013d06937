#pragma once
// PulledParameterChanges: the parameter changes a block hands the processor, taken from the host's
// transfer only when the processor first reads them, which it does after it has begun its block. So
// a state read posted to the processor before a block begins is done at that block's end with every
// change queued before the post, and a block the processor does not run (no engine) leaves the
// changes queued for the next one. Owned by the wrapper, lives as long as it. [audio thread, or
// the thread that holds the processor; no lock, no allocation]

#include "plugin/vst2/parameter_change_transfer.h"
#include "vst/host_process_data.h"

class PulledParameterChanges final : public vst3::IParameterChanges
{
public:
    PulledParameterChanges(vst3::ParameterChanges& changes, ParameterChangeTransfer& transfer)
        : changes_(changes), transfer_(transfer)
    {
    }

    // The next read takes what is queued by then.
    void arm() { armed_ = true; }
    // Empties the changes for the next piece of a block; what is still queued stays there.
    void clear()
    {
        armed_ = false;
        changes_.clear();
    }

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    // Not counted: the wrapper owns it.
    vst3::uint32 addRef() override { return 1; }
    vst3::uint32 release() override { return 1; }

    vst3::int32 getParameterCount() override;
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

private:
    void pull();

    vst3::ParameterChanges& changes_;
    ParameterChangeTransfer& transfer_;
    bool armed_ = false;
};
