#pragma once
// The system's part of reading WAVE files (wave_file_system_posix.cpp,
// wave_file_system_windows.cpp): opening by a UTF-8 path, and the guarded read of a header.

#include <chrono>
#include <string>

namespace host
{

// libsndfile can spin for minutes inside sf_open on a few hundred malformed bytes (sub-chunk sizes
// in a WAVE file's LIST chunk that wrap around), and a thread stuck in it cannot be stopped. So the
// header is read apart from the caller and given up after `limit`: false then. When it cannot be
// read apart the answer is true and the file is opened as it is.
bool headerReadsWithin(const std::string& path, std::chrono::milliseconds limit);

// sf_open of the UTF-8 `path` for reading (an SNDFILE*; `info` is libsndfile's SF_INFO), or null.
void* openSoundFileForReading(const std::string& path, void* info);

} // namespace host
