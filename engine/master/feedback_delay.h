#pragma once
// Feedback delays let a signal run backwards in the module graph. A pair of modules: a sending half
// that takes the signal in and a receiving half that gives it out, joined only by a hidden MIDI
// link that the running order sees. When the pair closes a loop, the sort cuts the link there: the
// receiving half runs before the modules of the loop and the sending half after them, and whatever
// crosses the pair arrives one internal block later. A pair that closes no loop removes itself at
// the end of the build and connects its source straight to its targets (BypassIfNoFeedback).
//
// The sending halves are registered module ids ("Feedback Delay", "TS Feedback Delay - Float" ...);
// each makes its receiving half while it is set up (CreateHelperModules). Control pairs pass values
// and MIDI as delayed events; the audio pair writes straight into the receiving half's buffer,
// which its listeners read before it is rewritten.
//
// Built on the building thread; run on the audio thread.

#include "engine/automation/ug_midi_device.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Every half of a pair knows its partner and the delay its events travel with.
class FeedbackDelayHalf
{
public:
    virtual ~FeedbackDelayHalf() = default;
    ug_base* partner = nullptr;
    int32_t delaySamples = 0;
};

// The sending (Half 0) or receiving (Half 1) half of a control pair of one datatype.
template <int32_t Datatype, int32_t Half>
class ug_feedback_delay_base : public ug_base, public FeedbackDelayHalf
{
public:
    static constexpr bool kSending = Half == 0;

    // Acts on events only: the process routine is SleepWhenIdle.
    ug_feedback_delay_base();

    ug_base* CreateInstance() override { return new ug_feedback_delay_base(); }
    // Sending: "In", "Out", link (MIDI out, private). Receiving: link (MIDI in), "Out", MIDI out.
    void DescribePins(PinDescriptionList& pins) override;
    // Sending half: makes and links its receiving half; joins the feedback list of the audio master.
    void CreateHelperModules() override;
    // Sending half: the delay (one internal block when the receiving half runs first, else 0).
    // Both halves: "Out" sends the datatype's zero (not for MIDI).
    int32_t Start() override;
    // Sending: pin values and MIDI go to the partner with the delay added. Receiving: they leave
    // through "Out". Other kinds as the base.
    void DispatchEvent(const TimedEvent* event) override;
    // The clone is paired with the partner's clone when that one is already made.
    ug_base* CloneIntoMap(ITsAudioMaster* master, std::map<ug_base*, ug_base*>& clones) override;
    // Polyphony analysis treats the pair as one module.
    void MarkPolyphonicUpstream() override;
    void PropagateVoiceUpstream(int32_t voiceNumber) override;
    // Sending half: removes the pair when the sort left the link in place (no loop).
    void BypassIfNoFeedback(int32_t voiceIndex) override;
};

// Sending half of the audio pair ("Feedback Delay").
class ug_feedback_delay : public ug_midi_device, public FeedbackDelayHalf
{
public:
    ug_feedback_delay();

    ug_base* CreateInstance() override { return new ug_feedback_delay(); }
    // "Audio In", "Audio Out", "Delay Time Out", link (MIDI out, private).
    void DescribePins(PinDescriptionList& pins) override;
    void CreateHelperModules() override;
    // The copy routine, the delay and "Delay Time Out".
    int32_t Start() override;
    // Notes the end of the running span, then runs it.
    void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) override;
    // Stream changes of the input reach the receiving half after the delay.
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;
    ug_base* CloneIntoMap(ITsAudioMaster* master, std::map<ug_base*, ug_base*>& clones) override;
    // The partner's walk continues this one's; the partner's leads-to-end mark is taken over.
    std::unique_ptr<PlugPath> FindDownstreamPolyphonicSource() override;
    void PropagateVoiceDownstream(int32_t voiceNumber) override;
    void BypassIfNoFeedback(int32_t voiceIndex) override;

    float DelayMilliseconds() const { return delayMilliseconds_; }

private:
    void Copy(int32_t blockPosition, int32_t sampleCount);
    void CopyThenSleep(int32_t blockPosition, int32_t sampleCount);

    int64_t spanEnd_ = 0;
    float* input_ = nullptr;       // "Audio In"'s buffer member
    float* destination_ = nullptr; // the receiving half's "Audio Out" samples
    float lastSingleValue_ = -123456.0f;
    int32_t lastStreamState_ = 0;
    float delayMilliseconds_ = 0.0f; // "Delay Time Out"
};

// Receiving half of the audio pair.
class ug_feedback_delay_out : public ug_base, public FeedbackDelayHalf
{
public:
    ug_base* CreateInstance() override { return new ug_feedback_delay_out(); }
    // Link (MIDI in), "Audio Out", "Delay Time Out", MIDI out (private).
    void DescribePins(PinDescriptionList& pins) override;
    // Announces a single value and, in a loop, the delay of one internal block on "Delay Time Out".
    int32_t Start() override;
    // The clone is paired with the partner's clone when that one is already made.
    ug_base* CloneIntoMap(ITsAudioMaster* master, std::map<ug_base*, ug_base*>& clones) override;
    void MarkPolyphonicUpstream() override;
    void PropagateVoiceUpstream(int32_t voiceNumber) override;

    // A stream change of the sending half's input, `offset` samples after the start of the
    // receiving half's next slice. [audio thread]
    void AddPendingChange(int32_t offset, int32_t state);

    float DelayMilliseconds() const { return delayMilliseconds_; }
    float* AudioOutSamples();

private:
    struct PendingChange
    {
        int32_t offset;
        uint8_t state;
    };
    void AnnouncePendingChanges(int32_t blockPosition, int32_t sampleCount);

    float delayMilliseconds_ = 0.0f;
    std::vector<PendingChange> pending_;
};
