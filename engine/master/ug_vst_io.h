#pragma once
// The plug-in I/O modules: "VST Input" turns the host's input channels into audio signals of the
// patch and is the source of the patch's MIDI input (an input channel whose readers all follow lent
// blocks is shown to them as a view (LentView), lent once and kept while the host's buffers allow
// it: separate samples and no output channel sharing input memory; each slice the view moves to the
// host's samples, or, in a slice whose readers' whole groups could reach past readable host memory,
// to a copy in the channel's own block; else the channel is copied);
// "VST Output" copies the patch's audio outputs into the host's output channels, except a channel
// whose writer wrote it there in place (HostOutputViews), and collects the MIDI the patch sends out
// in the MIDI-out ring.
//
// The audio master creates one of each and appends one audio plug per channel of the patch's first
// container (TsAudioMaster::HookUpPluginIo): plug 0 is the MIDI plug, plug n (n >= 1) carries host
// channel n - 1. The host pointers are set before every host block and walk through it slice by
// slice. Everything but the set-up runs on the audio thread; nothing allocates after Start.

#include "engine/automation/ug_midi_device.h"
#include "engine/core/lent_view.h"
#include "engine/events/samp_block.h"
#include "engine/master/host_buffer_overlap.h"
#include "engine/master/host_output_views.h"
#include "engine/master/midi_out_ring.h"

#include <cstdint>
#include <deque>
#include <vector>

class ug_vst_in : public ug_base
{
public:
    ug_base* CreateInstance() override { return new ug_vst_in(); }
    // "MIDI Out" (MIDI output) and the auto-duplicate "Audio" (volts outputs).
    void DescribePins(PinDescriptionList& pins) override;
    // The base start; every audio plug announces streaming; the routine copies the host input, or
    // sleeps when the patch has no audio input.
    int32_t Start() override;

    // Appends one audio output plug with storage: the next host input channel. [building thread]
    UPlug* AddAudioPlug();
    // The number of host output channels the patch writes ("VST Output"'s audio plugs). [building
    // thread]
    void SetPatchOutputCount(size_t count) { patchOutputs_ = count; }

    // The host's input channels for the next host block. Patch inputs beyond the host's channels read
    // the host's first channel; with no host channel at all they read silence. `keptValue` is stored
    // and read by nothing. [audio thread, before the block]
    void SetInputPointers(const float* const* hostInputs, int32_t count, int32_t keptValue);
    // Distance in samples between two samples of one host channel (1 for separate buffers).
    void SetInputStride(int32_t stride) { inputStride_ = stride; }
    // The host's output channels of the next host block (`frames` samples, `stride` apart; `frames`
    // is the block's length for the input channels too) that the patch writes. When their memory
    // overlaps an input channel's (a host that processes in place), the block's inputs are copied:
    // the outputs are written while modules may still read the inputs. [audio thread, before the
    // block]
    void SetHostOutputs(float* const* hostOutputs, int32_t count, int32_t frames, int32_t stride);
    // Whether the host output channels of this block share no memory with the inputs nor with one
    // another. [audio thread, after SetHostOutputs]
    bool HostOutputsApart() const { return !hostInPlace_ && !overlap_.OutputsOverlap(); }
    // From the slice at `blockPosition` of `sampleCount` samples to the host block's end, readers
    // read every channel from its own block (a module's sub-blocks split by an event may read
    // groups past the host's channels); `sliceRead` when this slice's samples were already shown,
    // which are then copied. [audio thread, during the slice's pass]
    void CopyRestOfBlock(bool sliceRead, int32_t blockPosition, int32_t sampleCount);

private:
    void CopyInputs(int32_t blockPosition, int32_t sampleCount);
    // Gives the readers of audio plug `channel` the slice that begins `read` samples into the host's
    // block: shows them its view (lent first if it is not), else copies the slice into the plug's
    // own block (silence where the host gives no channel).
    void ReadHostChannel(size_t channel, int32_t read, int32_t blockPosition, int32_t sampleCount);

    std::vector<const float*>
        hostInputs_; // one per audio plug, at the host block's start; null reads silence
    int32_t inputStride_ = 1;
    int32_t keptValue_ = 0;
    bool hostInPlace_ = true;
    bool copiesRestOfBlock_ = false;
    size_t patchOutputs_ = 0;
    HostBufferOverlap overlap_;
    // Every channel's view shows the host's channel at `shownOffset_` (set by a slice that showed
    // them all; a block keeps it only when its channels are the last block's).
    bool inputsShown_ = false;
    bool shownBeforeBlock_ = false; // inputsShown_ at the end of the last block
    uintptr_t shownOffset_ = 0;
    int32_t hostFramesLeft_ = 0; // samples of the host's block from the next slice on
    int32_t hostFramesRead_ = 0; // samples of the host's block before the next slice
    // What the copy reads of each audio plug every slice, side by side.
    struct HostView
    {
        LentView* view = nullptr;
        float* own = nullptr; // the channel's own block's samples
        bool readersFollow = false;
        bool lending = false;
    };
    std::vector<HostView> hostViews_;           // one per audio plug
    std::deque<LentView> views_;                // one per audio plug, never moved
    std::vector<LentView::Reader> viewReaders_; // the views' rooms for readers, in channel order
};

class ug_vst_out : public ug_midi_device
{
public:
    // Module flag 0x40: voices end here.
    ug_vst_out();

    ug_base* CreateInstance() override { return new ug_vst_out(); }
    // "MIDI In" (MIDI input) and the auto-duplicate "Audio" (volts inputs, linear); no "Channel".
    void DescribePins(PinDescriptionList& pins) override;
    // The plain module start (not the MIDI device's), with every audio plug's buffer address kept in
    // one array (its buffer member); the routine copies to the host outputs.
    int32_t Start() override;
    // MIDI goes into the ring, stamped with the event's time; other kinds as for a MIDI device.
    void DispatchEvent(const TimedEvent* event) override;

    // Appends one audio input plug with storage: the next host output channel. [building thread]
    UPlug* AddAudioPlug();
    // The input module of the same graph.
    void SetInputModule(ug_vst_in* input) { inputModule_ = input; }

    // The host's output channels for the next host block of `frames` samples. Patch outputs beyond
    // the host's channels are discarded (host output 1 keeps patch output 1); with no host channel
    // every output is discarded. [audio thread, before the block]
    void SetOutputPointers(float* const* hostOutputs, int32_t count, int32_t frames);
    void SetOutputStride(int32_t stride) { outputStride_ = stride; }

    // Whether modules may write the host's channels in place (on unless turned off; off, every
    // channel is copied, as the reference that writing in place must equal). [audio thread,
    // between blocks]
    void SetWritesInPlace(bool enabled) { writesInPlace_ = enabled; }
    // Finds the modules that may write the host's channels in place. [building thread, after the
    // run list is in its running order]
    void PrepareOutputViews();
    // Before any module runs the slice: where the writers of the host's channels would write it in
    // place. [audio thread]
    void ShowOutputViews(int32_t blockPosition, int32_t sampleCount);
    // From the slice at `blockPosition` of `sampleCount` samples to the host block's end, the
    // writers write their own blocks (a reader's sub-blocks split by an event may read groups past
    // the host's channels); what they wrote of this slice in place is copied there. [audio thread,
    // during the slice's pass]
    void KeepRestOfBlock(int32_t blockPosition, int32_t sampleCount)
    {
        outputViews_.KeepRestOfBlock(blockPosition, sampleCount);
    }

    // The MIDI the patch sent, read in place by the processor after the block. [audio thread]
    MidiOutRing& Ring() { return ring_; }

private:
    void CopyOutputs(int32_t blockPosition, int32_t sampleCount);

    MidiOutRing ring_;
    // One per audio plug, at the host block's start; null discards. Sized in Start, before the output
    // views are prepared: they read it in place.
    std::vector<float*> hostOutputs_;
    size_t hostOutputsGiven_ = 0; // of hostOutputs_, those the host gave
    // One per audio plug, the samples it reads (indexed by block position), null for none: the
    // copy reads them side by side rather than through each plug and its block.
    std::vector<float*> patchSamples_;
    int32_t outputStride_ = 1;
    int32_t hostFrames_ = 0;
    int32_t hostFramesRead_ = 0;   // samples of the host's block before the next slice
    int32_t hostAtBlockStart_ = 0; // this slice's host sample of block position 0 (may be negative)
    bool writesInPlace_ = true;
    ug_vst_in* inputModule_ = nullptr;
    HostOutputViews outputViews_;
};
