#pragma once
// The engine module that runs one DSP part written against the module SDK, whether it comes from a
// module pack or is compiled into the runtime.
//
// Towards the engine it is a module like any other: built from the patch document, connected,
// cloned per voice, scheduled and woken. Towards the DSP part it is the host: it answers the
// `vexa::IMpHost` and `vexa::IVexaHost` faces, hands each sub-block's due events to `processBlock`
// as a `vexa::ModuleEvent` list, binds sample buffers and carries "sdk" messages between the DSP
// part and the module's GUI part.
//
// Set-up and connection run on the building thread; everything else on the audio thread. The host
// faces count no references: they live as long as the module. A query that needs the engine answers
// failure (or 0) until the module has one: a pack part may ask while it is attached.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/i_sdk_module.h"
#include "engine/core/ug_base.h"
#include "sdk/mp_api.h"

class LookupTable;
class Module_Info3_base;

class ug_plugin3Base : public ug_base, public ISdkModule, public vexa::IMpHost, public vexa::IVexaHost
{
public:
    // The name this host gives itself and its version number.
    static constexpr char16_t kHostName[] = u"Tessorin";
    static constexpr int32_t kHostVersion = 140000;

    ug_plugin3Base() { routineRunsSlice = false; } // every slice hands the DSP part its events

    // Gives the module its type: the description, the type's latency and its instance flags (the
    // module's first flag word).
    void StampType(Module_Info3_base& type);

    vexa::IMpHost* AsMpHost() { return this; }
    vexa::IVexaHost* AsVexaHost() { return this; }

    // Engine side.
    // Hands the DSP part the events due before the end of the span, with positions relative to its
    // start, after rebinding the audio pins when `bufferOffset` moved; then advances the clock.
    // Voice resets, notifications and voice releases are acted on by the module base first. Nothing
    // is allocated once the thread's event caches are warm. [audio thread]
    void ProcessSubBlock(int32_t bufferOffset, int32_t sampleFrames) override;
    // The DSP part gets every event, the start event included: at it every output sends its initial
    // value.
    bool ActsOnStartEvent() const override { return true; }
    // A new module of the same type from the type's description, in this module's clone chain; an
    // empty adapter when the type gives none. [building thread]
    ug_base* Clone() override;
    // A type described "cloned" (both bits of 0x04100000 in the module's flags) gets a
    // "TS MIDICVRedirect" in front of its first plug when that is a MIDI input. [building thread]
    void CreateHelperModules() override;
    // The module base's connection, then the DSP part learns the input's buffer.
    bool ConnectInputBuffer(UPlug* source, UPlug* input) override;
    // An audio input lent another block: the DSP part's pin is bound to it at the current offset, so
    // that the module follows lent blocks (module_flags::kFollowsLentBlocks). While an input shows a
    // view (a host's buffer), every sub-block binds the pins again, since a view's address moves.
    void InputBlockMoved(UPlug* input) override;
    // The module base's start, then the DSP part's startProcessing, then every audio pin bound at
    // offset 0; answers startProcessing's result.
    int32_t Start() override;
    void OfferStartValues() override;
    // The module base's messages, then "sdk": int32 id, int32 size and the bytes go to the DSP part
    // of this module and of each clone along its chain, sleeping clones that are not suspended
    // being woken first. A message whose size is negative or beyond its payload is dropped.
    // [audio thread]
    void HandleGuiMessage(int32_t messageId, my_input_stream& payload) override;

    // A "TS Patch Point out" that the polyphony walk reached with nothing connected to its input gets
    // no voice mute (it is marked voiceMonitorIgnore); then the module base's answer. [building thread]
    bool HasPolyphonicNonlinearInput() override;

    // Binds every audio pin to its buffer plus `offset`, then keeps the offset.
    void SetBufferOffset(int32_t offset);
    int32_t BufferOffset() const { return bufferOffset_; }

    // Both faces. They answer IID_IMpHost and IID_IMpUnknown with the IMpHost face and
    // IID_IVexaHost with the IVexaHost face; addRef and release answer 1.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    // Sends a value out of the output pin `pinId` at `blockPosition` of the current sub-block. -1
    // (nothing sent) for a pin that is no output, a negative size or missing bytes.
    int32_t emitPinValue(int32_t blockPosition, int32_t pinId, int32_t size, const void* data) override;
    int32_t requestSleep() override;

    // vexa::IMpHost. Text queries copy into `dest`, cut to maxChars - 1 characters and terminated;
    // with no room (maxChars <= 0 or no buffer) they write nothing and answer -1.
    int32_t emitPinStreaming(int32_t blockPosition, int32_t pinId, int32_t isStreaming) override;
    // "sdk" to the module's GUI part through the DSP-to-controller queue: handle, id, payload size
    // (size + 8), int32 id, int32 size, the bytes. -1 and nothing written when the whole message
    // does not fit, or for a negative size.
    int32_t postMessageToGui(int32_t id, int32_t size, const void* data) override;
    int32_t queryBlockSize(int32_t* out) override;
    int32_t querySampleRate(float* out) override;
    int32_t queryHandle(int32_t* out) override;
    int32_t queryHostName(int32_t maxChars, char16_t* dest) override;
    int32_t queryHostVersion(int32_t* out) override;
    int32_t queryShellText(int32_t maxChars, char16_t* dest) override;
    int32_t openPinIterator(void** out) override;
    int32_t queryPolyphonic(int32_t* out) override;
    int32_t openCloneIterator(void** out) override;
    // Memory shared by the modules of this engine under (name, integer part of sampleRate):
    // (sizeBytes + 3) / 4 float entries, made when sizeBytes > 0. *mustInitialise is 1 for the first
    // caller only, who fills it. -1 when no table is found or made, or the one found is smaller.
    int32_t obtainSharedMemory(const char16_t* name, void** address, float sampleRate, int32_t sizeBytes,
                               int32_t* mustInitialise) override;
    // The plug-in folder in front of a name that is not absolute.
    int32_t expandFilePath(const char16_t* name, int32_t maxChars, char16_t* out) override;
    // Opens the resolved file read-only; -1 and null when it does not open.
    int32_t openDataFile(const char16_t* name, vexa::IProtectedFile** out) override;

    // vexa::IVexaHost
    int32_t emitPinStreaming(int32_t blockPosition, int32_t pinId, bool isStreaming) override;
    int32_t declareLatency(int32_t samples) override;
    int32_t blockSize() override;
    float sampleRate() override;
    // The module's handle. (Inside this class the handle field is `dsp_msg_target::handle`.)
    int32_t handle() override;

protected:
    // The DSP part's operations; nothing happens without a DSP part.
    virtual int32_t CallStartProcessing() = 0;
    virtual void CallBindPinBuffer(int32_t pinId, float* buffer) = 0;
    virtual void CallProcessBlock(int32_t sampleFrames, const vexa::ModuleEvent* events) = 0;
    virtual void CallHandleGuiMessage(int32_t id, int32_t size, const void* data) = 0;

    // Publishes the shared tables this module was the first to obtain: the DSP part has filled them
    // by the time it has started. [building thread]
    void PublishFilledTables();

private:
    // Binds one audio pin to its buffer plus the offset.
    void BindAudioPin(UPlug* plug, int32_t offset);
    // Copies `text` into a caller's buffer of `maxChars` characters, cut and terminated.
    static int32_t CopyText(std::u16string_view text, int32_t maxChars, char16_t* dest);

    int32_t bufferOffset_ = 0;
    bool showsView_ = false; // some audio input shows a lent view
    std::vector<LookupTable*> tablesToPublish_;
};

// `I` is the DSP interface the part answers: vexa::IMpPlugin2, or vexa::IMpPlugin for parts of
// packs whose factory offers only vexa::IMpFactory.
template <class I> class ug_plugin3 final : public ug_plugin3Base
{
public:
    ug_plugin3() = default;
    // Releases the DSP part (which deletes itself at its last reference), then the module base.
    ~ug_plugin3() override
    {
        if (part_)
            part_->release();
        // A part that never started leaves no other instance waiting for its tables.
        PublishFilledTables();
    }

    // An empty adapter of the same kind.
    ug_base* CreateInstance() override { return new ug_plugin3<I>(); }

    // Keeps `part` with a reference of its own, releasing the part held before.
    void AttachSdkObject(I* part)
    {
        if (part)
            part->addRef();
        if (part_)
            part_->release();
        part_ = part;
    }
    vexa::IMpUnknown* SdkObject() const override { return part_; }

protected:
    int32_t CallStartProcessing() override { return part_ ? part_->startProcessing() : vexa::MP_OK; }
    void CallBindPinBuffer(int32_t pinId, float* buffer) override
    {
        if (part_)
            part_->bindPinBuffer(pinId, buffer);
    }
    void CallProcessBlock(int32_t sampleFrames, const vexa::ModuleEvent* events) override
    {
        if (part_)
            part_->processBlock(sampleFrames, events);
    }
    void CallHandleGuiMessage(int32_t id, int32_t size, const void* data) override
    {
        if (part_)
            part_->handleGuiMessage(id, size, data);
    }

private:
    I* part_ = nullptr;
};
