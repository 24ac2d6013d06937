#pragma once
// RenderProgress: how far a long render has come, drawn on one line of a terminal that it rewrites
// in place ("\r"): the seconds of audio rendered of the whole, the share done, the speed against
// real time and the time left, at most four times a second, and cleared when the render ends, so
// what is printed after it starts on a clean line. Each line fits the terminal's width as it is when
// drawn (a line the terminal wrapped would leave a line behind at every draw): on a narrow terminal
// the line keeps the share and the time left, and cuts what still does not fit. While the rendered
// file is written out to the disk, which can take seconds, the line says so. Nothing is drawn in the
// first quarter second, so short renders show nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace host
{

class RenderProgress
{
public:
    // Draws on `err` only when `shown`; `frames` at `sampleRate` is the render's whole length.
    // `columns` answers the terminal's width now, 0 when it is not known (lines are then drawn whole).
    RenderProgress(std::ostream& err, bool shown, int64_t frames, double sampleRate,
                   std::function<int()> columns = {});
    // Clears the line (finish) when the render ends early, by an error.
    ~RenderProgress();
    RenderProgress(const RenderProgress&) = delete;
    RenderProgress& operator=(const RenderProgress&) = delete;

    // `n` more frames are rendered. [the thread that writes the render's output; one thread]
    void advance(int64_t n);
    // The render is whole and the file `path` is being written out. [the render's thread, after
    // advance's]
    void writing(const std::string& path);
    // Clears the line once the render's output is whole. [the render's thread, after advance's]
    void finish();

    // The line for `done` of `frames` frames at `sampleRate`, `elapsed` seconds after the start, in
    // fewer than `columns` characters when that is above 0.
    static std::string line(int64_t done, int64_t frames, double sampleRate, double elapsed, int columns = 0);
    // The line while `path` is written out, fitted as line() is.
    static std::string writingLine(const std::string& path, int columns = 0);

private:
    using Clock = std::chrono::steady_clock;

    void draw(const std::string& text, int columns);
    int columnsNow() const;

    std::ostream& err_;
    bool shown_;
    int64_t frames_;
    double sampleRate_;
    std::function<int()> columns_;
    int64_t done_ = 0;
    Clock::time_point start_;
    Clock::time_point nextDraw_;
    std::size_t drawnWidth_ = 0;
};

} // namespace host
