#pragma once
// RenderProgress: how far a long render has come, drawn on one line of a terminal that it rewrites
// in place ("\r"): the seconds of audio rendered of the whole, the share done, the speed against
// real time and the time left, at most four times a second, and cleared when the render ends, so
// what is printed after it starts on a clean line. Nothing is drawn in the first quarter second,
// so short renders show nothing.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace host
{

class RenderProgress
{
public:
    // Draws on `err` only when `shown`; `frames` at `sampleRate` is the render's whole length.
    RenderProgress(std::ostream& err, bool shown, int64_t frames, double sampleRate);
    // Clears the line (finish) when the render ends early, by an error.
    ~RenderProgress();
    RenderProgress(const RenderProgress&) = delete;
    RenderProgress& operator=(const RenderProgress&) = delete;

    // `n` more frames are rendered. [the thread that writes the render's output; one thread]
    void advance(int64_t n);
    // Clears the line once the render's output is whole. [the render's thread, after advance's]
    void finish();

    // The line for `done` of `frames` frames at `sampleRate`, `elapsed` seconds after the start.
    static std::string line(int64_t done, int64_t frames, double sampleRate, double elapsed);

private:
    using Clock = std::chrono::steady_clock;

    std::ostream& err_;
    bool shown_;
    int64_t frames_;
    double sampleRate_;
    int64_t done_ = 0;
    Clock::time_point start_;
    Clock::time_point nextDraw_;
    std::size_t drawnWidth_ = 0;
};

} // namespace host
