/*
 * Builds the progress text and rewrites it in place on the error stream. advance() adds rendered
 * frames and, at most once a quarter second, builds the text with line() and draws it; writing()
 * draws the file-writing text instead; finish() blanks what was drawn and stops further drawing.
 * draw() and finish() share drawnWidth_, the width still covered on screen, so a shorter line or
 * the clearing covers all of it.
 */
#include "tools/host/render_progress.h"

#include "tools/host/numbers.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <utility>

namespace host
{
namespace
{
// Drawing no more often than this caps redraws at four a second; nextDraw_ starts one period after
// start_, so nothing appears in the first quarter second.
constexpr std::chrono::milliseconds kDrawPeriod{250};

std::string seconds(double value)
{
    return formatFixed(value, 1) + " s";
}

// The first of `forms` (longest first) that leaves the terminal's last column free, which some
// terminals wrap on; the last one cut to fit when none does. Whole when `columns` is not known.
std::string fitted(std::initializer_list<std::string> forms, int columns)
{
    if (columns <= 0)
    {
        return *forms.begin();
    }
    // One column short of the width: at 20 columns a form may have 19 characters, and at 1 column
    // nothing fits, so the last form is cut to an empty string.
    const auto room = static_cast<std::size_t>(columns - 1);
    for (const std::string& form : forms)
    {
        if (form.size() <= room)
        {
            return form;
        }
    }
    return std::prev(forms.end())->substr(0, room);
}
} // namespace

RenderProgress::RenderProgress(std::ostream& err, bool shown, int64_t frames, double sampleRate,
                               std::function<int()> columns)
    : err_(err), shown_(shown && frames > 0 && sampleRate > 0.0), frames_(frames), sampleRate_(sampleRate),
      columns_(std::move(columns)), start_(Clock::now()), nextDraw_(start_ + kDrawPeriod)
{
}

RenderProgress::~RenderProgress()
{
    finish();
}

std::string RenderProgress::line(int64_t done, int64_t frames, double sampleRate, double elapsed, int columns)
{
    const double rendered = static_cast<double>(done) / sampleRate;
    const double whole = static_cast<double>(frames) / sampleRate;
    const double share = frames > 0 ? static_cast<double>(done) / static_cast<double>(frames) : 1.0;
    // Down, never to the nearest: 100 % is the end, not a frame short of it.
    const std::string percent = formatFixed(std::floor(share * 100.0), 0) + " %";
    const std::string howFar = seconds(rendered) + " of " + seconds(whole) + " (" + percent + ")";
    if (elapsed <= 0.0 || done <= 0)
    {
        return fitted({"ts_host: rendered " + howFar, howFar, percent}, columns);
    }
    // Both done and elapsed are above 0 here, so the speed is positive: 1234567 frames at 48000 Hz
    // are 25.7 s, rendered in 3.5 s, which is 7.3x and leaves (3600 - 25.7) / 7.35 = 486.4 s.
    const double speed = rendered / elapsed;
    const std::string left = seconds((whole - rendered) / speed) + " left";
    return fitted({"ts_host: rendered " + howFar + ", " + formatFixed(speed, 1) + "x real time, " + left,
                   "ts_host: rendered " + howFar + ", " + left, howFar + ", " + left, percent + ", " + left,
                   percent},
                  columns);
}

std::string RenderProgress::writingLine(const std::string& path, int columns)
{
    return fitted({"ts_host: writing " + path, "ts_host: writing the file"}, columns);
}

int RenderProgress::columnsNow() const
{
    return columns_ ? columns_() : 0;
}

void RenderProgress::draw(const std::string& text, int columns)
{
    // Blanks over what is left of a longer line drawn before, as far as the terminal is wide now.
    const std::size_t blanked =
        columns > 0 ? std::min(drawnWidth_, static_cast<std::size_t>(columns - 1)) : drawnWidth_;
    err_ << '\r' << text << std::string(blanked > text.size() ? blanked - text.size() : 0, ' ') << std::flush;
    // Keeps the width now covered: after a 30-character line, a 20-character one at 80 columns is
    // followed by 10 blanks and 30 stays recorded.
    drawnWidth_ = std::max(blanked, text.size());
}

void RenderProgress::advance(int64_t n)
{
    // Frames are counted even when nothing is shown, and the count may pass frames_; the drawn
    // share is clamped to the whole.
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
    const int columns = columnsNow();
    draw(line(std::min(done_, frames_), frames_, sampleRate_,
              std::chrono::duration<double>(now - start_).count(), columns),
         columns);
}

void RenderProgress::writing(const std::string& path)
{
    // Not throttled as advance is: once the first quarter second has passed, every call draws.
    if (!shown_ || Clock::now() - start_ < kDrawPeriod)
    {
        return;
    }
    const int columns = columnsNow();
    draw(writingLine(path, columns), columns);
}

void RenderProgress::finish()
{
    if (drawnWidth_ > 0)
    {
        const int columns = columnsNow();
        const std::size_t blanked =
            columns > 0 ? std::min(drawnWidth_, static_cast<std::size_t>(columns - 1)) : drawnWidth_;
        err_ << '\r' << std::string(blanked, ' ') << '\r' << std::flush;
        drawnWidth_ = 0;
    }
    // Clearing shown_ makes later advance and writing calls draw nothing, and once drawnWidth_ is
    // 0 the destructor's call only does this.
    shown_ = false;
}

} // namespace host
