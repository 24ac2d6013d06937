#pragma once
// For tests of the WAVE files ts_host writes: their "fmt " chunk field by field, and what sox says of
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace host_testing
{

inline uint32_t littleEndianAt(const std::string& bytes, std::size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The file's "fmt " chunk is the plain IEEE float form of 32-bit samples with an empty extension
// (18 bytes, cbSize 0), which sox, libsndfile and the system's readers take without a warning, and
// its rates and sizes are those of `channels` channels at `rate`.
inline void expectPlainFloatFormat(const std::string& path, int channels, uint32_t rate)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    const std::size_t at = head.find("fmt ");
    ASSERT_NE(at, std::string::npos) << path;
    ASSERT_GE(head.size(), at + 26) << path;
    EXPECT_EQ(littleEndianAt(head, at + 4, 4), 18u) << path << ": the chunk's size";
    EXPECT_EQ(littleEndianAt(head, at + 8, 2), 3u) << path << ": the format tag (IEEE float)";
    EXPECT_EQ(littleEndianAt(head, at + 10, 2), static_cast<uint32_t>(channels)) << path;
    EXPECT_EQ(littleEndianAt(head, at + 12, 4), rate) << path;
    EXPECT_EQ(littleEndianAt(head, at + 16, 4), rate * 4u * static_cast<uint32_t>(channels))
        << path << ": the bytes a second";
    EXPECT_EQ(littleEndianAt(head, at + 20, 2), 4u * static_cast<uint32_t>(channels))
        << path << ": the bytes of a frame";
    EXPECT_EQ(littleEndianAt(head, at + 22, 2), 32u) << path << ": the bits of a sample";
    EXPECT_EQ(littleEndianAt(head, at + 24, 2), 0u) << path << ": the extension's size";
}

// The warnings sox prints reading the header of the file at `path`; empty when it prints none, or
// where sox is not installed (it is no dependency of the build).
inline std::string soxWarnings(const std::string& path)
{
#if defined(_WIN32)
    (void)path;
    return {};
#else
    if (std::system("command -v sox > /dev/null 2>&1") != 0)
        return {};
    FILE* sox = popen(("sox --i '" + path + "' 2>&1").c_str(), "r");
    if (!sox)
        return "sox did not start";
    std::string said;
    char buffer[512];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, sox))
        said.append(buffer, n);
    pclose(sox);
    std::string warnings;
    for (std::size_t start = 0; start < said.size();)
    {
        const std::size_t end = std::min(said.find('\n', start), said.size());
        const std::string line = said.substr(start, end - start);
        if (line.find("WARN") != std::string::npos || line.find("FAIL") != std::string::npos)
            warnings += line + '\n';
        start = end + 1;
    }
    return warnings;
#endif
}

} // namespace host_testing
