// A tiny plug-in on the VST3 layer's helper classes, for testing hosts: two mono inputs to two
// mono outputs scaled by the parameter "Gain" (id 0, 0 to 2, changed exactly at the sample of each
// parameter point). When activated the processor tells its controller the sample rate, which the
// controller shows as the read-only parameter "Rate" (id 1, 0 to 192000 Hz).

#include "plugin/factory/plugin_factory.h"
#include "vst/audio_effect.h"
#include "vst/edit_controller_base.h"

#include <algorithm>
#include <cstring>

namespace
{
using namespace vst3;

// The controller registers its parameters under these ids, and the processor matches the same id
// in its parameter queues, so both sides must agree.
constexpr ParamID kGainId = 0;
constexpr ParamID kRateId = 1;
// The processor scales its normalised gain by this, so normalised 0.5 gives plain 1.0, unity.
constexpr double kMaxGain = 2.0;
// The reported rate is divided by this to normalise it: 48000 Hz becomes 0.25.
constexpr double kMaxRate = 192000.0;

class GainProcessor : public AudioEffect
{
public:
    tresult initialize(FUnknown* context) override
    {
        const tresult result = AudioEffect::initialize(context);
        if (result == kResultOk)
        {
            for (int32 i = 0; i < 2; ++i)
            {
                // The char arithmetic names the inputs "In 1" and "In 2" (i = 1 gives u'2'); the
                // output names come from the factory.
                addAudioInput(u"In " + std::u16string(1, static_cast<char16>(u'1' + i)), SpeakerArr::kMono);
                addAudioOutput(pluginFactory().GetOutputBusName(i), SpeakerArr::kMono);
            }
        }
        return result;
    }

    tresult setActive(TBool state) override
    {
        if (state)
        {
            // The rate comes from processSetup; the controller's notify turns it into Rate.
            // Nothing is sent when no message can be allocated.
            if (Ptr<IMessage> message = allocateMessage())
            {
                message->setMessageID("Activated");
                message->getAttributes()->setFloat("SampleRate", processSetup().sampleRate);
                sendMessage(message.get());
            }
        }
        return AudioEffect::setActive(state);
    }

    // [audio thread]
    tresult process(ProcessData& data) override
    {
        // If several queues carry the Gain id, the last one found is used.
        IParamValueQueue* gainQueue = nullptr;
        if (IParameterChanges* changes = data.inputParameterChanges)
        {
            for (int32 i = 0; i < changes->getParameterCount(); ++i)
            {
                IParamValueQueue* queue = changes->getParameterData(i);
                if (queue && queue->getParameterId() == kGainId)
                {
                    gainQueue = queue;
                }
            }
        }
        const int32 points = gainQueue ? gainQueue->getPointCount() : 0;
        int32 point = 0;
        int32 nextOffset = 0;
        ParamValue nextValue = 0;
        // Loads the next point's offset and value. Past the last point, or when a read fails, it
        // sets nextOffset to numSamples, so no further change lands inside the block.
        auto readPoint = [&]
        {
            if (point >= points || gainQueue->getPoint(point, nextOffset, nextValue) != kResultOk)
            {
                nextOffset = data.numSamples;
            }
        };
        readPoint();
        // Only as many pairs as both sides have are processed; each bus is mono, so only its first
        // channel buffer is used.
        const int32 channels = std::min(data.numInputs, data.numOutputs);
        for (int32 i = 0; i < data.numSamples; ++i)
        {
            // Applies every point whose offset has been reached before sample i is scaled: a point
            // at offset 3 changes samples 3 onward, and several points at one offset leave the
            // last value.
            while (i >= nextOffset && point < points)
            {
                gain_ = nextValue;
                ++point;
                readPoint();
            }
            // The normalised gain becomes a plain factor: 0.75 becomes 1.5.
            const auto g = static_cast<float>(gain_ * kMaxGain);
            for (int32 c = 0; c < channels; ++c)
            {
                data.outputs[c].channelBuffers32[0][i] = data.inputs[c].channelBuffers32[0][i] * g;
            }
        }
        // Points at or past numSamples are applied here too, so the gain ends each block at the
        // queue's last value.
        while (point < points) // a 0-sample block still takes its changes
        {
            gain_ = nextValue;
            ++point;
            readPoint();
        }
        return kResultOk;
    }

    // The state is the normalised gain as 8 raw bytes; setState and the controller's
    // setComponentState read exactly this form.
    tresult getState(IBStream* state) override
    {
        double value = gain_;
        return state ? state->write(&value, sizeof(value), nullptr) : kInvalidArgument;
    }

    tresult setState(IBStream* state) override
    {
        double value = 0;
        int32 read = 0;
        // A missing stream, or a failed or short read, leaves the gain unchanged.
        if (!state || state->read(&value, sizeof(value), &read) != kResultOk || read != sizeof(value))
        {
            return kResultFalse;
        }
        gain_ = value;
        return kResultOk;
    }

private:
    ParamValue gain_ = 0.5; // normalised; plain 1.0
};

class GainController : public EditController
{
public:
    tresult initialize(FUnknown* context) override
    {
        const tresult result = EditController::initialize(context);
        if (result == kResultOk)
        {
            // The default of 1.0 matches the processor's starting gain_ of 0.5 times kMaxGain.
            addParameter(kGainId, u"Gain", 0.0, kMaxGain, 1.0, u"x");
            addParameter(kRateId, u"Rate", 0.0, kMaxRate, 0.0, u"Hz", 0, ParameterInfo::kIsReadOnly)
                .precision = 0;
        }
        return result;
    }

    tresult notify(IMessage* message) override
    {
        double rate = 0;
        // Only an "Activated" message with a readable SampleRate is handled here; every other
        // message goes to the base class.
        if (message && message->getMessageID() && std::strcmp(message->getMessageID(), "Activated") == 0 &&
            message->getAttributes()->getFloat("SampleRate", rate) == kResultOk)
        {
            // 44100 Hz becomes 0.2296875.
            return setParamNormalized(kRateId, rate / kMaxRate);
        }
        return EditController::notify(message);
    }

    tresult setComponentState(IBStream* state) override
    {
        double value = 0;
        int32 read = 0;
        if (!state || state->read(&value, sizeof(value), &read) != kResultOk || read != sizeof(value))
        {
            return kResultFalse;
        }
        // The processor's state holds the normalised gain, so it becomes Gain's normalised value
        // directly, keeping the controller in step after a restore.
        return setParamNormalized(kGainId, value);
    }
};

// The controller class id ties this processor to its controller; the cast selects the
// IAudioProcessor base when returning as FUnknown.
FUnknown* createProcessor(const char8* controllerClassId, int32_t)
{
    auto* processor = new GainProcessor;
    processor->setControllerClass(controllerClassId);
    return static_cast<IAudioProcessor*>(processor);
}

FUnknown* createController()
{
    return static_cast<IEditController*>(new GainController);
}

// Registers both creators during static initialisation, when this object is linked into the
// binary.
[[maybe_unused]] const bool registered = []
{
    pluginFactory().RegisterProcessor(createProcessor);
    pluginFactory().RegisterController(createController);
    return true;
}();

} // namespace
