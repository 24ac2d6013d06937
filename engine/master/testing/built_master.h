#pragma once
// A test fixture around one audio master built from a patch document, with a fake runtime shell whose
// persistent values and latency table the test may fill before the build.

#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct MasterSettings
{
    float sampleRate = 48000.0f;
    int32_t blockSize = 96;
    int32_t latencyMode = 0;
};

class BuiltMaster
{
public:
    // Registers the test types, builds the document and starts the master. `prepare` runs on the
    // shell before the build.
    explicit BuiltMaster(std::string_view document, const MasterSettings& settings = {},
                         const std::function<void(FakeShellDsp&)>& prepare = {});

    TsAudioMaster& Master() { return *master_; }
    ug_base* Module(int32_t handle);
    StoredTestModule* Test(int32_t handle);

    // A host block of `frames` samples with the given host channels (separate buffers).
    void Process(int32_t frames, const std::vector<const float*>& inputs, const std::vector<float*>& outputs);

    FakeShellDsp shell;

private:
    std::unique_ptr<TsAudioMaster> master_;
};
