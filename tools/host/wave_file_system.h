#pragma once
// The system's part of reading and writing WAVE files (wave_file_system_posix.cpp,
// wave_file_system_windows.cpp): opening by a UTF-8 path, cutting a file written over, and the
// guarded read of a header.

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

// A C runtime descriptor of the UTF-8 `path` opened for writing, made when missing and not
// truncated (a file already there is written over in place); not inherited by child processes.
// -1 with errno set when it cannot be opened.
int openForWritingOver(const std::string& path);

// Cuts off what lies past the descriptor's position, when it is a regular file longer than that;
// false when that fails.
bool cutTailAtPosition(int fd);

// Closes the descriptor; false when that fails.
bool closeFile(int fd);

} // namespace host
