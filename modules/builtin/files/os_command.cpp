/*
 * Runs a command from the patch on each rising trigger without blocking the audio thread. Start
 * accepts the "Command" text only from the document's default setter, parses it once, and attaches
 * the worker task when arguments result. On the audio thread, InputStateChanged and ProcessRange
 * apply the hysteresis test per sample. RequestStart pushes the sample time into a 16-slot
 * single-producer ring and wakes the worker. StartOnWorker drains the ring, applies the interval
 * and running-children limits, and spawns. It reports back through atomic failure bits and a
 * one-slot error text, which ReportFailures shows on the audio thread through ShowOnce.
 */
#include "modules/builtin/files/os_command.h"

#include "modules/builtin/common/block_countdown.h"
#include "modules/builtin/files/command_line.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/core/plug.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"

namespace
{
enum Plug : int32_t
{
    kTriggerIn = 0,
    kCommand = 1,
};

// Full-scale fractions. Going high needs a sample above 1/3, and going low again needs one below
// 1/6.
constexpr float kHighAbove = 1.0f / 3.0f;
constexpr float kLowBelow = 1.0f / 6.0f;
// Bit 31 of shown_ is kept apart from the Failure bits 1 and 2.
constexpr uint32_t kRefusalShown = 0x80000000u;

// The document's text of an input that its container's default setter feeds; false for an input fed
// by anything else.
bool documentText(const UPlug& input, std::u16string& text)
{
    if (input.connections.empty())
        return true; // nothing feeds it: no command
    if (input.connections.size() != 1)
        return false;
    const UPlug* source = input.connections.front();
    // The pointer is read as the setter's u16string. Any other source, or more than one
    // connection, is refused.
    if ((source->owner->flags & module_flags::kDefaultSetter) == 0 || !source->valuePointer)
        return false;
    text = *static_cast<const std::u16string*>(source->valuePointer);
    return true;
}
} // namespace

ug_system_command::ug_system_command() : starter_([this] { return StartOnWorker(); }) {}

ug_base* ug_system_command::CreateInstance()
{
    return new ug_system_command();
}

void ug_system_command::DescribePins(PinDescriptionList& pins)
{
    AddPinDescription(pins, nullptr, u"Trigger in", DIR_IN, DT_VOLTS, u"0", u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Whenever this input exceeds 3.33 Volts, the DOS command is executed.", &trigger_);
    AddPinDescription(pins, &command_, u"Command", DIR_IN, DT_TEXT, u"", u"", 0,
                      u"The DOS command to execute.", nullptr);
}

int32_t ug_system_command::Start()
{
    std::u16string text;
    if (!documentText(*plugs[kCommand], text))
    {
        // arguments_ stays empty, so every trigger only shows this refusal.
        refusal_ = kNotFromDocument;
    }
    else
    {
        // The text is parsed as UTF-8, and the error is converted back to UTF-16 for display.
        CommandLine line = parseCommandLine(encodeUtf8(text));
        arguments_ = std::move(line.arguments);
        refusal_ = decodeUtf8(line.error);
    }
    if (!arguments_.empty())
    {
        // A spawner given through SetSpawner is kept. With no arguments, neither a spawner nor the
        // worker task is set up.
        if (!spawner_)
            spawner_ = makeSystemCommandSpawner();
        starter_.Attach();
    }
    processRoutine = static_cast<ProcessRoutine>(&ug_system_command::ProcessRange);
    return ug_base::Start();
}

void ug_system_command::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    // "Command" was read at Start: later values are never run.
    if (input != plugs[kTriggerIn])
        return;
    triggerState_ = static_cast<int8_t>(state);
    // A static change is tested once, with its current sample at the change's time. Streamed
    // samples are tested in ProcessRange instead.
    if (state != stream_state::kStreaming)
        TestTrigger(plugs[kTriggerIn]->CurrentSample(), time);
    RefreshBlockSize();
    processRoutine = static_cast<ProcessRoutine>(&ug_system_command::ProcessRange);
}

void ug_system_command::TestTrigger(float sample, int64_t time)
{
    // Example: 5 V, then 2 V (0.2, not below 1/6), then 5 V starts once. A dip to 1 V (0.1) rearms
    // the trigger for a second start.
    if (high_)
    {
        if (sample < kLowBelow)
            high_ = false;
    }
    else if (sample > kHighAbove)
    {
        high_ = true;
        RequestStart(time);
    }
}

void ug_system_command::ProcessRange(int32_t start, int32_t count)
{
    if (triggerState_ == stream_state::kStreaming)
    {
        const int64_t blockStart = audioMaster->BlockStartClock();
        for (int32_t i = start; i < start + count; ++i)
        {
            const float sample = trigger_[i];
            // Only a crossing changes anything.
            if (high_ ? sample >= kLowBelow : sample <= kHighAbove)
                continue;
            // The time is the absolute sample clock, so the spawner receives the exact crossing
            // sample.
            TestTrigger(sample, blockStart + i);
        }
    }
    // Awake while the worker has starts to answer for; what it reported before taking the last
    // one is seen here.
    const bool waiting =
        ringRead_.load(std::memory_order_acquire) != ringWrite_.load(std::memory_order_relaxed);
    ReportFailures();
    if (triggerState_ != stream_state::kStreaming && !waiting)
        countDownBlockThenSleep(*this, count);
}

void ug_system_command::RequestStart(int64_t time)
{
    if (arguments_.empty())
    {
        // An empty refusal (empty command) shows nothing.
        if (!refusal_.empty())
            ShowOnce(kRefusalShown, refusal_);
        return;
    }
    const uint32_t write = ringWrite_.load(std::memory_order_relaxed);
    // The unsigned difference stays correct when the counters wrap. Since 2^32 is a multiple of
    // 16, write % kRingSize stays consistent across the wrap.
    if (write - ringRead_.load(std::memory_order_acquire) >= kRingSize)
    {
        ShowOnce(kTooFast, kTooFastText); // the worker is far behind: this trigger is skipped
        return;
    }
    ring_[write % kRingSize] = time;
    // The release store publishes the slot before the worker's acquire load can see the new count.
    ringWrite_.store(write + 1, std::memory_order_release);
    starter_.Request();
}

void ug_system_command::ShowOnce(uint32_t kind, std::u16string_view text)
{
    if ((shown_ & kind) != 0)
        return;
    // Touched only on the audio thread, so no atomics are needed.
    shown_ |= kind;
    // Clones of further voices stay quiet rather than repeat the message.
    if (voice <= 1)
        PostGuiMessageBox(text, 0);
}

void ug_system_command::ReportFailures()
{
    // Exchanging with 0 takes each flagged failure exactly once.
    const uint32_t failures = failures_.exchange(0, std::memory_order_acq_rel);
    if (failures & kTooFast)
        ShowOnce(kTooFast, kTooFastText);
    if (spawnErrorReady_.load(std::memory_order_acquire))
    {
        ShowOnce(kSpawnFailed, spawnError_);
        // Cleared only after the text is read, with release, so the worker writes a new text only
        // after this read.
        spawnErrorReady_.store(false, std::memory_order_release);
    }
}

std::chrono::milliseconds ug_system_command::StartOnWorker()
{
    // Reaping first frees finished children from the kMaximumRunning count.
    int32_t running = spawner_->ReapEnded();
    uint32_t read = ringRead_.load(std::memory_order_relaxed);
    const uint32_t write = ringWrite_.load(std::memory_order_acquire);
    for (; read != write; ++read)
    {
        const int64_t time = ring_[read % kRingSize];
        const auto now = std::chrono::steady_clock::now();
        // everStarted_ guards against the default lastStart_. Example: triggers 10 samples apart
        // with a 250 ms interval. The first starts and the following ones within 250 ms are
        // flagged kTooFast and dropped.
        if ((everStarted_ && now - lastStart_ < minimumInterval_) || running >= kMaximumRunning)
        {
            failures_.fetch_or(kTooFast, std::memory_order_acq_rel);
            continue;
        }
        std::string error;
        if (spawner_->Spawn(arguments_, time, error))
        {
            lastStart_ = now;
            everStarted_ = true;
            ++running;
        }
        else if (!spawnErrorReady_.load(std::memory_order_acquire))
        {
            spawnError_ = u"Can't start: " + decodeUtf8(arguments_.front()) + u": " + decodeUtf8(error);
            spawnErrorReady_.store(true, std::memory_order_release);
        }
    }
    // Skipped and failed entries are consumed too, so the ring always empties and the audio thread
    // can sleep.
    ringRead_.store(read, std::memory_order_release);
    // While children run, come back to reap them.
    return running > 0 ? std::chrono::milliseconds{100} : std::chrono::milliseconds{0};
}
