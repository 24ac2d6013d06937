/*
 * Loads a VST 2.4 effect from a shared library, answers its host callback and renders audio
 * through it in fixed blocks. The constructor finds the entry, calls it with hostCallback, checks
 * the effect's magic, stores this object in the effect's `user` and opens the effect. From then on
 * hostCallback reaches this object through that field to record display-update requests and the
 * program count. renderStream resumes the effect, applies sorted parameter changes before each
 * block and processes replacing, and render wraps it with in-memory audio.
 */
#include "vst/host/vst2_plugin.h"

#include "vst/host/memory_audio.h"

#include <algorithm>
#include <stdexcept>

namespace host
{
using vst2::VstIntPtr;

// What every effect this host loads may ask: the version, the transport (stopped, 120 bpm) and
// the process level (offline rendering); requests to update the display are counted on the effect's
// Vst2Plugin (the effect's `user`, set once its entry returned), which reads the program count
// again there. Everything else is answered 0.
VstIntPtr hostCallback(vst2::AEffect* effect, int32_t opcode, int32_t, VstIntPtr, void*, float)
{
    // The returned pointer must outlive the call, so the time info is static. Each calling thread
    // has its own copy, rebuilt on every request.
    static thread_local vst2::VstTimeInfo time{};
    switch (opcode)
    {
    case vst2::audioMasterUpdateDisplay:
        // A null effect, or one whose `user` is still null, is answered 1 without being counted.
        if (auto* plugin = effect ? static_cast<Vst2Plugin*>(effect->user) : nullptr)
        {
            // The effect may change its count on a thread of its own and tells us from there:
            // read on that thread, it is whole, and the count is stored before the request is.
            plugin->programCount_ = effect->numPrograms;
            ++plugin->updateDisplayRequests_;
        }
        return 1;
    case vst2::audioMasterVersion:
        return 2400;
    case vst2::audioMasterGetTime:
        time = vst2::VstTimeInfo{};
        time.tempo = 120.0;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = vst2::kVstTempoValid | vst2::kVstTimeSigValid;
        // The effect receives a pointer to this thread's copy.
        return reinterpret_cast<VstIntPtr>(&time);
    case vst2::audioMasterGetCurrentProcessLevel:
        return 4; // offline
    default:
        return 0;
    }
}

namespace
{
using Entry = vst2::AEffect* (*)(vst2::audioMasterCallback);
} // namespace

Vst2Plugin::Vst2Plugin(const std::string& path)
{
    if (!library_.open(path))
    {
        throw std::runtime_error("cannot load " + path + ": " + library_.error());
    }
    // VSTPluginMain is preferred; MAIN is the fallback.
    auto entry = reinterpret_cast<Entry>(library_.symbol("VSTPluginMain"));
    if (!entry)
    {
        entry = reinterpret_cast<Entry>(library_.symbol("MAIN"));
    }
    if (!entry)
    {
        throw std::runtime_error(path + " has no VST 2.4 entry");
    }
    effect_ = entry(hostCallback);
    if (!effect_ || effect_->magic != vst2::kEffectMagic)
    {
        effect_ = nullptr;
        throw std::runtime_error(path + " gave no effect");
    }
    // `user` is set before effOpen, so display-update requests made while opening reach this
    // object.
    effect_->user = this;
    dispatch(vst2::effOpen);
    // The program count is read after opening, once the effect has set it up.
    programCount_ = effect_->numPrograms;
}

// The member library_ is destroyed after this body, so the library unloads only after effClose.
Vst2Plugin::~Vst2Plugin()
{
    dispatch(vst2::effClose);
    effect_ = nullptr;
}

VstIntPtr Vst2Plugin::dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt)
{
    // Once the effect pointer is null, every dispatch returns 0 without calling the effect.
    return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

std::optional<Vst2Plugin::EditorSize> Vst2Plugin::editorSize()
{
    vst2::ERect* rect = nullptr;
    // The effect must both return 1 and fill the pointer. A rectangle with left 0 and right 640
    // gives a width of 640.
    if (dispatch(vst2::effEditGetRect, 0, 0, &rect) != 1 || rect == nullptr)
        return std::nullopt;
    return EditorSize{rect->right - rect->left, rect->bottom - rect->top};
}

std::vector<std::string> Vst2Plugin::parameterNames()
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < effect_->numParams; ++i)
    {
        // The zeroed buffer keeps the name terminated when the effect writes fewer bytes.
        char name[256] = {};
        dispatch(vst2::effGetParamName, i, 0, name);
        names.emplace_back(name);
    }
    return names;
}

AudioData Vst2Plugin::render(const AudioData& input, int32_t blockSize, std::vector<ParameterChange> changes)
{
    AudioData output;
    output.sampleRate = input.sampleRate;
    MemorySource source(input);
    MemorySink sink(output, effect_->numOutputs, input.frames());
    renderStream(source, sink, blockSize, std::move(changes));
    return output;
}

void Vst2Plugin::renderStream(AudioSource& source, AudioSink& sink, int32_t blockSize,
                              std::vector<ParameterChange> changes)
{
    // A block size of 0 or less becomes 1.
    blockSize = std::max<int32_t>(1, blockSize);
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(source.sampleRate()));
    dispatch(vst2::effSetBlockSize, 0, blockSize);
    // The effect is resumed before processing starts; the end of the render undoes both in
    // reverse.
    dispatch(vst2::effMainsChanged, 0, 1);
    dispatch(vst2::effStartProcess);

    // Buffers hold one full block; a shorter last block uses only its front.
    const auto block = static_cast<std::size_t>(blockSize);
    std::vector<std::vector<float>> in(static_cast<std::size_t>(effect_->numInputs),
                                       std::vector<float>(block));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(effect_->numOutputs),
                                        std::vector<float>(block));
    std::vector<float*> inputs;
    std::vector<float*> outputs;
    for (auto& channel : in)
    {
        inputs.push_back(channel.data());
    }
    for (auto& channel : out)
    {
        outputs.push_back(channel.data());
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ParameterChange& a, const ParameterChange& b) { return a.sample < b.sample; });
    std::size_t nextChange = 0;

    const int64_t frames = source.frames();
    for (int64_t start = 0; start < frames; start += blockSize)
    {
        const auto n = static_cast<int32_t>(std::min<int64_t>(blockSize, frames - start));
        // Changes are applied before the block that holds their sample, not at an offset within
        // it. With blocks of 512, a change at 700 is set before the block 512-1023. A change at or
        // after the last frame is never applied.
        while (nextChange < changes.size() && changes[nextChange].sample < start + n)
        {
            effect_->setParameter(effect_, changes[nextChange].index, changes[nextChange].value);
            ++nextChange;
        }
        source.read(inputs.data(), static_cast<int>(inputs.size()), n);
        // processReplacing overwrites the output buffers, so they need no clearing between blocks.
        effect_->processReplacing(effect_, inputs.data(), outputs.data(), n);
        sink.write(outputs.data(), static_cast<int>(outputs.size()), n);
    }

    dispatch(vst2::effStopProcess);
    dispatch(vst2::effMainsChanged, 0, 0);
}

} // namespace host
