#pragma once
// AudioEffectX: the plug-in side of a VST 2.4 effect. It owns the effect record the host holds and
// routes the record's entry points to this object's operations. No exception leaves an entry: one
// thrown by an operation is answered as a refusal (0, or silent outputs for a process call).
// effClose deletes the object, as hosts expect.

#include "vst/vst2/aeffect.h"

namespace vst2
{

class AudioEffectX
{
public:
    AudioEffectX(audioMasterCallback host, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffectX() = default;
    AudioEffectX(const AudioEffectX&) = delete;
    AudioEffectX& operator=(const AudioEffectX&) = delete;

    AEffect* getAeffect() { return &effect_; }

    // The host's dispatcher call, effClose excepted. [host thread; effProcessEvents: audio thread]
    virtual VstIntPtr dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) = 0;
    // [audio thread]
    virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) = 0;
    // [any thread]
    virtual void setParameter(int32_t index, float value) = 0;
    virtual float getParameter(int32_t index) = 0;

    // Calls the host back; 0 when there is no host callback.
    VstIntPtr callHost(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;

protected:
    AEffect effect_{};

private:
    audioMasterCallback host_;
};

} // namespace vst2
