// The progress line of a long render: what it says and how it fits a terminal.

#include "tools/host/render_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using host::RenderProgress;

// The share reads 100 % only at the end: a frame short of it, and a few frames of a thousand short,
// it reads 99 %.
TEST(RenderProgress, TheShareReachesAHundredOnlyAtTheEnd)
{
    const struct
    {
        int64_t done;
        int64_t frames;
        const char* share;
    } cases[] = {{0, 1000, "(0 %)"},
                 {5, 1000, "(0 %)"},
                 {995, 1000, "(99 %)"},
                 {999, 1000, "(99 %)"},
                 {1000, 1000, "(100 %)"},
                 {479999, 480000, "(99 %)"},
                 {172799999, 172800000, "(99 %)"},
                 {172800000, 172800000, "(100 %)"}};
    for (const auto& c : cases)
        for (const double elapsed : {0.0, 2.0})
        {
            const std::string line = RenderProgress::line(c.done, c.frames, 48000.0, elapsed);
            EXPECT_NE(line.find(c.share), std::string::npos) << c.done << " of " << c.frames << ": " << line;
        }
}

// On a terminal of any width the line leaves the last column free (a line the terminal wraps leaves
// a line behind at every draw) and keeps what matters most: the share, and the time left while it
// fits. A width that is not known leaves the line whole.
TEST(RenderProgress, TheLineFitsTheTerminalsWidthKeepingTheShareAndTheTimeLeft)
{
    const std::string whole = RenderProgress::line(1234567, 172800000, 48000.0, 3.5);
    EXPECT_EQ(whole, "ts_host: rendered 25.7 s of 3600.0 s (0 %), 7.3x real time, 486.4 s left");
    EXPECT_EQ(RenderProgress::line(1234567, 172800000, 48000.0, 3.5, 0), whole);
    for (int columns = 1; columns <= 120; ++columns)
    {
        const std::string line = RenderProgress::line(1234567, 172800000, 48000.0, 3.5, columns);
        EXPECT_LT(line.size(), static_cast<std::size_t>(columns)) << columns << ": " << line;
        if (columns > static_cast<int>(whole.size()))
        {
            EXPECT_EQ(line, whole) << columns;
        }
        if (columns > 20)
        {
            EXPECT_NE(line.find("486.4 s left"), std::string::npos) << columns << ": " << line;
        }
        if (columns > 6)
        {
            EXPECT_NE(line.find("0 %"), std::string::npos) << columns << ": " << line;
        }
        const std::string writing = RenderProgress::writingLine("/a/long/path/to/the/rendered.wav", columns);
        EXPECT_LT(writing.size(), static_cast<std::size_t>(columns)) << columns << ": " << writing;
    }
    EXPECT_EQ(RenderProgress::line(1234567, 172800000, 48000.0, 3.5, 40),
              "25.7 s of 3600.0 s (0 %), 486.4 s left");
    EXPECT_EQ(RenderProgress::line(1234567, 172800000, 48000.0, 3.5, 20), "0 %, 486.4 s left");
    EXPECT_EQ(RenderProgress::writingLine("out.wav", 80), "ts_host: writing out.wav");
}

} // namespace
