/*
 * Runs a patch with no plug-in host. The constructor configures and starts a TsAudioMaster that is
 * given the in-memory Shell. The query methods forward to that master. ProcessBlock and Render
 * feed it host blocks, and TakeMidiOutput drains its output MIDI ring. The Shell keeps persistent
 * values in a map keyed by container handle and host control.
 */
#include "engine/master/engine_driver.h"

#include "engine/master/block_size.h"
#include "engine/master/midi_out_ring.h"
#include "engine/master/ts_audio_master.h"

#include <algorithm>

void EngineDriver::Shell::ResolveFileName(std::u16string& out, const std::u16string& name,
                                          const std::u16string& defaultExtension)
{
    // Any dot anywhere in the name, even in a folder part, counts as an extension: "loop" with
    // "wav" becomes "loop.wav", while "a.b/loop" is left as it is.
    out = name;
    if (!defaultExtension.empty() && name.find(u'.') == std::u16string::npos)
        out += u"." + defaultExtension;
}

void EngineDriver::Shell::GetPersistentValue(ByteView& out, int32_t containerHandle, int32_t hostControl,
                                             ByteView defaultValue)
{
    // The default is copied in only when the key is new; later calls return the kept bytes and
    // ignore their default.
    auto [it, added] = persistent_.try_emplace({containerHandle, hostControl});
    if (added)
        it->second.assign(defaultValue.begin(), defaultValue.end());
    // The view points into the map's vector, so it holds only until a SetPersistentValue for the
    // same key changes those bytes.
    out = ByteView(it->second.data(), it->second.size());
}

bool EngineDriver::Shell::SetPersistentValue(int32_t containerHandle, int32_t hostControl, ByteView value)
{
    // operator[] makes an empty entry for a new key, so setting an empty value on a key never read
    // returns false yet leaves the entry.
    std::vector<uint8_t>& kept = persistent_[{containerHandle, hostControl}];
    if (std::equal(kept.begin(), kept.end(), value.begin(), value.end()))
        return false;
    kept.assign(value.begin(), value.end());
    return true;
}

EngineDriver::EngineDriver(std::string_view patchText, const Settings& settings)
    : master_(std::make_unique<TsAudioMaster>(settings.sampleRate, &shell_, settings.latencyMode)),
      maxBlockSize_(std::max(settings.maxBlockSize, 1))
{
    // The settings go in before BuildPatch and Start. The raw maxBlockSize is passed here, while
    // maxBlockSize_ keeps it at least 1 for Render.
    master_->SetBlockSize(ComputeInternalBlockSize(settings.maxBlockSize));
    master_->SetHostMaximumBlock(settings.maxBlockSize);
    master_->SetOfflineProcessing(settings.offline);
    master_->BuildPatch(patchText);
    master_->Start();
}

EngineDriver::~EngineDriver()
{
    // shell_ is declared before master_, so it is destroyed after the master, which holds its
    // address, through StopPatch and the master's own destruction.
    master_->StopPatch();
}

int32_t EngineDriver::InputCount() const
{
    return master_->PluginInputChannelCount();
}

int32_t EngineDriver::OutputCount() const
{
    return master_->PluginOutputChannelCount();
}

bool EngineDriver::WantsMidiInput() const
{
    return master_->WantsMidiInput();
}

int32_t EngineDriver::Latency() const
{
    return master_->PatchLatency();
}

int32_t EngineDriver::InternalBlockSize() const
{
    return master_->BlockSize();
}

int64_t EngineDriver::SampleClock() const
{
    return master_->SampleClock();
}

void EngineDriver::QueueMidi(int32_t sampleOffset, std::span<const uint8_t> bytes)
{
    master_->QueueHostMidi(sampleOffset, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void EngineDriver::ProcessBlock(int32_t frames, std::span<const float* const> inputs,
                                std::span<float* const> outputs)
{
    // The engine writes each of its own outputs whole; only the channels beyond them need silence.
    for (size_t c = static_cast<size_t>(std::max(OutputCount(), 0)); c < outputs.size(); ++c)
        std::fill(outputs[c], outputs[c] + std::max(frames, 0), 0.0f);
    master_->ProcessHostBlock(frames, inputs.data(), outputs.data(), static_cast<int32_t>(inputs.size()),
                              static_cast<int32_t>(outputs.size()));
}

std::vector<std::vector<float>> EngineDriver::Render(const std::vector<std::vector<float>>& inputs,
                                                     std::span<const int32_t> blockSizes)
{
    // Length comes from the first input; with no input channels it is 0, so nothing is rendered
    // and each output is empty.
    const size_t length = inputs.empty() ? 0 : inputs.front().size();
    std::vector<std::vector<float>> outputs(static_cast<size_t>(std::max(OutputCount(), 0)),
                                            std::vector<float>(length, 0.0f));
    inputPointers_.resize(inputs.size());
    outputPointers_.resize(outputs.size());
    size_t done = 0;
    for (size_t block = 0; done < length; ++block)
    {
        // Sizes cycle: blockSizes {64, 100} over 300 samples gives blocks of 64, 100, 64 and a
        // last 72 cut to what remains; a size of 0 or less runs as 1.
        const int32_t size = blockSizes.empty() ? maxBlockSize_ : blockSizes[block % blockSizes.size()];
        const auto frames =
            static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(size, 1)), length - done));
        for (size_t c = 0; c < inputs.size(); ++c)
            inputPointers_[c] = inputs[c].data() + done;
        for (size_t c = 0; c < outputs.size(); ++c)
            outputPointers_[c] = outputs[c].data() + done;
        ProcessBlock(frames, inputPointers_, outputPointers_);
        done += static_cast<size_t>(frames);
    }
    return outputs;
}

std::vector<EngineDriver::MidiMessage> EngineDriver::TakeMidiOutput()
{
    std::vector<MidiMessage> messages;
    MidiOutRing* ring = master_->PluginOutputMidiRing();
    MidiOutRing::Record record{};
    // A record is popped only after its bytes are copied out; without a ring the result is empty.
    while (ring && ring->Peek(record))
    {
        messages.push_back(
            {record.time, std::vector<uint8_t>(record.bytes, record.bytes + record.byteCount)});
        ring->Pop();
    }
    return messages;
}
