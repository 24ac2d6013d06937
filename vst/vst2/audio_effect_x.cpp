/*
 * The constructor fills the effect record with static entry functions. Each one recovers the
 * object from the record's object field and forwards to its virtual operation. Every entry gives
 * 0, or does nothing, when the record or its object is null, and catches any exception.
 */
#include "vst/vst2/audio_effect_x.h"

#include <algorithm>

namespace vst2
{
namespace
{
AudioEffectX* self(AEffect* effect)
{
    return effect ? static_cast<AudioEffectX*>(effect->object) : nullptr;
}

VstIntPtr dispatchEntry(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt)
{
    AudioEffectX* object = self(effect);
    if (!object)
    {
        return 0;
    }
    // The delete also destroys effect_, which is a member of the object, so the entry returns 1
    // without touching the record again.
    if (opcode == effClose)
    {
        try
        {
            delete object;
        }
        catch (...)
        {
        }
        return 1;
    }
    try
    {
        return object->dispatcher(opcode, index, value, ptr, opt);
    }
    catch (...)
    {
        return 0;
    }
}

void silence(AEffect* effect, float** outputs, int32_t sampleFrames)
{
    if (!outputs || sampleFrames <= 0)
    {
        return;
    }
    // This zeroes numOutputs channels of sampleFrames samples each and skips null channel
    // pointers, so a block that threw reaches the host as silence instead of partly written data.
    for (int32_t c = 0; c < effect->numOutputs; ++c)
    {
        if (outputs[c])
        {
            std::fill_n(outputs[c], sampleFrames, 0.0f);
        }
    }
}

void processEntry(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames)
{
    AudioEffectX* object = self(effect);
    if (!object)
    {
        return;
    }
    try
    {
        object->processReplacing(inputs, outputs, sampleFrames);
    }
    catch (...)
    {
        silence(effect, outputs, sampleFrames);
    }
}

void setParameterEntry(AEffect* effect, int32_t index, float value)
{
    if (AudioEffectX* object = self(effect))
    {
        try
        {
            object->setParameter(index, value);
        }
        catch (...)
        {
        }
    }
}

float getParameterEntry(AEffect* effect, int32_t index)
{
    AudioEffectX* object = self(effect);
    if (!object)
    {
        return 0.0f;
    }
    try
    {
        return object->getParameter(index);
    }
    catch (...)
    {
        return 0.0f;
    }
}
} // namespace

AudioEffectX::AudioEffectX(audioMasterCallback host, int32_t numPrograms, int32_t numParams) : host_(host)
{
    effect_.magic = kEffectMagic;
    effect_.dispatcher = dispatchEntry;
    effect_.process = processEntry;
    effect_.setParameter = setParameterEntry;
    effect_.getParameter = getParameterEntry;
    effect_.numPrograms = numPrograms;
    effect_.numParams = numParams;
    effect_.ioRatio = 1.0f;
    // Storing this lets every entry find this instance from the record the host passes back. The
    // record lives inside the object and stays valid only until effClose deletes it.
    effect_.object = this;
    effect_.version = 1;
    effect_.processReplacing = processEntry;
    effect_.flags = effFlagsCanReplacing;
}

VstIntPtr AudioEffectX::callHost(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) const
{
    // The const_cast is needed because the callback takes a non-const AEffect; the host receives
    // the same record that getAeffect hands out.
    return host_ ? host_(const_cast<AEffect*>(&effect_), opcode, index, value, ptr, opt) : 0;
}

} // namespace vst2
