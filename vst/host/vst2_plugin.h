#pragma once
// Vst2Plugin: a VST 2.4 plug-in library loaded and driven as a VST 2.4 host drives it: its entry
// point called with our host callback, the effect opened, resumed, fed parameters and processed
// block by block. For tests and tools that compare the VST 2.4 road with the VST3 one.

#include "platform/library.h"
#include "vst/host/audio_data.h"
#include "vst/host/render.h"
#include "vst/vst2/aeffect.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace host
{

class Vst2Plugin
{
public:
    // Loads the library at `path` and makes its effect through VSTPluginMain (or MAIN). Throws
    // std::runtime_error when the library does not load, has no entry or gives no effect.
    explicit Vst2Plugin(const std::string& path);
    // Closes the effect, then the library.
    ~Vst2Plugin();
    Vst2Plugin(const Vst2Plugin&) = delete;
    Vst2Plugin& operator=(const Vst2Plugin&) = delete;

    vst2::AEffect& effect() { return *effect_; }
    vst2::VstIntPtr dispatch(int32_t opcode, int32_t index = 0, vst2::VstIntPtr value = 0,
                             void* ptr = nullptr, float opt = 0.0f);

    // The effect's parameter names, in index order.
    std::vector<std::string> parameterNames();
    // The editor's size as effEditGetRect gives it; none when the effect gives no rectangle.
    struct EditorSize
    {
        int width = 0;
        int height = 0;
    };
    std::optional<EditorSize> editorSize();
    // How often the effect asked the host to read its parameters and programs again
    // (audioMasterUpdateDisplay). [any thread]
    int updateDisplayRequests() const { return updateDisplayRequests_.load(); }
    // The effect's program count as it was when the effect opened or last asked for a display
    // update; the effect's own field may be changing on another thread. [any thread]
    int programCount() const { return programCount_.load(); }

    // A normalised value set through setParameter before the block that starts at `sample`.
    struct ParameterChange
    {
        int64_t sample = 0;
        int32_t index = 0;
        float value = 0.0f;
    };

    // Renders what `source` gives at its rate into `sink`, in blocks of `blockSize`, holding one
    // block of audio: resumes the effect, processes, suspends. Source channels feed the effect's
    // inputs in order (missing ones silent); the sink gets every output. Each change is set before
    // the block that holds its sample.
    void renderStream(AudioSource& source, AudioSink& sink, int32_t blockSize,
                      std::vector<ParameterChange> changes);
    // The same for the whole of `input`; the result is as long as the input.
    AudioData render(const AudioData& input, int32_t blockSize, std::vector<ParameterChange> changes = {});

private:
    friend vst2::VstIntPtr hostCallback(vst2::AEffect*, int32_t, int32_t, vst2::VstIntPtr, void*, float);

    platform::Library library_;
    vst2::AEffect* effect_ = nullptr;
    std::atomic<int> updateDisplayRequests_{0};
    std::atomic<int> programCount_{0};
};

} // namespace host
