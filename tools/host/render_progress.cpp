#include "tools/host/render_progress.h"

#include "tools/host/numbers.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace host
{
namespace
{
constexpr std::chrono::milliseconds kDrawPeriod{250};

std::string seconds(double value)
{
    return formatFixed(value, 1) + " s";
}
} // namespace

RenderProgress::RenderProgress(std::ostream& err, bool shown, int64_t frames, double sampleRate)
    : err_(err), shown_(shown && frames > 0 && sampleRate > 0.0), frames_(frames), sampleRate_(sampleRate),
      start_(Clock::now()), nextDraw_(start_ + kDrawPeriod)
{
}

RenderProgress::~RenderProgress()
{
    finish();
}

std::string RenderProgress::line(int64_t done, int64_t frames, double sampleRate, double elapsed)
{
    const double rendered = static_cast<double>(done) / sampleRate;
    const double whole = static_cast<double>(frames) / sampleRate;
    const double share = frames > 0 ? static_cast<double>(done) / static_cast<double>(frames) : 1.0;
    std::string text = "ts_host: rendered " + seconds(rendered) + " of " + seconds(whole) + " (" +
                       formatFixed(std::floor(share * 100.0), 0) + " %)";
    if (elapsed > 0.0 && done > 0)
    {
        const double speed = rendered / elapsed;
        text +=
            ", " + formatFixed(speed, 1) + "x real time, " + seconds((whole - rendered) / speed) + " left";
    }
    return text;
}

void RenderProgress::advance(int64_t n)
{
    done_ += n;
    if (!shown_)
    {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now < nextDraw_)
    {
        return;
    }
    nextDraw_ = now + kDrawPeriod;
    const std::string text = line(std::min(done_, frames_), frames_, sampleRate_,
                                  std::chrono::duration<double>(now - start_).count());
    // Blanks over what is left of a longer line drawn before.
    err_ << '\r' << text << std::string(drawnWidth_ > text.size() ? drawnWidth_ - text.size() : 0, ' ')
         << std::flush;
    drawnWidth_ = std::max(drawnWidth_, text.size());
}

void RenderProgress::finish()
{
    if (drawnWidth_ > 0)
    {
        err_ << '\r' << std::string(drawnWidth_, ' ') << '\r' << std::flush;
        drawnWidth_ = 0;
    }
    shown_ = false;
}

} // namespace host
